#pragma once

#include "fb/FbConnection.h"
#include "fb/FbRef.h"
#include "fb/FbValue.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

// What a result column can hold, so that an editor neither cuts nor clips a value it shows.
struct FbFieldInfo {
    enum class Type { Other, Integer, Exact, Float, Text, Date, Time, Timestamp, Blob, Boolean };
    Type type = Type::Other;
    int scale = 0;        // digits after the point of an exact number
    int charLength = 0;   // characters a text column holds (0 for other types)
    int64_t maxUnits = 0; // largest magnitude of an integer or exact number, in units of its scale
};

// The SQL text with its named parameters (":NAME", Cyrillic names too, see FbSqlLexer.h) turned
// into positional markers; literals, quoted names and comments are left as they are. One name may
// occur several times.
struct FbParsedSql {
    QString sql;           // with "?" in place of each parameter
    QStringList positions; // upper-cased parameter name of each "?" in order
    static FbParsedSql parse(const QString& text);
};

// A statement with named parameters on a connection and a transaction (the connection's default
// one unless another is given). Values are always bound, never spliced into the text.
//
//   FbQuery q(conn, "select NAME from SPR_SOTR where ID_SOTR = :ID");
//   q.setParam("ID", 5);
//   q.exec();
//   while (q.next()) use(q.value("NAME").toString());
class FbQuery {
public:
    explicit FbQuery(FbConnection& conn, const QString& sql = {});
    FbQuery(FbConnection& conn, FbTransaction& trans, const QString& sql = {});
    ~FbQuery();
    FbQuery(const FbQuery&) = delete;
    FbQuery& operator=(const FbQuery&) = delete;

    void setSql(const QString& sql);
    const QString& sql() const { return m_text; }
    // Prepares now; exec() prepares on its own when needed.
    void prepare();

    QStringList paramNames() const; // distinct, upper-cased, in order of first use
    bool hasParam(const QString& name) const;
    // Throws FbError when the statement has no such parameter.
    void setParam(const QString& name, const FbValue& value);
    void clearParams();

    // Runs the statement (starting the transaction when it is not active). A select opens its
    // cursor; fetch rows with next(). Other statements run at once; one with RETURNING gives its
    // row as the current row.
    void exec();
    bool next();
    // Runs and reads the first row's first column (null when there is no row).
    FbValue scalar();
    void close();

    bool isSelect() const;
    int fieldCount() const { return int(m_fieldNames.size()); }
    QString fieldName(int i) const { return m_fieldNames.value(i); }
    const QStringList& fieldNames() const { return m_fieldNames; }
    int fieldIndex(const QString& name) const; // -1 when missing
    // The column's type and size as the statement describes it (Other outside the columns).
    FbFieldInfo fieldInfo(int i) const;
    const std::vector<FbFieldInfo>& fieldInfos() const { return m_fieldInfos; }
    FbValue value(int i) const;
    FbValue value(const QString& name) const; // throws FbError for an unknown field
    const std::vector<FbValue>& row() const { return m_row; }
    // The current row, handed over: value() and row() are empty until the next row.
    std::vector<FbValue> takeRow() { return std::exchange(m_row, {}); }
    // Number of rows the last insert, update or delete changed.
    int rowsAffected() const { return m_rowsAffected; }
    // How the server runs the statement (PLAN ...), prepared first when needed.
    QString plan();

    FbConnection& connection() const { return m_conn; }
    FbTransaction& transaction() const { return m_trans; }

private:
    void readRow();
    // The input message for the bound values: its buffer, and its metadata as the result.
    FbRef<Firebird::IMessageMetadata> buildInput(std::vector<unsigned char>& buf);
    void freeStatement();

    FbConnection& m_conn;
    FbTransaction& m_trans;
    QString m_text;
    FbParsedSql m_parsed;
    QStringList m_paramNames;
    std::vector<FbValue> m_values; // by position
    FbRef<Firebird::IStatement> m_stmt;
    FbRef<Firebird::IResultSet> m_rs;
    FbRef<Firebird::IMessageMetadata> m_inMeta; // as the server describes the parameters
    FbRef<Firebird::IMessageMetadata> m_outMeta;
    std::vector<unsigned char> m_outBuf;
    // Where each column lies in m_outBuf and how to read it.
    struct OutField {
        unsigned type = 0;
        int scale = 0;
        unsigned offset = 0, nullOffset = 0, length = 0;
        bool textBlob = false;
    };
    std::vector<OutField> m_outLayout;
    QStringList m_fieldNames;
    std::vector<FbFieldInfo> m_fieldInfos;
    std::vector<FbValue> m_row;
    unsigned m_type = 0;
    quint64 m_generation = 0; // of the attachment the statement was prepared on
    int m_rowsAffected = 0;
    bool m_hasRow = false;
};
