/*
 * Emulates a register that is driven by setting properties and then calling methods without
 * arguments. Property setters only store their value and set the result code to Ok; the methods
 * read the stored values, check them and return a code that finish also keeps for ResultCode. The
 * device must be enabled and mode 1 selected through SetMode before Registration or Return can add
 * lines, and CloseCheck prints them. Modes 2 and 3 serve the X and Z reports.
 */
#include "fiscalemu/AtolEmulator.h"

#include <cmath>

using automation::Variant;
using K = automation::Variant::Kind;
using Args = QList<automation::Variant>;

namespace fiscalemu {

int32_t AtolEmulator::finish(int32_t code) {
    setResultCode(code);
    return code;
}

// The first accepted line decides the receipt kind, 1 for a sale or 2 for a return, and lines of
// the other kind are refused until the receipt is closed or cancelled. A price of zero is
// accepted, a quantity of zero is not.
int32_t AtolEmulator::registration(int kind) {
    if (!m_enabled)
        return NotEnabled;
    if (m_mode != 1)
        return BadMode;
    if (m_receiptKind != 0 && m_receiptKind != kind)
        return ReceiptOpen;
    // Rounding matters because 0.29 * 100.0 is slightly below 29 in binary, and truncation would
    // store 28 kopecks.
    int64_t price = std::llround(m_price * 100.0);
    int64_t qty = std::llround(m_quantity * 1000.0);
    if (price < 0 || qty <= 0)
        return BadArgument;
    // Set only after the checks, so a rejected first line leaves no receipt open.
    m_receiptKind = kind;
    m_lines.append({m_name, price, qty});
    return Ok;
}

AtolEmulator::AtolEmulator(QString tapePath, QString xPassword, QString zPassword)
    : FiscalEmulator(std::move(tapePath)), m_xPassword(std::move(xPassword)),
      m_zPassword(std::move(zPassword)) {
    auto method = [this](const char* name, std::function<int32_t()> fn) {
        addMethod(name, {}, [this, fn](const Args&) { return Variant(finish(fn())); });
    };
    auto put = [this](const char* name, K kind, std::function<void(const Variant&)> fn) {
        addProperty(name, {}, {kind}, [this, fn](const Variant& v) {
            fn(v);
            setResultCode(Ok);
        });
    };
    addProperty("ResultCode", [this] { return Variant(resultCode()); });
    addProperty("DeviceEnabled", {}, {K::Bool}, [this](const Variant& v) {
        m_enabled = v.toBool();
        // Disabling loses the mode, so after enabling again SetMode must come before Registration.
        if (!m_enabled)
            m_mode = 0;
        setResultCode(Ok);
    });
    put("Password", K::Text, [this](const Variant& v) { m_password = v.toText(); });
    put("Mode", K::Int, [this](const Variant& v) { m_modeWanted = v.toInt(); });
    put("ReportType", K::Int, [this](const Variant& v) { m_reportType = v.toInt(); });
    put("Name", K::Text, [this](const Variant& v) { m_name = v.toText(); });
    put("Price", K::Double, [this](const Variant& v) { m_price = v.toDouble(); });
    put("Quantity", K::Double, [this](const Variant& v) { m_quantity = v.toDouble(); });
    put("Department", K::Int, [this](const Variant& v) { m_department = v.toInt(); });

    method("GetStatus", [this] { return m_enabled ? int32_t(Ok) : int32_t(NotEnabled); });
    // The receipt kind itself is the result, so ResultCode becomes 1 or 2 while a receipt is open;
    // here these values are not errors.
    method("CheckState", [this] {
        if (!m_enabled)
            return int32_t(NotEnabled);
        return int32_t(m_receiptKind);
    });
    method("CancelCheck", [this] {
        if (!m_enabled)
            return int32_t(NotEnabled);
        if (!m_receiptKind)
            return int32_t(NoReceipt);
        m_receiptKind = 0;
        m_lines.clear();
        print(QStringLiteral("ЧЕК АННУЛИРОВАН"));
        return int32_t(Ok);
    });
    method("SetMode", [this] {
        if (!m_enabled)
            return int32_t(NotEnabled);
        if (m_receiptKind)
            return int32_t(ReceiptOpen);
        switch (m_modeWanted) {
        case 1:
            break;
        case 2:
            if (m_password != m_xPassword)
                return int32_t(BadPassword);
            break;
        case 3:
            if (m_password != m_zPassword)
                return int32_t(BadPassword);
            break;
        default:
            return int32_t(BadMode);
        }
        // Reached only with a known mode and a matching password; a refused call leaves the
        // previous mode in force.
        m_mode = m_modeWanted;
        return int32_t(Ok);
    });
    method("Report", [this] {
        if (!m_enabled)
            return int32_t(NotEnabled);
        // The numbers cross over: report type 2 belongs to mode 2, but type 1 belongs to mode 3,
        // so a Z report needs the Z password given to SetMode.
        if (m_reportType == 2 && m_mode == 2)
            printXReport();
        else if (m_reportType == 1 && m_mode == 3)
            printZReport();
        else
            return int32_t(BadMode);
        return int32_t(Ok);
    });
    method("ResetMode", [this] {
        if (!m_enabled)
            return int32_t(NotEnabled);
        if (m_receiptKind)
            return int32_t(ReceiptOpen);
        m_mode = 0;
        return int32_t(Ok);
    });
    method("Registration", [this] { return registration(1); });
    method("Return", [this] { return registration(2); });
    method("CloseCheck", [this] {
        if (!m_enabled)
            return int32_t(NotEnabled);
        if (!m_receiptKind)
            return int32_t(NoReceipt);
        int64_t total = 0;
        for (const Line& l : m_lines)
            total += l.sum();
        // No tendered amount exists here, so the total is passed as the payment too.
        printReceipt(m_receiptKind, m_lines, total, total);
        m_receiptKind = 0;
        m_lines.clear();
        return int32_t(Ok);
    });
}

} // namespace fiscalemu
