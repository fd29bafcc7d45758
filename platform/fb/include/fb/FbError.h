#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// What a failure means to the program, as far as it tells failures apart. Told by the error
// codes of the status, here and nowhere else.
enum class FbFailure {
    Other,
    LockConflict,      // an update conflict with another transaction (no wait), or a row
                       // named that another transaction is deleting
    LoginRejected,     // the server refused the user name or the password
    HostUnknown,       // the server's host name is not known
    ServerUnreachable, // nothing accepts connections at the server's address and port
    ConnectionLost,    // the connection to the server broke, or the database was shut down
    DiskFull,          // the engine could not write: no space left on its disk
    ReadOnly,          // the database cannot be written (read-only file, file system or mode)
    FileMissing,       // the database file does not exist
    FileAccessDenied,  // the database file may not be opened by the engine's user
    RowNamed,          // a delete refused: rows of another table name the row (a foreign key)
};

// An error reported by the Firebird client or engine, or by this layer itself.
// For the failures the program words itself (see message()), text() holds the program's words
// with the server's own text beneath them; for any other, the server's text as it stands.
class FbError : public std::runtime_error {
public:
    explicit FbError(const QString& text, long gdsCode = 0, int sqlCode = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_serverText(text), m_sql(sqlCode) {
        if (gdsCode != 0)
            m_codes.push_back(gdsCode);
    }
    // An error of the server with every Firebird error code of its status vector, in order, the
    // first error number of the operating system it names (0 when none) and its text arguments.
    FbError(const QString& serverText, std::vector<long> codes, int sqlCode, int osError = 0,
            QStringList arguments = {});

    // What the user is shown: the program's words and what to do, each on a line of its own,
    // then the server's text; or the server's text alone.
    QString text() const { return m_text; }
    // The program's own words (first line of text()) when it has any, else the server's text.
    QString message() const { return m_text.section(QLatin1Char('\n'), 0, 0); }
    // The text as the server (or this layer) gave it.
    QString serverText() const { return m_serverText; }
    // The first Firebird error code of the status vector (isc_... numbers), 0 when none.
    long gdsCode() const { return m_codes.empty() ? 0 : m_codes.front(); }
    const std::vector<long>& codes() const { return m_codes; }
    int sqlCode() const { return m_sql; }
    // The error number of the operating system behind the failure (errno of the embedded
    // engine); 0 when the status names none. A server sends the system's text instead.
    int osError() const { return m_osError; }
    FbFailure failure() const;
    // True when the error is an update conflict with another transaction (no-wait lock conflict)
    // or names a row another transaction is deleting.
    bool isLockConflict() const { return failure() == FbFailure::LockConflict; }
    bool isConnectionLost() const { return failure() == FbFailure::ConnectionLost; }

    // The program's words for a failure: what happened, and what to do (empty when the first
    // says it all). Both empty for the failures shown in the server's own words.
    static QString failureMessage(FbFailure failure);
    static QString failureAdvice(FbFailure failure);
    // The failure an error of the operating system means (errno), Other for the rest; for a
    // text without the number, the failure the system's text of it names.
    static FbFailure systemFailure(int osError);
    static FbFailure systemFailure(const QString& systemText);

    // What every database action says once the connection to the server is gone.
    static constexpr const char* kConnectionLost = "Нет связи с сервером базы данных";
    // What a change refused by a lock conflict says: the card it came from stays open.
    static constexpr const char* kLockConflict =
        "Запись сейчас изменяется на другом рабочем месте. Повторите сохранение.";

private:
    QString m_text;
    QString m_serverText;
    std::vector<long> m_codes;
    QStringList m_arguments;
    int m_sql;
    int m_osError = 0;
};
