#pragma once

#include "automation/AutomationObject.h"

#include <QHash>
#include <functional>

namespace automation {

// An automation object built from a table of methods and properties. Each entry states the
// argument kinds it accepts; any other kind or number of arguments, and any unknown name, is
// refused with AutomationError, the way a type library refuses a mismatched call.
class DispatchObject : public AutomationObject {
public:
    using Method = std::function<Variant(const QList<Variant>& args)>;
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant& value)>;

    Variant call(const QString& method, const QList<Variant>& args = {}) override;
    Variant property(const QString& name) override;
    void setProperty(const QString& name, const Variant& value) override;

    bool hasMethod(const QString& name) const { return m_methods.contains(name.toLower()); }
    bool hasProperty(const QString& name) const { return m_props.contains(name.toLower()); }

protected:
    // One signature per method: exactly these argument kinds in this order.
    void addMethod(const QString& name, QList<Variant::Kind> kinds, Method fn);
    // A property readable when getter is set, writable with any of putKinds when setter is set.
    void addProperty(const QString& name, Getter getter, QList<Variant::Kind> putKinds = {},
                     Setter setter = {});

private:
    struct MethodEntry {
        QString name;
        QList<Variant::Kind> kinds;
        Method fn;
    };
    struct PropEntry {
        QString name;
        Getter getter;
        QList<Variant::Kind> putKinds;
        Setter setter;
    };
    QHash<QString, MethodEntry> m_methods; // by lower-cased name
    QHash<QString, PropEntry> m_props;
};

} // namespace automation
