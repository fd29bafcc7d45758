#pragma once

#include <QString>

// Statement text cut into tokens exactly where Firebird 3 cuts it, so that what we take for
// quoted text or a comment is what the server skips as well: plain literals ('...' with ''
// inside), alternative literals (q'{...}', q'!...!' and so on, with their fall-back to a word and
// a plain literal when they do not close), hexadecimal literals (x'..'), quoted names ("..."),
// both comment forms, numbers (which decide where the next token starts) and words ([A-Za-z{}]
// then [A-Za-z0-9_${}], or an introducer "_" with those). Every other character is a symbol of
// its own, as the server takes each byte of a character outside ASCII.
//
// On top of the server's tokens, ":NAME" is one of our named parameters: a letter (Cyrillic too)
// or "_", then letters, digits, "_" and "$". The statement goes to the server with "?" in its
// place, so the server starts its next token right after the name, as this lexer does. That "?"
// could close an alternative literal q'?...' that does not close in the text as written, so such
// a literal is taken as unterminated rather than as the server's fall-back reading.
struct FbSqlToken {
    enum Kind { Blank, Comment, String, QuotedName, Parameter, Word, Number, Symbol };
    Kind kind = Blank;
    qsizetype begin = 0;
    qsizetype end = 0;         // just past the token
    bool unterminated = false; // a literal, quoted name or block comment running off the text

    QStringView text(const QString& sql) const { return QStringView(sql).mid(begin, end - begin); }
    // Comments, literals and quoted names: text the server never reads as keywords.
    bool isOpaque() const { return kind == Comment || kind == String || kind == QuotedName; }
    // The parameter's name without its colon.
    QString parameterName(const QString& sql) const { return sql.mid(begin + 1, end - begin - 1); }
};

// The token that begins at sql[pos]; pos must be inside the text.
FbSqlToken fbSqlTokenAt(const QString& sql, qsizetype pos);

// Calls visit(token) for every token of the text in order.
template <typename F> void fbSqlForEachToken(const QString& sql, F&& visit) {
    for (qsizetype i = 0; i < sql.size();) {
        const FbSqlToken t = fbSqlTokenAt(sql, i);
        visit(t);
        i = t.end;
    }
}
