#pragma once

#include <QString>
#include <stdexcept>

// An error reported by the Firebird client or engine, or by this layer itself.
// what() holds Firebird's own status text, so callers can show it as it stands.
class FbError : public std::runtime_error {
public:
    explicit FbError(const QString& text, long gdsCode = 0, int sqlCode = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_gds(gdsCode), m_sql(sqlCode) {}

    QString text() const { return m_text; }
    // The first Firebird error code of the status vector (isc_... numbers), 0 when none.
    long gdsCode() const { return m_gds; }
    int sqlCode() const { return m_sql; }
    // True when the error is an update conflict with another transaction (no-wait lock conflict).
    bool isLockConflict() const;

private:
    QString m_text;
    long m_gds;
    int m_sql;
};
