#include "report/Expression.h"

#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>

namespace brindova::report {

namespace {

// ---------------------------------------------------------------- tokens

struct Token {
    enum class Type { End, Number, String, Ident, Op, FieldRef };
    Type type = Type::End;
    QString text;
    QVariant value;
    QChar quote;
    int pos = 0;
};

class Lexer {
public:
    explicit Lexer(const QString& s) : m_s(s) {}

    // An expression of a template is a short formula; a longer one can only be a broken or
    // hostile template, whose parsing and evaluation (both recursive) must not run out of stack.
    static constexpr std::size_t kMaxTokens = 2000;

    std::vector<Token> tokens() {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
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
            if (j + 1 < m_s.size() && m_s[j] == QLatin1Char('.') && m_s[j + 1].isDigit()) {
                isFloat = true;
                ++j;
                while (j < m_s.size() && m_s[j].isDigit())
                    ++j;
            }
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
            if (j < m_s.size() && m_s[j] == QLatin1Char('#'))
                ++j;
            t.type = Token::Type::Ident;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return t;
        }
        static const QStringList twoChar = {QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("<>")};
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

    std::optional<Token> fieldRef() {
        // Accept only <Name> or <Name."Field"> / <Name.Field>; otherwise '<' is an operator.
        qsizetype j = m_i + 1;
        if (j >= m_s.size() || !identStart(m_s[j]))
            return std::nullopt;
        qsizetype k = j;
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

    const QString& m_s;
    qsizetype m_i = 0;
};

// ---------------------------------------------------------------- parser

using NodePtr = std::unique_ptr<ExprNode>;

class Parser {
public:
    Parser(const QString& text, std::vector<Token> tokens)
        : m_text(text), m_tokens(std::move(tokens)) {}

    NodePtr parseAll() {
        NodePtr n = parseOr();
        if (peek().type != Token::Type::End)
            fail(text("лишний текст «%1»").arg(describe(peek())));
        return n;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }

    static QString describe(const Token& t) {
        if (t.type == Token::Type::String || t.type == Token::Type::Number)
            return t.value.toString();
        return t.text;
    }

    [[noreturn]] void fail(const QString& what) const {
        throw ReportError(text("Ошибка в выражении «%1» (позиция %2): %3")
                              .arg(m_text)
                              .arg(peek().pos + 1)
                              .arg(what));
    }

    bool isOp(const char* op) const {
        return peek().type == Token::Type::Op && peek().text == QLatin1String(op);
    }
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

    NodePtr parseOr() {
        NodePtr left = parseAnd();
        while (isWord("or") || isWord("xor")) {
            const QString op = take().text.toLower();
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
    NodePtr parseNot() {
        if (isWord("not")) {
            ++m_pos;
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
    NodePtr parseUnary() {
        if (isOp("-") || isOp("+")) {
            const QString op = take().text;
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
};

// ---------------------------------------------------------------- evaluation

[[noreturn]] void evalFail(const QString& what) {
    throw ReportError(what);
}

bool isTextual(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}
bool isDateLike(const QVariant& v) {
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
           v.typeId() == QMetaType::QTime;
}

QVariant numberResult(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return qint64(d);
    return d;
}

int compare(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isDateLike(a) || isDateLike(b)) {
        const QDateTime x = values::toDateTime(a), y = values::toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (values::isNumber(a) && values::isNumber(b)) {
        if (values::isInteger(a) && values::isInteger(b)) {
            const qint64 x = values::toInt64(a), y = values::toInt64(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = values::toDouble(a), y = values::toDouble(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    return QString::compare(values::toText(a), values::toText(b));
}

bool isArithmeticInteger(const QVariant& a, const QVariant& b) {
    return values::isInteger(a) && values::isInteger(b);
}

QVariant add(const QVariant& a, const QVariant& b) {
    if (a.isNull() && b.isNull())
        return {};
    if (isTextual(a) || isTextual(b))
        return values::toText(a) + values::toText(b);
    if (isDateLike(a) && !isDateLike(b)) {
        const QDateTime d = values::toDateTime(a);
        const QDateTime r = d.addMSecs(qint64(std::llround(values::toDouble(b) * 86400000.0)));
        return a.typeId() == QMetaType::QDate ? QVariant(r.date()) : QVariant(r);
    }
    const QVariant x = a.isNull() ? QVariant(qint64(0)) : a;
    const QVariant y = b.isNull() ? QVariant(qint64(0)) : b;
    if (isArithmeticInteger(x, y)) {
        qint64 r;
        if (!__builtin_add_overflow(values::toInt64(x), values::toInt64(y), &r))
            return r;
    }
    return numberResult(values::toDouble(x) + values::toDouble(y));
}

QVariant subtract(const QVariant& a, const QVariant& b) {
    if (a.isNull() && b.isNull())
        return {};
    if (isDateLike(a) && isDateLike(b))
        return numberResult(double(values::toDateTime(b).msecsTo(values::toDateTime(a))) /
                            86400000.0);
    if (isDateLike(a))
        return add(a, -values::toDouble(b));
    const QVariant x = a.isNull() ? QVariant(qint64(0)) : a;
    const QVariant y = b.isNull() ? QVariant(qint64(0)) : b;
    if (isArithmeticInteger(x, y)) {
        qint64 r;
        if (!__builtin_sub_overflow(values::toInt64(x), values::toInt64(y), &r))
            return r;
    }
    return numberResult(values::toDouble(x) - values::toDouble(y));
}

QVariant binaryOp(const QString& op, const QVariant& a, const QVariant& b) {
    if (op == QLatin1String("+"))
        return add(a, b);
    if (op == QLatin1String("-"))
        return subtract(a, b);
    if (op == QLatin1String("*")) {
        if (a.isNull() || b.isNull())
            return {};
        if (isArithmeticInteger(a, b)) {
            qint64 r;
            if (!__builtin_mul_overflow(values::toInt64(a), values::toInt64(b), &r))
                return r;
        }
        return numberResult(values::toDouble(a) * values::toDouble(b));
    }
    if (op == QLatin1String("/")) {
        if (a.isNull() || b.isNull())
            return {};
        const double d = values::toDouble(b);
        if (d == 0)
            evalFail(text("Деление на ноль"));
        return values::toDouble(a) / d;
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        if (a.isNull() || b.isNull())
            return {};
        const qint64 x = values::toInt64(a), y = values::toInt64(b);
        if (y == 0)
            evalFail(text("Деление на ноль"));
        if (y == -1)
            return op == QLatin1String("div")
                       ? (x == std::numeric_limits<qint64>::min() ? QVariant(-double(x))
                                                                  : QVariant(-x))
                       : QVariant(qint64(0));
        return op == QLatin1String("div") ? x / y : x % y;
    }
    if (op == QLatin1String("="))
        return compare(a, b) == 0;
    if (op == QLatin1String("<>"))
        return compare(a, b) != 0;
    if (op == QLatin1String("<"))
        return compare(a, b) < 0;
    if (op == QLatin1String(">"))
        return compare(a, b) > 0;
    if (op == QLatin1String("<="))
        return compare(a, b) <= 0;
    if (op == QLatin1String(">="))
        return compare(a, b) >= 0;
    if (op == QLatin1String("xor"))
        return values::toBool(a) != values::toBool(b);
    evalFail(text("Неизвестная операция %1").arg(op));
}

// ---------------------------------------------------------------- built-in functions

struct Builtin {
    int minArgs;
    int maxArgs;
    std::function<QVariant(const QVariantList&, ExprContext&)> fn;
};

QString str(const QVariant& v) {
    return values::toText(v);
}

double roundHalfAway(double v, int digits) {
    const double scale = std::pow(10.0, digits);
    // The small nudge keeps 2.675 (stored as 2.67499999...) rounding as written.
    const double scaled = v * scale;
    const double r = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
    return r / scale;
}

QDate dateArg(const QVariant& v) {
    const QDateTime d = values::toDateTime(v);
    if (!d.isValid())
        evalFail(text("Значение «%1» не является датой").arg(str(v)));
    return d.date();
}

const QHash<QString, Builtin>& builtins() {
    static const QHash<QString, Builtin> table = [] {
        QHash<QString, Builtin> t;
        auto text1 = [](std::function<QString(const QString&)> f) {
            return Builtin{
                1, 1, [f](const QVariantList& a, ExprContext&) { return QVariant(f(str(a[0]))); }};
        };
        t.insert(QStringLiteral("UPPERCASE"), text1([](const QString& s) { return s.toUpper(); }));
        t.insert(QStringLiteral("LOWERCASE"), text1([](const QString& s) { return s.toLower(); }));
        t.insert(QStringLiteral("TRIM"), text1([](const QString& s) { return s.trimmed(); }));
        t.insert(QStringLiteral("STR"), text1([](const QString& s) { return s; }));
        t.insert(QStringLiteral("LENGTH"), {1, 1, [](const QVariantList& a, ExprContext&) {
                                                return QVariant(qint64(str(a[0]).size()));
                                            }});
        t.insert(QStringLiteral("COPY"),
                 {3, 3, [](const QVariantList& a, ExprContext&) {
                      const QString s = str(a[0]);
                      const qint64 from = std::max<qint64>(1, values::toInt64(a[1]));
                      const qint64 count = std::max<qint64>(0, values::toInt64(a[2]));
                      if (from > s.size())
                          return QVariant(QString());
                      return QVariant(s.mid(from - 1, count));
                  }});
        t.insert(QStringLiteral("POS"),
                 {2, 2, [](const QVariantList& a, ExprContext&) {
                      return QVariant(qint64(str(a[1]).indexOf(str(a[0])) + 1));
                  }});
        t.insert(QStringLiteral("REPLACE"),
                 {3, 3, [](const QVariantList& a, ExprContext&) {
                      const QString from = str(a[1]);
                      if (from.isEmpty())
                          return QVariant(str(a[0]));
                      return QVariant(str(a[0]).replace(from, str(a[2])));
                  }});
        t.insert(QStringLiteral("ROUND"),
                 {1, 2, [](const QVariantList& a, ExprContext&) {
                      if (a[0].isNull())
                          return QVariant();
                      const int digits = a.size() > 1 ? int(values::toInt64(a[1])) : 0;
                      if (digits < 0 || digits > 10)
                          evalFail(text("ROUND: неверное число знаков %1").arg(digits));
                      return numberResult(roundHalfAway(values::toDouble(a[0]), digits));
                  }});
        t.insert(QStringLiteral("TRUNC"),
                 {1, 1, [](const QVariantList& a, ExprContext&) {
                      if (a[0].isNull())
                          return QVariant();
                      return numberResult(std::trunc(values::toDouble(a[0])));
                  }});
        t.insert(QStringLiteral("INT"), t.value(QStringLiteral("TRUNC")));
        t.insert(QStringLiteral("FRAC"), {1, 1, [](const QVariantList& a, ExprContext&) {
                                              const double v = values::toDouble(a[0]);
                                              return QVariant(v - std::trunc(v));
                                          }});
        t.insert(QStringLiteral("ABS"),
                 {1, 1, [](const QVariantList& a, ExprContext&) {
                      if (values::isInteger(a[0]) &&
                          values::toInt64(a[0]) != std::numeric_limits<qint64>::min())
                          return QVariant(std::abs(values::toInt64(a[0])));
                      return QVariant(std::fabs(values::toDouble(a[0])));
                  }});
        t.insert(QStringLiteral("FORMATFLOAT"),
                 {2, 2, [](const QVariantList& a, ExprContext&) {
                      if (a[1].isNull())
                          return QVariant(QString());
                      return QVariant(values::formatNumber(str(a[0]), values::toDouble(a[1])));
                  }});
        t.insert(QStringLiteral("FORMATDATETIME"),
                 {2, 2, [](const QVariantList& a, ExprContext&) {
                      if (a[1].isNull())
                          return QVariant(QString());
                      return QVariant(values::formatDateTime(str(a[0]), values::toDateTime(a[1])));
                  }});
        t.insert(QStringLiteral("DATETOSTR"),
                 {1, 1, [](const QVariantList& a, ExprContext&) {
                      if (a[0].isNull())
                          return QVariant(QString());
                      return QVariant(values::formatDateTime(QStringLiteral("dd.mm.yyyy"),
                                                             values::toDateTime(a[0])));
                  }});
        t.insert(QStringLiteral("TIMETOSTR"),
                 {1, 1, [](const QVariantList& a, ExprContext&) {
                      if (a[0].isNull())
                          return QVariant(QString());
                      return QVariant(values::formatDateTime(QStringLiteral("hh:nn:ss"),
                                                             values::toDateTime(a[0])));
                  }});
        t.insert(QStringLiteral("DATETIMETOSTR"),
                 {1, 1, [](const QVariantList& a, ExprContext&) {
                      if (a[0].isNull())
                          return QVariant(QString());
                      return QVariant(values::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"),
                                                             values::toDateTime(a[0])));
                  }});
        t.insert(QStringLiteral("DATE"), {0, 0, [](const QVariantList&, ExprContext& c) {
                                              return QVariant(c.now().date());
                                          }});
        t.insert(QStringLiteral("TIME"), {0, 0, [](const QVariantList&, ExprContext& c) {
                                              return QVariant(c.now().time());
                                          }});
        t.insert(QStringLiteral("NOW"),
                 {0, 0, [](const QVariantList&, ExprContext& c) { return QVariant(c.now()); }});
        t.insert(QStringLiteral("YEAROF"), {1, 1, [](const QVariantList& a, ExprContext&) {
                                                return QVariant(qint64(dateArg(a[0]).year()));
                                            }});
        t.insert(QStringLiteral("MONTHOF"), {1, 1, [](const QVariantList& a, ExprContext&) {
                                                 return QVariant(qint64(dateArg(a[0]).month()));
                                             }});
        t.insert(QStringLiteral("DAYOF"), {1, 1, [](const QVariantList& a, ExprContext&) {
                                               return QVariant(qint64(dateArg(a[0]).day()));
                                           }});
        t.insert(QStringLiteral("INCDAY"),
                 {2, 2, [](const QVariantList& a, ExprContext&) {
                      return QVariant(dateArg(a[0]).addDays(values::toInt64(a[1])));
                  }});
        t.insert(QStringLiteral("INCMONTH"),
                 {2, 2, [](const QVariantList& a, ExprContext&) {
                      return QVariant(dateArg(a[0]).addMonths(int(values::toInt64(a[1]))));
                  }});
        t.insert(QStringLiteral("ENCODEDATE"), {3, 3, [](const QVariantList& a, ExprContext&) {
                                                    const QDate d(int(values::toInt64(a[0])),
                                                                  int(values::toInt64(a[1])),
                                                                  int(values::toInt64(a[2])));
                                                    if (!d.isValid())
                                                        evalFail(text("Неверная дата"));
                                                    return QVariant(d);
                                                }});
        return t;
    }();
    return table;
}

QVariant evalNode(const ExprNode& n, ExprContext& c);

QVariant evalCall(const ExprNode& n, ExprContext& c) {
    if (n.name == QLatin1String("IIF")) {
        if (n.args.size() != 3)
            evalFail(text("IIF ожидает 3 параметра"));
        return values::toBool(evalNode(*n.args[0], c)) ? evalNode(*n.args[1], c)
                                                       : evalNode(*n.args[2], c);
    }
    if (Expression::isAggregate(n.name))
        return c.aggregate(n);
    QVariantList args;
    args.reserve(qsizetype(n.args.size()));
    for (const auto& a : n.args)
        args.push_back(evalNode(*a, c));
    if (auto host = c.callHost(n.name, args))
        return *host;
    const auto& table = builtins();
    const auto it = table.constFind(n.name);
    if (it == table.constEnd())
        evalFail(text("Неизвестная функция %1").arg(n.name));
    if (args.size() < it->minArgs || args.size() > it->maxArgs)
        evalFail(text("Функция %1: неверное число параметров (%2)").arg(n.name).arg(args.size()));
    return it->fn(args, c);
}

QVariant evalNode(const ExprNode& n, ExprContext& c) {
    switch (n.kind) {
    case ExprNode::Kind::Literal:
        return n.value;
    case ExprNode::Kind::Identifier:
        return c.identifier(n.name);
    case ExprNode::Kind::Field:
        return c.field(n.name, n.field);
    case ExprNode::Kind::Unary: {
        const QVariant v = evalNode(*n.args[0], c);
        if (n.name == QLatin1String("not"))
            return !values::toBool(v);
        if (v.isNull())
            return {};
        if (n.name == QLatin1String("+"))
            return numberResult(values::toDouble(v));
        if (values::isInteger(v) && values::toInt64(v) != std::numeric_limits<qint64>::min())
            return -values::toInt64(v);
        return -values::toDouble(v);
    }
    case ExprNode::Kind::Binary: {
        if (n.name == QLatin1String("and")) {
            return values::toBool(evalNode(*n.args[0], c)) &&
                   values::toBool(evalNode(*n.args[1], c));
        }
        if (n.name == QLatin1String("or")) {
            return values::toBool(evalNode(*n.args[0], c)) ||
                   values::toBool(evalNode(*n.args[1], c));
        }
        return binaryOp(n.name, evalNode(*n.args[0], c), evalNode(*n.args[1], c));
    }
    case ExprNode::Kind::Call:
        return evalCall(n, c);
    }
    return {};
}

} // namespace

std::shared_ptr<const Expression> Expression::parse(const QString& text) {
    auto e = std::make_shared<Expression>();
    e->m_text = text;
    Lexer lexer(e->m_text);
    Parser parser(e->m_text, lexer.tokens());
    e->m_root = parser.parseAll();
    return e;
}

QVariant Expression::evaluate(ExprContext& context) const {
    return evalNode(*m_root, context);
}

QVariant Expression::evaluateNode(const ExprNode& node, ExprContext& context) {
    return evalNode(node, context);
}

bool Expression::isAggregate(const QString& upperName) {
    return upperName == QLatin1String("SUM") || upperName == QLatin1String("COUNT") ||
           upperName == QLatin1String("AVG") || upperName == QLatin1String("MIN") ||
           upperName == QLatin1String("MAX");
}

TextTemplate TextTemplate::parse(const QString& source, bool expressions) {
    TextTemplate t;
    if (!expressions) {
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
        if (!literal.isEmpty()) {
            t.m_segments.push_back({literal, nullptr});
            literal.clear();
        }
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

// ---------------------------------------------------------------- values

namespace values {

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case QMetaType::QString: {
        bool ok = false;
        v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    default:
        return false;
    }
}

namespace {
std::optional<double> parseNumber(const QString& text) {
    QString s = text.trimmed();
    s.remove(QChar(0x00A0));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}
} // namespace

bool isNumber(const QVariant& v) {
    if (isInteger(v))
        return true;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return true;
    case QMetaType::QString:
        return parseNumber(v.toString()).has_value();
    default:
        return false;
    }
}

double toDouble(const QVariant& v) {
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        if (auto d = parseNumber(v.toString()))
            return *d;
        evalFail(text("Значение «%1» не является числом").arg(v.toString()));
    }
    if (!isNumber(v))
        evalFail(text("Значение «%1» не является числом").arg(toText(v)));
    return v.toDouble();
}

qint64 toInt64(const QVariant& v) {
    if (isInteger(v))
        return v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong()
                                                : v.toLongLong();
    const double d = std::trunc(toDouble(v));
    if (!(d >= -9.2e18 && d <= 9.2e18))
        evalFail(text("Число %1 вне допустимого диапазона").arg(d));
    return qint64(d);
}

bool toBool(const QVariant& v) {
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return toDouble(v) != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false") || s.isEmpty())
            return false;
    }
    evalFail(text("Значение «%1» не является логическим").arg(toText(v)));
}

QString toText(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d) || std::isinf(d))
            return QString::number(d);
        QString s = QString::number(d, 'g', 15);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        return v.toString();
    }
}

QDateTime toDateTime(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        for (const char* f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy",
                              "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
            if (d.isValid())
                return d;
        }
        const QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
        if (iso.isValid())
            return iso;
        break;
    }
    default:
        break;
    }
    evalFail(text("Значение «%1» не является датой").arg(toText(v)));
}

QString formatNumber(const QString& pattern, double value) {
    if (std::isnan(value) || std::isinf(value))
        return QString::number(value);
    // Sections for positive;negative;zero as in the classic FormatFloat.
    const QStringList sections = pattern.split(QLatin1Char(';'));
    QString p = sections.value(0);
    bool useNegativeSection = false;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        p = sections[1];
        useNegativeSection = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        p = sections[2];
    }
    if (p.isEmpty())
        return toText(value);
    // Literal prefix and suffix around the digit placeholders.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == QLatin1Char('0') || p[i] == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A separator just before the first placeholder belongs to the number (".##").
    if (first > 0 && (p[first - 1] == QLatin1Char('.') || p[first - 1] == QLatin1Char(',')))
        --first;
    if (first < 0)
        return p;
    const QString prefix = p.left(first);
    QString suffix = p.mid(last + 1);
    const QString body = p.mid(first, last - first + 1);
    double v = useNegativeSection ? std::fabs(value) : value;
    if (suffix.contains(QLatin1Char('%')))
        v *= 100;
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    const double rounded = roundHalfAway(v, maxFrac);
    QString digits = QString::number(std::fabs(rounded), 'f', maxFrac);
    QString ip = digits, fp;
    if (maxFrac > 0) {
        ip = digits.section(QLatin1Char('.'), 0, 0);
        fp = digits.section(QLatin1Char('.'), 1, 1);
        while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
            fp.chop(1);
    }
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping) {
        QString g;
        for (qsizetype i = 0; i < ip.size(); ++i) {
            if (i > 0 && (ip.size() - i) % 3 == 0)
                g += QLatin1Char(' ');
            g += ip[i];
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char(',') + fp;
    if (out.isEmpty())
        out = QStringLiteral("0");
    if (rounded < 0 && !useNegativeSection)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

QString formatDateTime(const QString& pattern, const QDateTime& value) {
    if (!value.isValid())
        return {};
    static const QStringList months = {
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < pattern.size()) {
        const QChar c = pattern[i].toLower();
        if (pattern[i] == QLatin1Char('"') || pattern[i] == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(pattern[i], i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype n = 0;
        if (c == QLatin1Char('y')) {
            n = run(c);
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
        } else if (c == QLatin1Char('m')) {
            n = run(c);
            out += n == 1 ? QString::number(d.month())
                          : (n == 2 ? two(d.month()) : months[d.month() - 1]);
        } else if (c == QLatin1Char('d')) {
            n = run(c);
            out += n == 1 ? QString::number(d.day()) : two(d.day());
        } else if (c == QLatin1Char('h')) {
            n = run(c);
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
        } else if (c == QLatin1Char('n')) {
            n = run(c);
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
        } else if (c == QLatin1Char('s')) {
            n = run(c);
            out += n == 1 ? QString::number(t.second()) : two(t.second());
        } else {
            out += pattern[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

} // namespace values

} // namespace brindova::report
