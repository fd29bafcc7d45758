#pragma once

#include <QString>
#include <cstdint>
#include <variant>

namespace automation {

// One argument or result of a late-bound call. By-reference values point to the caller's own
// variable, so the callee can read and write it in place; the caller keeps it alive for the call.
class Variant {
public:
    enum class Kind { Empty, Missing, Int, Double, Text, Bool, IntRef, DoubleRef };

    Variant() = default; // Empty: no value (a method without a result)
    Variant(int32_t v) : m_v(v) {}
    Variant(double v) : m_v(v) {}
    Variant(const QString& v) : m_v(v) {}
    Variant(const char* v) : m_v(QString::fromUtf8(v)) {}
    Variant(bool v) : m_v(v) {}

    // An omitted optional argument.
    static Variant missing() {
        Variant v;
        v.m_v = MissingTag{};
        return v;
    }
    static Variant byRef(int32_t* p) {
        Variant v;
        v.m_v = p;
        return v;
    }
    static Variant byRef(double* p) {
        Variant v;
        v.m_v = p;
        return v;
    }

    Kind kind() const { return Kind(m_v.index()); }
    bool isByRef() const { return kind() == Kind::IntRef || kind() == Kind::DoubleRef; }

    // Lenient reads: a by-reference value reads its target; a Boolean True reads as -1 (as
    // automation Booleans do); doubles round to the nearest integer; text parses or gives 0.
    int32_t toInt() const;
    double toDouble() const;
    QString toText() const;
    bool toBool() const;

    int32_t* intRef() const { return kind() == Kind::IntRef ? std::get<int32_t*>(m_v) : nullptr; }
    double* doubleRef() const {
        return kind() == Kind::DoubleRef ? std::get<double*>(m_v) : nullptr;
    }

    // "int:5", "double&:1.5", "text:abc", "bool:true", "missing", "empty": the kind and the value
    // at this moment, as call records and failure messages show it.
    QString describe() const;
    static QString kindName(Kind kind);

private:
    struct MissingTag {};
    std::variant<std::monostate, MissingTag, int32_t, double, QString, bool, int32_t*, double*> m_v;
};

} // namespace automation
