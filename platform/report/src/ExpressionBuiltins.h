#pragma once

#include "report/Expression.h"

#include <span>

namespace brindova::report {

// A function an expression can call without the program's help. The table of them is the one
// list of built-in names: the evaluator looks calls up in it, the layout run checks aggregates
// against it and the designer lists it.
struct BuiltinFunction {
    enum class Kind {
        Function,    // evaluated from its argument values by `call`
        Conditional, // IIF: evaluates only the branch it takes
        Aggregate,   // a total over a data band, kept by the layout run
    };
    using Call = QVariant (*)(const QVariantList& args, ExprContext& context);

    const char* name;  // upper case
    const char* usage; // as the designer offers it (UTF-8); null for an alias it leaves out
    Kind kind;
    int minArgs;
    int maxArgs;
    Call call; // Function only
};

// The longest text an expression may build. Functions such as REPLACE multiply lengths, so a
// short formula could otherwise ask for gigabytes.
constexpr qsizetype kMaxTextLength = 1'000'000;
// Throws ReportError naming `what` (a function or an operation) when a text of `length`
// characters would be longer.
void requireTextLength(qsizetype length, const QString& what);

// In the order the designer lists them.
std::span<const BuiltinFunction> builtinFunctionTable();
// Null when `upperName` is no built-in function.
const BuiltinFunction* findBuiltinFunction(const QString& upperName);

} // namespace brindova::report
