#pragma once

#include <QString>

#include <stdexcept>

namespace brindova::report {

// Every failure of the engine (bad template, bad expression, failed query) with a message that
// can be shown to the user as it stands.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace brindova::report
