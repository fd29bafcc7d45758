/*
 * Declares a fiscal register whose calls climb a ladder of flags: accepted key, initialised
 * device, open session, open document. The handlers that move the flags are registered by the
 * constructor.
 */
#pragma once

#include "fiscalemu/FiscalEmulator.h"

namespace fiscalemu {

// Emulates the SPARK driver "KKS.Spark617TF": methods return their result (0 = success).
class SparkEmulator : public FiscalEmulator {
public:
    static constexpr const char* kProgId = "KKS.Spark617TF";
    enum Code : int32_t {
        Ok = 0,
        WrongAccessKey = 1,
        NotInitialised = 2,
        NoSession = 3,
        DocumentOpen = 4,
        NoDocument = 5,
        BadArgument = 6,
        Underpaid = 7,
    };

    explicit SparkEmulator(QString tapePath = {}, QString accessKey = QStringLiteral("604827"));

    bool initialised() const { return m_initialised; }
    bool sessionOpen() const { return m_session; }
    bool documentOpen() const { return m_docOpen; }
    QString cashier() const { return m_cashier; }

private:
    // The cast gives both arms of the conditional the type int32_t, as Ok is an enumerator.
    int32_t check(bool ok, int32_t failure) { return ok ? int32_t(Ok) : failure; }

    QString m_accessKey;
    bool m_keyOk = false;
    bool m_initialised = false;
    bool m_session = false;
    bool m_docOpen = false;
    int m_docKind = 0;
    QString m_cashier;
    QList<Line> m_lines;
    // Kopecks tendered for the current document; StartDocument zeroes it.
    int64_t m_paid = 0;
};

} // namespace fiscalemu
