#pragma once

#include "automation/Variant.h"

#include <QList>
#include <QString>
#include <stdexcept>

namespace automation {

// A failure of a late-bound call or of creating an object: an unknown name, an argument of the
// wrong kind or number, a server that has gone, a ProgID that nothing serves.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// An object called late-bound: methods and properties are found by name at run time, names
// compare without regard to case, and arguments travel as variants. Every failure throws
// AutomationError.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;

    virtual Variant call(const QString& method, const QList<Variant>& args = {}) = 0;
    virtual Variant property(const QString& name) = 0;
    virtual void setProperty(const QString& name, const Variant& value) = 0;
};

} // namespace automation
