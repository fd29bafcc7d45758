#include "report/ReportDataSource.h"

#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QRegularExpression>

namespace brindova::report {

namespace {
QString normalized(const QString& sql) {
    return sql.simplified().toUpper();
}
} // namespace

void MemoryDataSource::addTable(const QString& sql, const QueryResult& table) {
    m_tables.append({normalized(sql), table});
}

QueryResult MemoryDataSource::query(const QString& sql, const QVariantMap& params) {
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

namespace {

// The statement with quoted text and comments blanked out, so that keywords and separators
// inside them do not count.
QString codeOnly(const QString& sql) {
    QString out = sql;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            out[k] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = sql[i];
        qsizetype end = -1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            end = sql.indexOf(c, i + 1);
            end = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        }
        if (end > i) {
            blank(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

bool isSingleSelect(const QString& sql) {
    QString code = codeOnly(sql).trimmed();
    while (code.endsWith(QLatin1Char(';')))
        code = code.chopped(1).trimmed();
    if (code.contains(QLatin1Char(';')))
        return false;
    static const QRegularExpression start(QStringLiteral(R"(^(select|with)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A select can still change state through functions: the session context (which names
    // the user the database records), generators, or row locks.
    static const QRegularExpression sideEffects(
        QStringLiteral(R"(\b(rdb\$set_context|gen_id|next\s+value\s+for|with\s+lock)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return start.match(code).hasMatch() && !sideEffects.match(code).hasMatch();
}

QStringList sqlParameterNames(const QString& sql) {
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n &&
                   (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool seen = false;
            for (const QString& s : names)
                if (s.compare(name, Qt::CaseInsensitive) == 0)
                    seen = true;
            if (!seen)
                names.append(name);
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

} // namespace brindova::report
