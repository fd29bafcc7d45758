/*
 * Cuts an SQL script into statements and runs them in order on one transaction object. split looks
 * for the terminator outside literals and comments and notes the line where each statement starts.
 * execute splits the whole text first, so an unclosed literal or comment stops the script before
 * anything runs. Commands such as COMMIT and SET NAMES are recognised by pattern and handled here;
 * other statements go to the server.
 */
#include "fb/FbScript.h"

#include "fb/FbSqlLexer.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The first word of a statement, upper-cased, after leading comments and blanks.
QStringList leadingWords(const QString& sql, int count) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]+"));
    QStringList words;
    // Finds words anywhere, even in a comment, so the text must come with its leading comments
    // already removed, as split() delivers it.
    auto it = word.globalMatch(sql);
    while (it.hasNext() && words.size() < count)
        words << it.next().captured(0).toUpper();
    return words;
}

// Tells statements that can wait for a later commit from structure changes. Whatever starts with a
// word not listed counts as a structure change.
bool isDataStatement(const QString& sql) {
    const QStringList w = leadingWords(sql, 2);
    const QString first = w.value(0);
    return first == u"INSERT" || first == u"UPDATE" || first == u"DELETE" || first == u"MERGE" ||
           first == u"SELECT" || first == u"EXECUTE" || first == u"WITH";
}

// Drops blanks and comments at the head, so that the leading word is a keyword. Blanks are what
// the splitter takes for them (any white space), so a statement of comments alone is empty.
QString stripLeadingComments(const QString& s) {
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        const FbSqlToken t = fbSqlTokenAt(s, i);
        if (t.kind != FbSqlToken::Comment)
            break;
        i = t.end;
    }
    return s.mid(i);
}

} // namespace

std::vector<FbScript::Statement> FbScript::split(const QString& text) {
    std::vector<Statement> out;
    QString term = QStringLiteral(";");
    QString current;
    // A startLine of 0 means that the present statement has not begun yet.
    int line = 1, startLine = 0;
    const qsizetype n = text.size();
    // Matched against a whole statement without its terminator: "SET TERM ^ ;" arrives as "SET
    // TERM ^" and makes "^" the terminator, until "SET TERM ; ^" sets it back.
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);

    auto finish = [&]() {
        QString body = stripLeadingComments(current).trimmed();
        current.clear();
        // Stray terminators and comments without a statement add nothing to the result.
        if (body.isEmpty())
            return;
        auto m = setTerm.match(body);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out.push_back({body, startLine});
    };

    // Appends text[from, to), counting its lines; the first character that is neither blank
    // nor part of a comment starts the statement.
    auto take = [&](qsizetype from, qsizetype to, bool comment) {
        for (qsizetype k = from; k < to; ++k) {
            if (!startLine && !comment && !text[k].isSpace())
                startLine = line;
            if (text[k] == u'\n')
                ++line;
        }
        current += QStringView(text).mid(from, to - from);
    };

    for (qsizetype i = 0; i < n;) {
        const FbSqlToken t = fbSqlTokenAt(text, i);
        if (t.isOpaque()) {
            if (t.unterminated && t.kind == FbSqlToken::Comment)
                throw FbError(
                    QStringLiteral("Незакрытый комментарий в скрипте (строка %1)").arg(line));
            if (t.unterminated)
                throw FbError(QStringLiteral("Незакрытая строка в скрипте (строка %1)").arg(line));
            // Literals and comments are taken whole, so a terminator inside them does not split. A
            // literal can start a statement, a comment cannot.
            take(t.begin, t.end, t.kind == FbSqlToken::Comment);
            i = t.end;
            continue;
        }
        // The terminator (";" or what SET TERM chose) may stand anywhere outside literals and
        // comments; after it the next statement starts with a token of its own.
        qsizetype j = i;
        // The comparison reads on past the end of the token, so a terminator of several characters
        // is found even when the lexer cuts it into pieces.
        while (j < t.end &&
               QStringView(text).mid(j, term.size()).compare(term, Qt::CaseInsensitive) != 0)
            ++j;
        take(i, j, false);
        if (j < t.end) {
            finish();
            // Reset only after finish(), which still stores the line of the statement just ended.
            startLine = 0;
            i = j + term.size();
        } else {
            i = t.end;
        }
    }
    // The last statement needs no terminator.
    finish();
    return out;
}

void FbScript::execute(const QString& text) {
    const std::vector<Statement> statements = split(text);
    // The patterns are anchored at the start, which works because split() has removed leading
    // blanks and comments.
    static const QRegularExpression ignored(
        QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|LIST|ECHO|BAIL|COUNT|PLAN|STATS|"
                       "WARNINGS|HEADING|BLOB|TIME)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression connect(QStringLiteral("^(CREATE\\s+DATABASE|CONNECT)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    int done = 0;
    // The first error ends the script; what was committed before it stays in the database.
    for (const Statement& s : statements) {
        try {
            // Settings meant for a command-line tool are skipped but still count as progress.
            if (ignored.match(s.sql).hasMatch()) {
            } else if (commit.match(s.sql).hasMatch()) {
                m_trans.commitRetaining();
            } else if (rollback.match(s.sql).hasMatch()) {
                m_trans.rollback();
                // Rolling back ends the transaction, so a new one is started for the statements
                // that follow.
                m_trans.start();
            } else if (connect.match(s.sql).hasMatch()) {
                throw FbError(
                    QStringLiteral("Скрипт не может создавать базы данных или подключаться к ним"));
            } else {
                m_trans.ensureActive();
                fbExecuteImmediate(m_trans, s.sql);
                // Structure changes must be committed before later statements can use them.
                if (!isDataStatement(s.sql))
                    m_trans.commitRetaining();
            }
        } catch (const FbError& e) {
            // Adds the line in the script and keeps both error codes, so callers can still tell
            // errors apart.
            throw FbError(QStringLiteral("Строка %1: %2").arg(s.line).arg(e.text()), e.gdsCode(),
                          e.sqlCode());
        }
        ++done;
        if (progress)
            progress(done, int(statements.size()));
    }
    // Saves data changes made since the last commit.
    if (m_trans.isActive())
        m_trans.commitRetaining();
}

// Reads the whole file at once and takes it for UTF-8.
void FbScript::executeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FbError(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, f.errorString()));
    execute(QString::fromUtf8(f.readAll()));
}
