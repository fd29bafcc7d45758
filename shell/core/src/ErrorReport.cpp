/*
 * Turns caught exceptions into texts for the user and the log, and runs actions so that what they
 * throw becomes a report and a false result. RunGuarded calls the action; a failure goes through
 * ErrorText to report, which writes the log and then calls the caller's show function. The start
 * hook is shared between threads under a mutex, while the nesting depth is kept per thread.
 */
#include "shell/ErrorReport.h"

#include "fb/FbError.h"
#include "shell/ULog.h"

#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace {

// The failure of an exception that is no database error: a file this machine could not write
// for want of space (its text holds the system's words for that).
FbFailure fileFailure(const std::exception& e) {
    const FbFailure f = FbError::systemFailure(QString::fromLocal8Bit(e.what()));
    return f == FbFailure::DiskFull ? f : FbFailure::Other;
}

} // namespace

QString ErrorDetails(const std::exception& e) {
    if (auto* fe = dynamic_cast<const FbError*>(&e))
        return fe->serverText();
    return QString::fromLocal8Bit(e.what());
}

// Empty for a database error whose text is just the server's own, since ErrorDetails already gives
// that text.
QString ErrorMessage(const std::exception& e) {
    if (auto* fe = dynamic_cast<const FbError*>(&e))
        return fe->text() == fe->serverText() ? QString() : fe->message();
    return FbError::failureMessage(fileFailure(e));
}

QString ErrorText(const std::exception& e) {
    if (auto* fe = dynamic_cast<const FbError*>(&e))
        return fe->text();
    const QString details = QString::fromLocal8Bit(e.what());
    const FbFailure f = fileFailure(e);
    // A full disk gives the message, the advice and the system's words on lines of their own; any
    // other failure gives the words alone.
    if (f == FbFailure::Other)
        return details;
    return FbError::failureMessage(f) + u'\n' + FbError::failureAdvice(f) + u'\n' + details;
}

QString ErrorClassName(const std::exception& e) {
    int status = 0;
    // The null buffer makes the call allocate the name with malloc, hence the free below, which
    // accepts null after a failure.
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
    // The log gets the context, the user only the text; an empty show means log only.
    if (show)
        show(text);
}

struct ActionStart {
    std::function<void()> run;
    std::thread::id thread;
};

// Set on the interface thread, read by whichever thread runs a guarded action.
std::mutex g_actionStartLock;
ActionStart g_actionStart;

ActionStart actionStart() {
    const std::lock_guard lock(g_actionStartLock);
    // Handed out as a copy, so the hook later runs without the lock held.
    return g_actionStart;
}

thread_local int t_guardedDepth = 0;

// Counts the guarded actions under way on this thread.
struct GuardedScope {
    GuardedScope() { ++t_guardedDepth; }
    ~GuardedScope() { --t_guardedDepth; }
    // A copy would lower the count a second time.
    GuardedScope(const GuardedScope&) = delete;
    GuardedScope& operator=(const GuardedScope&) = delete;
};

} // namespace

void SetGuardedActionStart(std::function<void()> start) {
    const std::lock_guard lock(g_actionStartLock);
    g_actionStart = {std::move(start), std::this_thread::get_id()};
}

bool GuardedActionRunning() {
    return t_guardedDepth > 0;
}

bool RunGuarded(const std::function<void()>& action, const QString& context,
                const ErrorShow& show) {
    // Must be read before the scope raises the depth. A guarded action inside another finds 1 here
    // and skips the hook.
    const bool outermost = t_guardedDepth == 0;
    GuardedScope scope;
    const ActionStart start = outermost ? actionStart() : ActionStart{};
    // The hook runs only on the thread that set it. The depth is already 1, so guarded actions
    // within the hook do not start it again.
    if (start.run && start.thread == std::this_thread::get_id()) {
        // The action runs whatever came of this; it tells its own failures.
        try {
            start.run();
        } catch (const std::exception& e) {
            WriteLogKind(QLatin1Char('E'), ErrorText(e));
        } catch (...) {
            WriteLogKind(QLatin1Char('E'), QString::fromUtf8(kUnknownErrorText));
        }
    }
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
