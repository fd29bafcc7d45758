/*
 * Emulates a register that takes its arguments from properties set beforehand. Connect comes
 * first; then OpenCheck, Sale or ReturnSale, and CloseCheck build and print a receipt, while
 * reports, cash movements and plain text are refused as long as a document is open. Handlers
 * return a code that finish also stores for ResultCode. Money arrives in roubles and is kept in
 * kopecks. The properties keep their values from one call to the next.
 */
#include "fiscalemu/ShtrikhEmulator.h"

#include <cmath>

using automation::Variant;
using K = automation::Variant::Kind;
using Args = QList<automation::Variant>;

namespace fiscalemu {

namespace {
int64_t kopecks(double roubles) {
    return std::llround(roubles * 100.0);
}
} // namespace

// An open document hides the shift state: 8 is reported whether or not the shift is open.
int32_t ShtrikhEmulator::ecrMode() const {
    return m_docOpen ? DocumentMode : m_counters.shiftOpen ? ShiftOpen : ShiftClosed;
}

int32_t ShtrikhEmulator::finish(int32_t code) {
    setResultCode(code);
    return code;
}

// Callers test the result as a condition, which works because Ok is 0: a non-zero value is the
// refusal they pass on.
int32_t ShtrikhEmulator::openGuard() const {
    if (!m_connected)
        return NotConnected;
    return m_docOpen ? int32_t(DocumentOpen) : int32_t(Ok);
}

// Sale is refused while CheckType is 2, and ReturnSale while it is anything else. Both price and
// quantity must still be positive after rounding, so a price of 0.004 becomes 0 kopecks and is
// refused.
int32_t ShtrikhEmulator::line(bool returnSale) {
    if (!m_connected)
        return NotConnected;
    if (!m_docOpen || (m_checkType == 2) != returnSale)
        return BadMode;
    int64_t price = kopecks(m_price);
    int64_t qty = std::llround(m_quantity * 1000.0);
    if (price <= 0 || qty <= 0)
        return BadArgument;
    m_lines.append({m_string, price, qty});
    return Ok;
}

// Kind 3 pays cash out and kind 4 takes it in. Only Summ1 counts: 100 roubles are printed as a
// receipt of 10000 kopecks without lines, and the 0 for the payment suppresses the payment line.
int32_t ShtrikhEmulator::cash(int kind) {
    if (int32_t g = openGuard())
        return g;
    if (m_summ[0] <= 0)
        return BadArgument;
    printReceipt(kind, {}, m_summ[0], 0);
    return Ok;
}

ShtrikhEmulator::ShtrikhEmulator(QString tapePath) : FiscalEmulator(std::move(tapePath)) {
    auto method = [this](const char* name, std::function<int32_t()> fn) {
        addMethod(name, {}, [this, fn](const Args&) { return Variant(finish(fn())); });
    };
    // The setter writes through a pointer to a field of this object, so one helper serves the
    // whole-number properties.
    auto intProp = [this](const char* name, int32_t* target, QList<K> kinds = {K::Int}) {
        addProperty(name, {}, kinds, [this, target](const Variant& v) {
            *target = v.toInt();
            setResultCode(Ok);
        });
    };
    addProperty("ResultCode", [this] { return Variant(resultCode()); });
    addProperty("ECRMode", [this] { return Variant(ecrMode()); });
    intProp("ComNumber", &m_comNumber, {K::IntRef});
    intProp("BaudRate", &m_baudRate);
    intProp("CheckType", &m_checkType);
    intProp("Department", &m_department);
    intProp("StringQuantity", &m_stringQuantity);
    intProp("DocumentNumber", &m_documentNumber);
    // Tax settings are accepted so that a caller's sequence goes through, but their values are not
    // kept.
    for (const char* tax : {"Tax1", "Tax2", "Tax3", "Tax4"})
        addProperty(tax, {}, {K::Int}, [this](const Variant&) { setResultCode(Ok); });
    for (int i = 0; i < 4; ++i)
        addProperty(QStringLiteral("Summ%1").arg(i + 1), {}, {K::Int, K::Double, K::DoubleRef},
                    [this, i](const Variant& v) {
                        // Summ1 to Summ4 land in elements 0 to 3; 12.34 roubles become 1234.
                        m_summ[i] = kopecks(v.toDouble());
                        setResultCode(Ok);
                    });
    addProperty("StringForPrinting", {}, {K::Text}, [this](const Variant& v) {
        m_string = v.toText();
        setResultCode(Ok);
    });
    addProperty("DocumentName", {}, {K::Text}, [this](const Variant& v) {
        m_documentName = v.toText();
        setResultCode(Ok);
    });
    addProperty("Price", {}, {K::Double}, [this](const Variant& v) {
        m_price = v.toDouble();
        setResultCode(Ok);
    });
    addProperty("Quantity", {}, {K::Double}, [this](const Variant& v) {
        m_quantity = v.toDouble();
        setResultCode(Ok);
    });
    addProperty("CutType", {}, {K::Bool}, [this](const Variant& v) {
        m_cutType = v.toBool();
        setResultCode(Ok);
    });

    method("Connect", [this] {
        // Both settings start at -1, so Connect fails until ComNumber and BaudRate have been set.
        if (m_baudRate < 0 || m_baudRate > 6 || m_comNumber < 0)
            return int32_t(NotConnected);
        m_connected = true;
        return int32_t(Ok);
    });
    method("ResetECR", [this] { return m_connected ? int32_t(Ok) : int32_t(NotConnected); });
    auto report = [this](bool z) {
        if (int32_t g = openGuard())
            return g;
        if (z) {
            printZReport();
        } else {
            printXReport();
        }
        // Armed only after a report was printed. With a setting of 2, two calls of CutCheck answer
        // Busy and the third cuts; other methods do not look at this counter.
        m_busyPolls = m_busyAfterReport;
        return int32_t(Ok);
    };
    method("PrintReportWithoutCleaning", [report] { return report(false); });
    method("PrintReportWithCleaning", [report] { return report(true); });
    method("CutCheck", [this] {
        if (!m_connected)
            return int32_t(NotConnected);
        if (m_busyPolls > 0) {
            --m_busyPolls;
            return int32_t(Busy);
        }
        print(m_cutType ? QStringLiteral("~~~~ полный отрез ~~~~")
                        : QStringLiteral("~~~~ отрез ~~~~"));
        return int32_t(Ok);
    });
    method("CancelCheck", [this] {
        if (!m_connected)
            return int32_t(NotConnected);
        if (!m_docOpen)
            return int32_t(BadMode);
        // The collected lines may stay, since OpenCheck clears them. No document number is used
        // up, but the shift that OpenCheck opened remains open.
        m_docOpen = false;
        print(QStringLiteral("ЧЕК АННУЛИРОВАН"));
        return int32_t(Ok);
    });
    method("CashIncome", [this] { return cash(4); });
    method("CashOutcome", [this] { return cash(3); });
    method("OpenCheck", [this] {
        if (int32_t g = openGuard())
            return g;
        if (m_checkType != 0 && m_checkType != 2)
            return int32_t(BadArgument);
        m_docOpen = true;
        openShift();
        // Translates CheckType into the kinds of printReceipt: 0 becomes 1, a sale, and 2 stays 2,
        // a return.
        m_docKind = m_checkType == 0 ? 1 : 2;
        m_lines.clear();
        return int32_t(Ok);
    });
    method("Sale", [this] { return line(false); });
    method("ReturnSale", [this] { return line(true); });
    method("FeedDocument", [this] {
        if (!m_connected)
            return int32_t(NotConnected);
        // A count of zero or less feeds nothing and still succeeds.
        for (int i = 0; i < m_stringQuantity; ++i)
            print(QString());
        return int32_t(Ok);
    });
    method("CloseCheck", [this] {
        if (!m_connected)
            return int32_t(NotConnected);
        if (!m_docOpen)
            return int32_t(BadMode);
        int64_t total = 0;
        for (const Line& l : m_lines)
            total += l.sum();
        // All four amounts count, including values left from earlier calls, so a caller has to set
        // the unused ones to 0. When the sum is too small, the document stays open and CloseCheck
        // can be repeated after correcting them.
        int64_t paid = m_summ[0] + m_summ[1] + m_summ[2] + m_summ[3];
        if (paid < total)
            return int32_t(Underpaid);
        printReceipt(m_docKind, m_lines, total, paid);
        m_docOpen = false;
        return int32_t(Ok);
    });
    method("PrintDocumentTitle", [this] {
        if (int32_t g = openGuard())
            return g;
        print(QStringLiteral("%1 № %2").arg(m_documentName).arg(m_documentNumber));
        return int32_t(Ok);
    });
    // Prints the same StringForPrinting that Sale and ReturnSale use as the item name. Both print
    // methods share this handler, so the tape does not distinguish wide text.
    auto text = [this] {
        if (int32_t g = openGuard())
            return g;
        print(m_string);
        return int32_t(Ok);
    };
    method("PrintWideString", text);
    method("PrintString", text);
    method("FinishDocument", [this] {
        if (int32_t g = openGuard())
            return g;
        print(QStringLiteral("НЕФИСКАЛЬНЫЙ ДОКУМЕНТ"));
        return int32_t(Ok);
    });
}

} // namespace fiscalemu
