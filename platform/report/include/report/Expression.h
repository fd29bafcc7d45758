#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace brindova::report {

// One node of a parsed expression. The tree is immutable after parsing, so one parsed text can
// be evaluated for every row of a band.
struct ExprNode {
    enum class Kind { Literal, Identifier, Field, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    QVariant value; // literal value
    QString name;   // identifier, dataset (Field), operator (Unary/Binary), upper-case function
    QString field;  // field name (Field)
    std::vector<std::unique_ptr<ExprNode>> args;
};

// What an expression may reach: variables, fields, the program's functions and the engine's
// aggregates. Nothing else: no files, processes or network.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    // A variable, parameter or system value (PAGE#, TOTALPAGES#, LINE#, DATE, TIME); throws
    // ReportError for an unknown name.
    virtual QVariant identifier(const QString& name) = 0;
    virtual QVariant field(const QString& dataset, const QString& field) = 0;
    // The program's function, or nothing when no such function is registered.
    virtual std::optional<QVariant> callHost(const QString& upperName,
                                             const QVariantList& args) = 0;
    virtual QVariant aggregate(const ExprNode& call) = 0;
    virtual QDateTime now() = 0;
};

class Expression {
public:
    // Throws ReportError with the position of a syntax error.
    static std::shared_ptr<const Expression> parse(const QString& text);

    QVariant evaluate(ExprContext& context) const;
    // Evaluates one node of a parsed tree, as the engine does for an aggregate's argument.
    static QVariant evaluateNode(const ExprNode& node, ExprContext& context);
    const ExprNode& root() const { return *m_root; }
    const QString& text() const { return m_text; }

    // SUM, COUNT, AVG, MIN, MAX: totals the layout run keeps over a data band.
    static bool isAggregate(const QString& upperName);
    // The built-in functions as the designer offers them ("ROUND(<число>, <знаков>)"), then the
    // system values in upper case; taken from the evaluator's own table.
    static QStringList builtinFunctions();
    // What a text can show about the run itself: Page#, TotalPages#, Line#.
    static QStringList systemValues();
    // Calls `visit` for every node of the tree, the root first.
    template <typename F> static void walk(const ExprNode& node, F&& visit) {
        visit(node);
        for (const auto& a : node.args)
            walk(*a, visit);
    }

private:
    QString m_text;
    std::unique_ptr<ExprNode> m_root;
};

// A text with embedded [expressions].
class TextTemplate {
public:
    struct Segment {
        QString literal;
        std::shared_ptr<const Expression> expression; // null for a literal segment
    };
    // With `expressions` false the whole text is literal. Throws ReportError on an unclosed
    // bracket or a bad expression.
    static TextTemplate parse(const QString& text, bool expressions = true);
    const std::vector<Segment>& segments() const { return m_segments; }
    bool hasExpressions() const;

private:
    std::vector<Segment> m_segments;
};

} // namespace brindova::report
