/*
 * Serves late-bound calls from two hash tables keyed by lower-cased name, which is what makes
 * lookups ignore case. Kinds are checked before a stored function runs, so handlers can use their
 * arguments without testing them again. Messages about a known entry use the name as registered;
 * those about an unknown one use the caller's spelling.
 */
#include "automation/DispatchObject.h"

#include <QStringList>

namespace automation {

namespace {
QString describeKinds(const QList<Variant>& args) {
    QStringList parts;
    for (const Variant& a : args)
        parts << Variant::kindName(a.kind());
    return parts.join(QLatin1String(", "));
}
} // namespace

void DispatchObject::addMethod(const QString& name, QList<Variant::Kind> kinds, Method fn) {
    // Registering a name again, in any case, replaces the earlier entry, so there are no
    // overloads.
    m_methods.insert(name.toLower(), MethodEntry{name, std::move(kinds), std::move(fn)});
}

void DispatchObject::addProperty(const QString& name, Getter getter, QList<Variant::Kind> putKinds,
                                 Setter setter) {
    m_props.insert(name.toLower(),
                   PropEntry{name, std::move(getter), std::move(putKinds), std::move(setter)});
}

Variant DispatchObject::call(const QString& method, const QList<Variant>& args) {
    auto it = m_methods.constFind(method.toLower());
    if (it == m_methods.constEnd())
        throw AutomationError(QStringLiteral("Unknown method %1").arg(method));
    const MethodEntry& e = *it;
    // The count is compared first, which keeps the loop inside both lists. With kinds {DoubleRef,
    // Int}, passing (double, int) stops at index 0 and reports "Type mismatch in Scale(double,
    // int)".
    bool ok = args.size() == e.kinds.size();
    for (qsizetype i = 0; ok && i < args.size(); ++i)
        ok = args[i].kind() == e.kinds[i];
    if (!ok)
        throw AutomationError(
            QStringLiteral("Type mismatch in %1(%2)").arg(e.name, describeKinds(args)));
    return e.fn(args);
}

Variant DispatchObject::property(const QString& name) {
    auto it = m_props.constFind(name.toLower());
    if (it == m_props.constEnd())
        throw AutomationError(QStringLiteral("Unknown property %1").arg(name));
    if (!it->getter)
        throw AutomationError(QStringLiteral("Property %1 cannot be read").arg(it->name));
    return it->getter();
}

void DispatchObject::setProperty(const QString& name, const Variant& value) {
    auto it = m_props.constFind(name.toLower());
    if (it == m_props.constEnd())
        throw AutomationError(QStringLiteral("Unknown property %1").arg(name));
    if (!it->setter)
        throw AutomationError(QStringLiteral("Property %1 cannot be written").arg(it->name));
    // Kinds must match exactly, with no conversion: an Int is refused where just Text is listed.
    if (!it->putKinds.contains(value.kind()))
        throw AutomationError(QStringLiteral("Type mismatch in %1 = %2")
                                  .arg(it->name, Variant::kindName(value.kind())));
    it->setter(value);
}

} // namespace automation
