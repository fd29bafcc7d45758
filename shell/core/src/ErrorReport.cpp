#include "shell/ErrorReport.h"

#include "fb/FbError.h"
#include "shell/ULog.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

QString ErrorText(const std::exception& e) {
    if (auto* fe = dynamic_cast<const FbError*>(&e))
        return fe->text();
    return QString::fromLocal8Bit(e.what());
}

QString ErrorClassName(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return out;
}

QString ErrorClassText(const std::exception& e) {
    return ErrorClassName(e) + QStringLiteral(" ошибка с сообщением : ") + ErrorText(e);
}

namespace {

void report(const QString& text, const QString& context, const ErrorShow& show) {
    WriteLogKind(QLatin1Char('E'),
                 context.isEmpty() ? text : context + QStringLiteral(": ") + text);
    if (show)
        show(text);
}

} // namespace

bool RunGuarded(const std::function<void()>& action, const QString& context,
                const ErrorShow& show) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        report(ErrorText(e), context, show);
    } catch (...) {
        report(QString::fromUtf8(kUnknownErrorText), context, show);
    }
    return false;
}
