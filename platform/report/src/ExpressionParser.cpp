// Reading expressions: the lexer, the recursive-descent parser and texts with [expressions].
#include "report/Expression.h"

#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QStringList>

#include <optional>

namespace brindova::report {

namespace {

// ---------------------------------------------------------------- tokens

struct Token {
    // The type decides which other fields count: Op and Ident use text, Number and String use
    // value, and FieldRef keeps the part before the dot in text and the field name in value.
    enum class Type { End, Number, String, Ident, Op, FieldRef };
    Type type = Type::End;
    QString text;
    QVariant value;
    // Filled for strings alone. parsePrimary needs it because after a dot "Name" in double quotes
    // is a field, while 'Name' in single quotes is an error.
    QChar quote;
    int pos = 0;
};

// Cuts the expression into tokens from left to right with m_i as the cursor. A rule moves m_i only
// once its token is complete, so a rule that gives up leaves the same character for the next one
// to try.
class Lexer {
public:
    explicit Lexer(const QString& s) : m_s(s) {}

    // An expression of a template is a short formula; a longer one can only be a broken or
    // hostile template, whose parsing and evaluation (both recursive) must not run out of stack.
    static constexpr std::size_t kMaxTokens = 2000;

    // The list ends with one End token. The parser relies on it: peek() has no bounds check, and
    // the parser does not step past End.
    std::vector<Token> tokens() {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
            // The test comes before the push, so End counts too: 1999 real tokens pass, while with
            // 2000 the End token finds the list full and the expression is refused.
            if (out.size() >= kMaxTokens)
                fail(text("выражение слишком длинное"), t.pos);
            out.push_back(t);
            if (t.type == Token::Type::End)
                break;
        }
        return out;
    }

private:
    [[noreturn]] void fail(const QString& what, int pos) {
        throw ReportError(
            text("Ошибка в выражении «%1» (позиция %2): %3").arg(m_s).arg(pos + 1).arg(what));
    }

    static bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    Token next() {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        t.pos = int(m_i);
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c.isDigit()) {
            qsizetype j = m_i;
            while (j < m_s.size() && m_s[j].isDigit())
                ++j;
            bool isFloat = false;
            // The dot joins the number only when a digit follows it. "1.5" is one token, but "1."
            // gives the number 1 and then a dot operator.
            if (j + 1 < m_s.size() && m_s[j] == QLatin1Char('.') && m_s[j + 1].isDigit()) {
                isFloat = true;
                ++j;
                while (j < m_s.size() && m_s[j].isDigit())
                    ++j;
            }
            // k looks ahead past the sign, and j moves only when a digit is found there. "2e3"
            // becomes the double 2000, while "2e" gives the number 2 followed by the identifier e.
            if (j < m_s.size() && (m_s[j] == QLatin1Char('e') || m_s[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < m_s.size() && (m_s[k] == QLatin1Char('+') || m_s[k] == QLatin1Char('-')))
                    ++k;
                if (k < m_s.size() && m_s[k].isDigit()) {
                    isFloat = true;
                    j = k;
                    while (j < m_s.size() && m_s[j].isDigit())
                        ++j;
                }
            }
            const QString digits = m_s.mid(m_i, j - m_i);
            t.type = Token::Type::Number;
            bool ok = false;
            if (!isFloat) {
                const qint64 v = digits.toLongLong(&ok);
                if (ok)
                    t.value = v;
            }
            // Fractions and exponents come straight here, and so do whole numbers too large for 64
            // bits: 9223372036854775808 becomes a double instead of an error.
            if (!ok)
                t.value = digits.toDouble(&ok);
            if (!ok)
                fail(text("неверное число %1").arg(digits), t.pos);
            m_i = j;
            return t;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            qsizetype j = m_i + 1;
            for (;;) {
                if (j >= m_s.size())
                    fail(text("не закрыта строка"), t.pos);
                // A doubled quote stands for one quote character, so 'it''s' yields it's. The
                // other kind of quote needs no doubling.
                if (m_s[j] == c) {
                    if (j + 1 < m_s.size() && m_s[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += m_s[j++];
            }
            t.type = Token::Type::String;
            t.value = value;
            t.quote = c;
            m_i = j + 1;
            return t;
        }
        if (c == QLatin1Char('<')) {
            // <Variable> or <Dataset."Field"> reference, as report designers write them.
            if (auto ref = fieldRef())
                return *ref;
        }
        if (identStart(c)) {
            qsizetype j = m_i;
            while (j < m_s.size() && identPart(m_s[j]))
                ++j;
            // One trailing '#' belongs to the name, so Total# is a single token. A second '#'
            // would be reported as an illegal character.
            if (j < m_s.size() && m_s[j] == QLatin1Char('#'))
                ++j;
            t.type = Token::Type::Ident;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return t;
        }
        static const QStringList twoChar = {QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("<>")};
        // Two characters are tried before one, otherwise "<=" would split into "<" and "=". At the
        // last character mid() returns just that one, which is not in the list.
        const QString two = m_s.mid(m_i, 2);
        t.type = Token::Type::Op;
        if (twoChar.contains(two)) {
            t.text = two;
            m_i += 2;
            return t;
        }
        if (QStringLiteral("+-*/(),.<>=").contains(c)) {
            t.text = c;
            ++m_i;
            return t;
        }
        fail(text("недопустимый символ «%1»").arg(c), t.pos);
    }

    // On nullopt m_i is unchanged, and next() goes on to read '<' as an operator. The name has to
    // start right after the bracket, so "a < b" and "a<5" stay comparisons.
    std::optional<Token> fieldRef() {
        // Accept only <Name> or <Name."Field"> / <Name.Field>; otherwise '<' is an operator.
        qsizetype j = m_i + 1;
        if (j >= m_s.size() || !identStart(m_s[j]))
            return std::nullopt;
        qsizetype k = j;
        // Spaces are accepted inside this name, unlike in a bare identifier: <Report Date> becomes
        // one Ident with the text "Report Date".
        while (k < m_s.size() && (identPart(m_s[k]) || m_s[k] == QLatin1Char(' ')))
            ++k;
        if (k < m_s.size() && m_s[k] == QLatin1Char('#'))
            ++k;
        Token t;
        t.pos = int(m_i);
        QString first = m_s.mid(j, k - j).trimmed();
        if (k < m_s.size() && m_s[k] == QLatin1Char('>')) {
            t.type = Token::Type::Ident;
            t.text = first;
            m_i = k + 1;
            return t;
        }
        if (k >= m_s.size() || m_s[k] != QLatin1Char('.'))
            return std::nullopt;
        ++k;
        QString field;
        if (k < m_s.size() && m_s[k] == QLatin1Char('"')) {
            // A quoted field name is taken as it stands up to the next double quote, so it may
            // hold spaces, dots or '>'. There is no doubling of quotes here.
            const qsizetype end = m_s.indexOf(QLatin1Char('"'), k + 1);
            if (end < 0)
                return std::nullopt;
            field = m_s.mid(k + 1, end - k - 1);
            k = end + 1;
        } else {
            const qsizetype start = k;
            while (k < m_s.size() && identPart(m_s[k]))
                ++k;
            field = m_s.mid(start, k - start);
        }
        if (field.isEmpty() || k >= m_s.size() || m_s[k] != QLatin1Char('>'))
            return std::nullopt;
        t.type = Token::Type::FieldRef;
        t.text = first;
        t.value = field;
        m_i = k + 1;
        return t;
    }

    // A reference, not a copy: the string has to outlive the lexer.
    const QString& m_s;
    qsizetype m_i = 0;
};

// ---------------------------------------------------------------- parser

using NodePtr = std::unique_ptr<ExprNode>;

// Recursive descent with one method per precedence level, each calling the next tighter one. From
// loosest to tightest: or/xor, and, not, comparisons, + and -, * / div mod, signs, primaries.
class Parser {
public:
    Parser(const QString& text, std::vector<Token> tokens)
        : m_text(text), m_tokens(std::move(tokens)) {}

    NodePtr parseAll() {
        NodePtr n = parseOr();
        // parseOr stops at the first token it cannot use, so leftovers have to be refused here: "1
        // 2" would otherwise parse as 1.
        if (peek().type != Token::Type::End)
            fail(text("лишний текст «%1»").arg(describe(peek())));
        return n;
    }

private:
    // Brackets, calls, signs and NOT nest the parser's calls, and the evaluator's with them; no
    // real formula nests this deep, and a sanitizer's larger frames still fit the stack.
    static constexpr int kMaxNesting = 100;

    // One level deeper for as long as it lives.
    class Nested {
    public:
        explicit Nested(Parser& p) : m_p(p) {
            // When this throws, the destructor does not run and m_depth stays raised. That has no
            // effect, as the exception ends the whole parse.
            if (++m_p.m_depth > kMaxNesting)
                m_p.fail(text("выражение вложено глубже %1 уровней").arg(kMaxNesting));
        }
        // Lowering the depth on exit makes the limit count nesting, not length: f((1), (2))
        // reaches the same depth as f((1)).
        ~Nested() { --m_p.m_depth; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& m_p;
    };

    const Token& peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }

    static QString describe(const Token& t) {
        if (t.type == Token::Type::String || t.type == Token::Type::Number)
            return t.value.toString();
        return t.text;
    }

    // The position reported is that of the current token, so call this before stepping past the
    // offending one.
    [[noreturn]] void fail(const QString& what) const {
        throw ReportError(text("Ошибка в выражении «%1» (позиция %2): %3")
                              .arg(m_text)
                              .arg(peek().pos + 1)
                              .arg(what));
    }

    bool isOp(const char* op) const {
        return peek().type == Token::Type::Op && peek().text == QLatin1String(op);
    }
    // Word operators arrive as plain Ident tokens and are recognised here in any letter case,
    // which is why callers lower-case the text before storing it in a node.
    bool isWord(const char* word) const {
        return peek().type == Token::Type::Ident &&
               peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    void expectOp(const char* op) {
        if (!isOp(op))
            fail(peek().type == Token::Type::End
                     ? text("ожидается «%1»").arg(QLatin1String(op))
                     : text("ожидается «%1» вместо «%2»").arg(QLatin1String(op), describe(peek())));
        ++m_pos;
    }

    static NodePtr binary(const QString& op, NodePtr a, NodePtr b) {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Kind::Binary;
        n->name = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }
    static NodePtr unary(const QString& op, NodePtr a) {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Kind::Unary;
        n->name = op;
        n->args.push_back(std::move(a));
        return n;
    }

    // Brackets and call arguments re-enter the grammar here, so this is where their depth is
    // counted. The outermost call takes one level itself, leaving room for 99 nested brackets.
    NodePtr parseOr() {
        const Nested nested(*this);
        NodePtr left = parseAnd();
        while (isWord("or") || isWord("xor")) {
            const QString op = take().text.toLower();
            // The tree so far becomes the left operand, which makes operators of one level group
            // from the left: a - b - c is (a - b) - c in the loops below.
            left = binary(op, std::move(left), parseAnd());
        }
        return left;
    }
    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (isWord("and")) {
            ++m_pos;
            left = binary(QStringLiteral("and"), std::move(left), parseNot());
        }
        return left;
    }
    // NOT binds looser than a comparison, so "not a = b" means not (a = b). The operand is
    // parseNot again, which allows "not not a".
    NodePtr parseNot() {
        if (isWord("not")) {
            ++m_pos;
            const Nested nested(*this);
            return unary(QStringLiteral("not"), parseNot());
        }
        return parseComparison();
    }
    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = take().text;
            left = binary(op, std::move(left), parseAdditive());
        }
        return left;
    }
    NodePtr parseAdditive() {
        NodePtr left = parseMultiplicative();
        while (isOp("+") || isOp("-")) {
            const QString op = take().text;
            left = binary(op, std::move(left), parseMultiplicative());
        }
        return left;
    }
    NodePtr parseMultiplicative() {
        NodePtr left = parseUnary();
        while (isOp("*") || isOp("/") || isWord("div") || isWord("mod")) {
            const QString op = take().text.toLower();
            left = binary(op, std::move(left), parseUnary());
        }
        return left;
    }
    // A sign binds tighter than multiplication: "-a * b" is (-a) * b. Since parseMultiplicative
    // asks for its right operand here, "2 * -3" needs no brackets.
    NodePtr parseUnary() {
        if (isOp("-") || isOp("+")) {
            const QString op = take().text;
            const Nested nested(*this);
            return unary(op, parseUnary());
        }
        return parsePrimary();
    }
    NodePtr parsePrimary() {
        const Token t = peek();
        auto n = std::make_unique<ExprNode>();
        switch (t.type) {
        case Token::Type::Number:
        case Token::Type::String:
            ++m_pos;
            n->kind = ExprNode::Kind::Literal;
            n->value = t.value;
            return n;
        case Token::Type::FieldRef:
            ++m_pos;
            n->kind = ExprNode::Kind::Field;
            n->name = t.text;
            n->field = t.value.toString();
            return n;
        // Brackets leave no node of their own; the shape of the tree already records the grouping.
        case Token::Type::Op:
            if (t.text == QLatin1String("(")) {
                ++m_pos;
                NodePtr inner = parseOr();
                expectOp(")");
                return inner;
            }
            fail(text("неожиданный «%1»").arg(t.text));
        case Token::Type::End:
            fail(text("выражение не закончено"));
        case Token::Type::Ident:
            break;
        }
        ++m_pos;
        // The upper-case form serves keywords and function names. Identifiers and dataset names
        // keep the case they were written in.
        const QString upper = t.text.toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            n->kind = ExprNode::Kind::Literal;
            n->value = upper == QLatin1String("TRUE");
            return n;
        }
        if (upper == QLatin1String("NULL")) {
            n->kind = ExprNode::Kind::Literal;
            return n;
        }
        if (isOp("(")) {
            ++m_pos;
            n->kind = ExprNode::Kind::Call;
            n->name = upper;
            // An empty argument list is allowed, but a trailing comma is not: in "F(1,)" parseOr
            // meets ")" and reports it as unexpected.
            if (!isOp(")")) {
                for (;;) {
                    n->args.push_back(parseOr());
                    if (isOp(",")) {
                        ++m_pos;
                        continue;
                    }
                    break;
                }
            }
            expectOp(")");
            return n;
        }
        if (isOp(".")) {
            ++m_pos;
            const Token f = peek();
            // Both Customers.Name and Customers."Full Name" become the same kind of node as a
            // <Dataset."Field"> token.
            if (f.type == Token::Type::Ident ||
                (f.type == Token::Type::String && f.quote == QLatin1Char('"'))) {
                ++m_pos;
                n->kind = ExprNode::Kind::Field;
                n->name = t.text;
                n->field = f.type == Token::Type::Ident ? f.text : f.value.toString();
                return n;
            }
            fail(text("ожидается имя поля"));
        }
        n->kind = ExprNode::Kind::Identifier;
        n->name = t.text;
        return n;
    }

    const QString& m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::shared_ptr<const Expression> Expression::parse(const QString& text) {
    auto e = std::make_shared<Expression>();
    // Stored before parsing because the lexer and the parser keep references to this string. It
    // lives in the shared object, so it outlasts both.
    e->m_text = text;
    Lexer lexer(e->m_text);
    Parser parser(e->m_text, lexer.tokens());
    e->m_root = parser.parseAll();
    return e;
}

TextTemplate TextTemplate::parse(const QString& source, bool expressions) {
    TextTemplate t;
    if (!expressions) {
        // With expressions off the text is one literal segment, brackets included, even when it is
        // empty. A segment with a null expression is a literal.
        t.m_segments.push_back({source, nullptr});
        return t;
    }
    QString literal;
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar c = source[i];
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching bracket; brackets inside quoted strings do not count.
        int depth = 0;
        // A null quote means "outside a string". A doubled quote closes the string and reopens it
        // at once, so it needs no special case.
        QChar quote;
        qsizetype j = i;
        for (; j < source.size(); ++j) {
            const QChar d = source[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        if (j >= source.size())
            throw ReportError(text("Не закрыта скобка «[» в тексте «%1»").arg(source));
        // The literal is flushed before the expression is added, which keeps segments in source
        // order: "Sum: [x] pcs" gives "Sum: ", x, " pcs".
        if (!literal.isEmpty()) {
            t.m_segments.push_back({literal, nullptr});
            literal.clear();
        }
        // The text between the outer brackets. As an unclosed "[" is an error, a literal one has
        // to be written as the string expression ['['].
        const QString inner = source.mid(i + 1, j - i - 1);
        if (inner.trimmed().isEmpty())
            throw ReportError(text("Пустое выражение «[]» в тексте «%1»").arg(source));
        t.m_segments.push_back({QString(), Expression::parse(inner)});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_segments.push_back({literal, nullptr});
    return t;
}

bool TextTemplate::hasExpressions() const {
    for (const auto& s : m_segments)
        if (s.expression)
            return true;
    return false;
}

} // namespace brindova::report
