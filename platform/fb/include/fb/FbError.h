#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

// What a failure means to the program, as far as it tells failures apart.
enum class FbFailure {
    Other,
    LockConflict,      // an update conflict with another transaction (no wait)
    LoginRejected,     // the server refused the user name or the password
    HostUnknown,       // the server's host name is not known
    ServerUnreachable, // nothing accepts connections at the server's address and port
    ConnectionLost,    // the connection to the server broke, or the server shut down
};

// An error reported by the Firebird client or engine, or by this layer itself.
// what() holds Firebird's own status text, so callers can show it as it stands; only a lost
// connection is worded by the program, with the server's text beneath.
class FbError : public std::runtime_error {
public:
    explicit FbError(const QString& text, long gdsCode = 0, int sqlCode = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_serverText(text), m_sql(sqlCode) {
        if (gdsCode != 0)
            m_codes.push_back(gdsCode);
    }
    // An error of the server with every Firebird error code of its status vector, in order.
    FbError(const QString& serverText, std::vector<long> codes, int sqlCode);

    // What the user is shown: the server's text, or for a lost connection the program's message
    // with the server's text on the lines below.
    QString text() const { return m_text; }
    // The program's own words (first line of text()) when it has any, else the server's text.
    QString message() const { return m_text.section(QLatin1Char('\n'), 0, 0); }
    // The text as the server (or this layer) gave it.
    QString serverText() const { return m_serverText; }
    // The first Firebird error code of the status vector (isc_... numbers), 0 when none.
    long gdsCode() const { return m_codes.empty() ? 0 : m_codes.front(); }
    const std::vector<long>& codes() const { return m_codes; }
    int sqlCode() const { return m_sql; }
    FbFailure failure() const;
    // True when the error is an update conflict with another transaction (no-wait lock conflict).
    bool isLockConflict() const { return failure() == FbFailure::LockConflict; }
    bool isConnectionLost() const { return failure() == FbFailure::ConnectionLost; }

    // What every database action says once the connection to the server is gone.
    static constexpr const char* kConnectionLost = "Нет связи с сервером базы данных";

private:
    QString m_text;
    QString m_serverText;
    std::vector<long> m_codes;
    int m_sql;
};
