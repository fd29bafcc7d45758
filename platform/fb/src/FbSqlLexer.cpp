#include "fb/FbSqlLexer.h"

#include <cstdint>

namespace {

// The server's character classes: only ASCII takes part in words and numbers.
bool isAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c) {
    return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
// "{" and "}" count as letters to the server.
bool isWordStart(char16_t c) {
    return isAsciiLetter(c) || c == u'{' || c == u'}';
}
bool isWordPart(char16_t c) {
    return isWordStart(c) || isDigit(c) || c == u'_' || c == u'$';
}
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isParameterStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isParameterPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

class Lexer {
public:
    Lexer(const QString& sql, qsizetype pos) : m_s(sql), m_n(sql.size()), m_pos(pos) {}

    FbSqlToken token() {
        const char16_t c = at(m_pos);
        if (isBlank(c)) {
            qsizetype j = m_pos;
            while (j < m_n && isBlank(at(j)))
                ++j;
            return make(FbSqlToken::Blank, j);
        }
        if (c == u'-' && at(m_pos + 1) == u'-') {
            const qsizetype j = m_s.indexOf(u'\n', m_pos);
            return make(FbSqlToken::Comment, j < 0 ? m_n : j);
        }
        if (c == u'/' && at(m_pos + 1) == u'*') {
            const qsizetype j = m_s.indexOf(QLatin1String("*/"), m_pos + 2);
            return make(FbSqlToken::Comment, j < 0 ? m_n : j + 2, j < 0);
        }
        if (c == u':' && m_pos + 1 < m_n && isParameterStart(m_s[m_pos + 1])) {
            qsizetype j = m_pos + 2;
            while (j < m_n && isParameterPart(m_s[j]))
                ++j;
            return make(FbSqlToken::Parameter, j);
        }
        if (c == u'_') // an introducer: the character set's name before a literal
            return make(FbSqlToken::Word, wordEnd(m_pos + 1));
        if (c == u'\'' || c == u'"')
            return quoted(c);
        if ((c == u'x' || c == u'X') && at(m_pos + 1) == u'\'') {
            if (const qsizetype end = hexLiteralEnd(); end > 0)
                return make(FbSqlToken::String, end);
        }
        if ((c == u'q' || c == u'Q') && m_pos + 4 < m_n && at(m_pos + 1) == u'\'') {
            if (const qsizetype end = alternativeLiteralEnd(); end > 0)
                return make(FbSqlToken::String, end);
            // Not closed here, q'?...' would be closed on the server by a parameter further on
            // followed by a quote, once the parameter is a "?": no reading of such a text is
            // safe, so it is an unterminated literal (the server refuses the fall-back reading,
            // a word followed by a literal, anyway).
            if (at(m_pos + 2) == u'?')
                return make(FbSqlToken::String, m_n, true);
        }
        if (c == u'0' && (at(m_pos + 1) == u'x' || at(m_pos + 1) == u'X') &&
            isHexDigit(at(m_pos + 2))) {
            if (const qsizetype end = hexNumberEnd(); end > 0)
                return make(FbSqlToken::Number, end);
        }
        if (isDigit(c) || (c == u'.' && isDigit(at(m_pos + 1)))) {
            if (const qsizetype end = numberEnd(); end > 0)
                return make(FbSqlToken::Number, end);
            // A malformed number is given up: its first character stands alone.
            return make(FbSqlToken::Symbol, m_pos + 1);
        }
        if (isWordStart(c))
            return make(FbSqlToken::Word, wordEnd(m_pos + 1));
        return make(FbSqlToken::Symbol, m_pos + 1);
    }

private:
    // 0 past the end, which no test below takes for a character of interest.
    char16_t at(qsizetype i) const { return i < m_n ? m_s[i].unicode() : char16_t(0); }

    FbSqlToken make(FbSqlToken::Kind kind, qsizetype end, bool unterminated = false) const {
        return FbSqlToken{kind, m_pos, end, unterminated};
    }

    qsizetype wordEnd(qsizetype j) const {
        while (j < m_n && isWordPart(at(j)))
            ++j;
        return j;
    }

    // '...' or "...": a doubled quote stands for itself.
    FbSqlToken quoted(char16_t q) const {
        for (qsizetype j = m_pos + 1; j < m_n; ++j) {
            if (at(j) != q)
                continue;
            if (at(j + 1) == q) {
                ++j;
                continue;
            }
            return make(q == u'"' ? FbSqlToken::QuotedName : FbSqlToken::String, j + 1);
        }
        return make(q == u'"' ? FbSqlToken::QuotedName : FbSqlToken::String, m_n, true);
    }

    // x'0A1B': an even number of hexadecimal digits up to the first quote; 0 when it is not
    // one, and the "x" is then a word of its own.
    qsizetype hexLiteralEnd() const {
        qsizetype j = m_pos + 2;
        while (j < m_n && isHexDigit(at(j)))
            ++j;
        if (j >= m_n || at(j) != u'\'' || (j - m_pos - 2) % 2 != 0)
            return 0;
        return j + 1;
    }

    // q'<d>...<e>' where <e> closes <d>: ) } ] > for ( { [ <, else <d> itself; the literal ends
    // at the first <e> followed by a quote. A delimiter outside ASCII never closes: the server
    // compares single bytes of UTF-8. 0 when the literal does not close, and the "q" is then a
    // word of its own.
    qsizetype alternativeLiteralEnd() const {
        qsizetype p = m_pos + 2;
        char16_t endChar = at(p);
        switch (endChar) {
        case u'{':
            endChar = u'}';
            break;
        case u'(':
            endChar = u')';
            break;
        case u'[':
            endChar = u']';
            break;
        case u'<':
            endChar = u'>';
            break;
        default:
            break;
        }
        if (endChar > 0x7F)
            return 0;
        while (++p + 1 < m_n) {
            if (at(p) == endChar && at(p + 1) == u'\'')
                return p + 2;
        }
        return 0;
    }

    // 0x1F: up to 16 hexadecimal digits; 0 when there are more.
    qsizetype hexNumberEnd() const {
        qsizetype j = m_pos + 2;
        while (j < m_n && isHexDigit(at(j))) {
            ++j;
            if (j - m_pos - 2 > 16)
                return 0;
        }
        return j;
    }

    // Digits with at most one point and an exponent; 0 for what the server refuses as a number
    // (a second point, an exponent without digits, a value beyond 64 bits).
    qsizetype numberEnd() const {
        bool digit = false, decimal = false, exp = false, expSign = false, expDigit = false;
        constexpr std::uint64_t limitBy10 = std::uint64_t(INT64_MAX) / 10;
        std::uint64_t number = 0;
        qsizetype j = m_pos;
        for (; j < m_n; ++j) {
            const char16_t c = at(j);
            if (expDigit && !isDigit(c))
                break;
            if (expSign && !isDigit(c))
                return 0;
            if (exp) {
                if (c == u'-' || c == u'+')
                    expSign = true;
                else if (isDigit(c))
                    expDigit = expSign = true;
                else
                    return 0;
            } else if (c == u'.') {
                if (decimal)
                    return 0;
                decimal = true;
            } else if (isDigit(c)) {
                digit = true;
                if (number >= limitBy10 && (number > limitBy10 || c > u'8'))
                    return 0;
                number = number * 10 + std::uint64_t(c - u'0');
            } else if ((c == u'E' || c == u'e') && digit) {
                exp = true;
            } else {
                break;
            }
        }
        if (exp && !expDigit)
            return 0; // "1e" or "1e+" at the end of the text
        return j;
    }

    const QString& m_s;
    const qsizetype m_n;
    const qsizetype m_pos;
};

} // namespace

FbSqlToken fbSqlTokenAt(const QString& sql, qsizetype pos) {
    return Lexer(sql, pos).token();
}
