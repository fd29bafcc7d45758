/*
 * Holds a desk's state between command lines and the two tables that lead from a command or list
 * name to its code. Static initializers of the command files fill the tables before main() reads a
 * line; main() then looks up each name and passes the function found the Desk and its arguments.
 * Messages and questions met on the way collect in shown, and the helpers at the end parse
 * arguments and time the desks' actions.
 */
#include "Desk.h"

#include "fb/FbError.h"
#include "operations/sales/Payments.h"
#include "shell/ULog.h"

#include <QHash>
#include <QThread>

namespace {

// A local static is built on first use, so registration from another file's static initializer
// works whatever order the files are initialized in.
QHash<QString, DeskCommand>& commandTable() {
    static QHash<QString, DeskCommand> table;
    return table;
}

QHash<QString, std::function<TListController::Definition()>>& listTable() {
    static QHash<QString, std::function<TListController::Definition()>> table;
    return table;
}

} // namespace

Desk::Desk(const QString& programDir) : data(programDir) {
    data.setPrompts(this);
    // As the main window does: every command starts by connecting again after a loss, and
    // after a reconnection the lists read their rows anew and the user is told once.
    data.ReconnectOnNextAction(true);
    data.onReconnected = [this](const QString& text) {
        shown << text;
        data.Basa.rereadDatasets();
    };
}

TListController& Desk::list(const QString& name) {
    auto it = lists.find(name);
    if (it == lists.end())
        throw std::runtime_error("list not open: " + name.toStdString());
    return *it->second;
}

void Desk::ShowWarning(const QString& caption, const QString& text) {
    shown << caption + QStringLiteral(" | ") + text;
}

// Returns at once, so answerYes must be set before the command that asks; it stays in force for
// later questions.
bool Desk::AskYesNo(const QString& caption, const QString& text) {
    shown << caption + QStringLiteral(" | ") + text;
    return answerYes;
}

bool Desk::AskRetryCancel(const QString& caption, const QString& text) {
    shown << caption + QStringLiteral(" | ") + text;
    return answerYes;
}

PrintedReplay Desk::ReplayPrintedPayments() {
    PaymentUi ui;
    ui.show = [this](const QString& text) { shown << text; };
    ui.ask = [this](const QString& question) {
        shown << question;
        return receiptCameOut ? receiptCameOut(question) : answerYes;
    };
    ui.log = DeskLog;
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    return ::ReplayPrintedPayments(data.Basa, PrintedPaymentsFolder(), ui);
}

void Desk::ShowError(const QString& text) {
    shown << text;
}

// The result only gives callers a value to initialize a static with. A name registered twice keeps
// the later command.
bool RegisterDeskCommands(std::initializer_list<std::pair<const char*, DeskCommand>> commands) {
    for (const auto& [name, command] : commands)
        commandTable().insert(QString::fromUtf8(name), command);
    return true;
}

const DeskCommand* FindDeskCommand(const QString& name) {
    auto it = commandTable().constFind(name);
    return it == commandTable().constEnd() ? nullptr : &*it;
}

bool RegisterDeskLists(
    std::initializer_list<std::pair<const char*, std::function<TListController::Definition()>>>
        lists) {
    for (const auto& [name, definition] : lists)
        listTable().insert(QString::fromUtf8(name), definition);
    return true;
}

TListController::Definition DeskListDefinition(const QString& name) {
    auto it = listTable().constFind(name);
    if (it == listTable().constEnd())
        throw std::runtime_error("no list named " + name.toStdString());
    return (*it)();
}

// The index counts from 0 and the message from 1: index 2 with two arguments reports "missing
// argument 3". An empty argument counts as present.
QString DeskArg(const QStringList& args, int index) {
    if (index >= args.size())
        throw std::runtime_error("missing argument " + std::to_string(index + 1));
    return args[index];
}

void DeskLog(QChar kind, const QString& text) {
    if (kind.isNull())
        WriteLog(text);
    else
        WriteLogKind(kind, text);
}

QDateTime DeskMoment(const QString& text) {
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        throw std::runtime_error("not a moment: " + text.toStdString());
    return t;
}

// Text that is not a number also gives 0, which means no wait.
qint64 DeskAt(const QStringList& args, int index) {
    return args.size() > index ? args[index].toLongLong() : 0;
}

void DeskWaitUntil(qint64 at) {
    const qint64 wait = at - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(ulong(wait));
}

// With m_tries 3, three calls return true and the fourth false, after pausing m_againMs as well.
bool CardPresses::press() {
    if (m_presses == 0)
        DeskWaitUntil(m_at);
    else
        QThread::msleep(ulong(m_againMs));
    return m_presses++ < m_tries;
}
