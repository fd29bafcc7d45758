/*
 * Serves report queries from tables kept in memory and inspects SQL by its tokens. The memory
 * source logs a call, finds the table registered under the same normalized text, and keeps the
 * rows that agree with the parameters named like its columns. The two free functions read a
 * statement through the Firebird lexer: one tells whether it is a single select without the
 * state-changing constructs it looks for, the other lists the parameters to bind.
 */
#include "report/ReportDataSource.h"

#include "fb/FbSqlLexer.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

namespace brindova::report {

namespace {
// Whitespace runs shrink to one space and case is dropped, so "select  a" and "SELECT A" share a
// key.
QString normalized(const QString& sql) {
    return sql.simplified().toUpper();
}
} // namespace

void MemoryDataSource::addTable(const QString& sql, const QueryResult& table) {
    m_tables.append({normalized(sql), table});
}

QueryResult MemoryDataSource::query(const QString& sql, const QVariantMap& params) {
    // Logged before the lookup, so a call that ends in the error below is recorded too.
    m_calls.append({sql, params});
    const QString key = normalized(sql);
    for (const auto& [text, table] : m_tables) {
        if (text != key)
            continue;
        QueryResult out;
        out.columns = table.columns;
        for (const QVariantList& row : table.rows) {
            bool keep = true;
            for (auto it = params.constBegin(); it != params.constEnd() && keep; ++it) {
                const int col = int(table.columns.indexOf(it.key()));
                // A parameter that matches no column name, compared with case, gives -1 and
                // filters nothing; several matching ones must agree together.
                if (col >= 0 && row.value(col) != it.value())
                    keep = false;
            }
            if (keep)
                out.rows.append(row);
        }
        return out;
    }
    throw ReportError(text("Таблица не найдена: %1").arg(sql.simplified()));
}

bool isSingleSelect(const QString& sql) {
    // The words and symbols of the statement as the server reads them: literals, quoted names
    // and comments, whatever they hold, are no keywords.
    QStringList code;
    bool closed = true;
    fbSqlForEachToken(sql, [&](const FbSqlToken& t) {
        closed = closed && !t.unterminated;
        if (t.kind == FbSqlToken::Word || t.kind == FbSqlToken::Symbol)
            code << t.text(sql).toString().toUpper();
    });
    // Closing semicolons are allowed; one that remains after this stands between statements and
    // refuses the text.
    while (!code.isEmpty() && code.last() == QLatin1String(";"))
        code.removeLast();
    if (!closed || code.isEmpty() || code.contains(QStringLiteral(";")))
        return false;
    if (code.first() != QLatin1String("SELECT") && code.first() != QLatin1String("WITH"))
        return false;
    // A select can still change state through functions: the session context (which names
    // the user the database records), generators, or row locks.
    auto follows = [&](qsizetype i, std::initializer_list<const char*> words) {
        // Past the end value() yields an empty string, so a sequence cut off by the end of the
        // statement fails without reading outside the list.
        for (const char* w : words)
            if (code.value(i++) != QLatin1String(w))
                return false;
        return true;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (follows(i, {"RDB$SET_CONTEXT"}) || follows(i, {"GEN_ID"}) ||
            follows(i, {"NEXT", "VALUE", "FOR"}) || follows(i, {"WITH", "LOCK"}))
            return false;
    }
    return true;
}

QStringList sqlParameterNames(const QString& sql) {
    QStringList names;
    fbSqlForEachToken(sql, [&](const FbSqlToken& t) {
        if (t.kind != FbSqlToken::Parameter)
            return;
        const QString name = t.parameterName(sql);
        // ":Id" and ":ID" count as one name, kept in its first spelling.
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    });
    return names;
}

} // namespace brindova::report
