/*
 * Emulates a register whose methods take their data as arguments and return their result directly.
 * The order is SetAccessKey, InitDevice, StartSession, then StartDocument with its Item and Tender
 * calls, and EndDocument to print. Each handler checks the flag it depends on and otherwise
 * returns the matching code. DeinitDevice clears the session and any open document together, so an
 * open document implies an open session, and Item and Tender need to test only the former.
 */
#include "fiscalemu/SparkEmulator.h"

using automation::Variant;
using K = automation::Variant::Kind;
using Args = QList<automation::Variant>;

namespace fiscalemu {

SparkEmulator::SparkEmulator(QString tapePath, QString accessKey)
    : FiscalEmulator(std::move(tapePath)), m_accessKey(std::move(accessKey)) {
    addMethod("SetAccessKey", {K::Text}, [this](const Args& a) {
        // A wrong key also withdraws an earlier acceptance, but a device already initialised stays
        // so.
        m_keyOk = a[0].toText() == m_accessKey;
        return Variant(check(m_keyOk, WrongAccessKey));
    });
    addMethod("SetDeviceOpt", {K::Int, K::Int}, [](const Args&) { return Variant(int32_t(Ok)); });
    addMethod("InitDevice", {}, [this](const Args&) {
        if (!m_keyOk)
            return Variant(int32_t(WrongAccessKey));
        m_initialised = true;
        return Variant(int32_t(Ok));
    });
    addMethod("StartSession", {K::Text, K::Int}, [this](const Args& a) {
        if (!m_initialised)
            return Variant(int32_t(NotInitialised));
        m_session = true;
        m_cashier = a[0].toText();
        return Variant(int32_t(Ok));
    });
    addMethod("DeinitDevice", {}, [this](const Args&) {
        if (!m_initialised)
            return Variant(int32_t(NotInitialised));
        // An open document is cancelled with a note on the tape. The key stays accepted, so
        // InitDevice can follow at once.
        if (m_docOpen) {
            m_docOpen = false;
            print(QStringLiteral("ДОКУМЕНТ ОТМЕНЕН"));
        }
        m_initialised = m_session = false;
        return Variant(int32_t(Ok));
    });
    addMethod("PrintReport", {K::Int}, [this](const Args& a) {
        if (!m_initialised)
            return Variant(int32_t(NotInitialised));
        if (m_docOpen)
            return Variant(int32_t(DocumentOpen));
        // Reports need an initialised device but no session; 1 prints the X report and 3 the Z
        // report.
        switch (a[0].toInt()) {
        case 1:
            printXReport();
            return Variant(int32_t(Ok));
        case 3:
            printZReport();
            return Variant(int32_t(Ok));
        default:
            return Variant(int32_t(BadArgument));
        }
    });
    addMethod("StartDocument", {K::IntRef, K::Int, K::IntRef, K::Text}, [this](const Args& a) {
        if (!m_session)
            return Variant(int32_t(NoSession));
        if (m_docOpen)
            return Variant(int32_t(DocumentOpen));
        int kind = a[0].toInt();
        // The accepted range equals the kinds of printReceipt, which later gets the number
        // unchanged.
        if (kind < 1 || kind > 4)
            return Variant(int32_t(BadArgument));
        // The number handed back is a forecast: with lastDocument at 41 the caller sees 42, and
        // printReceipt takes it later. Reports are refused meanwhile, so they cannot claim it, and
        // a cancelled document leaves it free for the next.
        m_docOpen = true;
        m_docKind = kind;
        m_lines.clear();
        m_paid = 0;
        *a[2].intRef() = m_counters.lastDocument + 1; // the number the document will get
        return Variant(int32_t(Ok));
    });
    addMethod("Item", {K::IntRef, K::IntRef, K::Text, K::Int}, [this](const Args& a) {
        if (!m_docOpen)
            return Variant(int32_t(NoDocument));
        if (a[0].toInt() <= 0 || a[1].toInt() <= 0)
            return Variant(int32_t(BadArgument));
        // The call passes quantity before price, while Line wants price first. Quantity is in
        // thousandths: 1500 at 333 kopecks makes 500 kopecks.
        m_lines.append({a[2].toText(), a[1].toInt(), a[0].toInt()});
        return Variant(int32_t(Ok));
    });
    addMethod("Tender", {K::IntRef, K::Int, K::Text, K::Text}, [this](const Args& a) {
        if (!m_docOpen)
            return Variant(int32_t(NoDocument));
        int payType = a[1].toInt();
        if (payType < 1 || payType > 8 || a[0].toInt() < 0)
            return Variant(int32_t(BadArgument));
        // Several tenders add up, whatever their type; the type is only checked for its range.
        m_paid += a[0].toInt();
        return Variant(int32_t(Ok));
    });
    addMethod("EndDocument", {}, [this](const Args&) {
        if (!m_docOpen)
            return Variant(int32_t(NoDocument));
        int64_t total = 0;
        for (const Line& l : m_lines)
            total += l.sum();
        // An underpaid document stays open: with a total of 500 and 300 tendered, a further Tender
        // of 200 lets EndDocument succeed. Overpayment is accepted and printed as paid.
        if (m_paid < total)
            return Variant(int32_t(Underpaid));
        printReceipt(m_docKind, m_lines, total, m_paid);
        m_docOpen = false;
        return Variant(int32_t(Ok));
    });
    addMethod("CancelDocument", {K::Missing}, [this](const Args&) {
        if (!m_docOpen)
            return Variant(int32_t(NoDocument));
        // Lines and payments are left as they are, because StartDocument resets both.
        m_docOpen = false;
        print(QStringLiteral("ДОКУМЕНТ ОТМЕНЕН"));
        return Variant(int32_t(Ok));
    });
}

} // namespace fiscalemu
