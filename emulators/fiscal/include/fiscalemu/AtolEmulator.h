#pragma once

#include "fiscalemu/FiscalEmulator.h"

namespace fiscalemu {

// Emulates the ATOL driver "AddIn.FprnM45": methods return their result and set ResultCode;
// property writes set ResultCode as well (DeviceEnabled reports the port's state through it).
// Entering the report modes checks the mode's password.
class AtolEmulator : public FiscalEmulator {
public:
    static constexpr const char* kProgId = "AddIn.FprnM45";
    enum Code : int32_t {
        Ok = 0,
        NotEnabled = -1,
        BadPassword = -3,
        BadMode = -4,
        ReceiptOpen = -5,
        NoReceipt = -6,
        BadArgument = -7,
    };

    explicit AtolEmulator(QString tapePath = {}, QString xPassword = QStringLiteral("30"),
                          QString zPassword = QStringLiteral("30"));

    bool enabled() const { return m_enabled; }
    int32_t mode() const { return m_mode; }
    bool receiptOpen() const { return m_receiptKind != 0; }

private:
    int32_t finish(int32_t code);
    int32_t registration(int kind);

    QString m_xPassword;
    QString m_zPassword;
    bool m_enabled = false;
    QString m_password;
    int32_t m_modeWanted = 0;
    int32_t m_mode = 0;
    int32_t m_reportType = 0;
    QString m_name;
    double m_price = 0;
    double m_quantity = 0;
    int32_t m_department = 0;
    int m_receiptKind = 0; // 0 none, 1 sale, 2 return
    QList<Line> m_lines;
};

} // namespace fiscalemu
