#pragma once

#include "fiscalemu/FiscalEmulator.h"

namespace fiscalemu {

// Emulates the Shtrikh driver "AddIn.Drvfr": every method sets the property ResultCode and
// returns it; ECRMode tells whether a document is open (8).
class ShtrikhEmulator : public FiscalEmulator {
public:
    static constexpr const char* kProgId = "AddIn.Drvfr";
    enum Code : int32_t {
        Ok = 0,
        NotConnected = -1,
        BadArgument = 51,
        Underpaid = 69,
        DocumentOpen = 74,
        Busy = 80,
        BadMode = 115,
    };
    enum Mode : int32_t { ShiftOpen = 2, ShiftClosed = 4, DocumentMode = 8 };

    explicit ShtrikhEmulator(QString tapePath = {});

    // After each X or Z report the next `polls` calls of CutCheck answer Busy, as a register
    // still printing a long report.
    void setBusyAfterReport(int polls) { m_busyAfterReport = polls; }

    bool connected() const { return m_connected; }
    bool documentOpen() const { return m_docOpen; }
    int32_t ecrMode() const;

private:
    int32_t finish(int32_t code);
    int32_t openGuard() const;
    int32_t line(bool returnSale);
    int32_t cash(int kind);

    bool m_connected = false;
    bool m_docOpen = false;
    int32_t m_checkType = 0;
    int32_t m_docKind = 0;
    QList<Line> m_lines;
    int32_t m_comNumber = -1;
    int32_t m_baudRate = -1;
    int64_t m_summ[4] = {0, 0, 0, 0}; // kopecks
    QString m_string;
    double m_price = 0;
    double m_quantity = 0;
    int32_t m_department = 0;
    int32_t m_stringQuantity = 1;
    bool m_cutType = false;
    int32_t m_documentNumber = 0;
    QString m_documentName;
    int m_busyAfterReport = 0;
    int m_busyPolls = 0;
};

} // namespace fiscalemu
