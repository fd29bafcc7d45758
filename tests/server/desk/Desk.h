#pragma once

#include "shell/TListController.h"
#include "shell/UData.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

struct PrintedReplay;

// One workstation of the server tests: the program's data module and lists in a process of
// their own, driven line by line. The boxes the program would show are recorded instead.
class Desk : public TFrmDataPrompts {
public:
    explicit Desk(const QString& programDir);

    TFrmData data;
    // What the next Yes/No question is answered.
    bool answerYes = false;
    // How the cashier answers whether a receipt that the program's end interrupted came out,
    // when the journal of printed payments is written; null: as answerYes says.
    std::function<bool(const QString& question)> receiptCameOut;
    // Writes the printed payments the workstation's journal keeps, as the program does once the
    // user is in: its messages and questions go to shown, the questions answered as
    // receiptCameOut says.
    PrintedReplay ReplayPrintedPayments();
    // Every box shown since the last "shown" command, one entry each.
    QStringList shown;
    // The lists opened by name.
    std::map<QString, std::unique_ptr<TListController>> lists;
    // The list opened under the name; a failure when it is not open.
    TListController& list(const QString& name);
    // The card of the next list add, change or copy: fields set before OK.
    std::vector<std::pair<QString, QString>> cardFields;
    int cardsToAccept = 0;

    void ShowWarning(const QString& caption, const QString& text) override;
    bool AskYesNo(const QString& caption, const QString& text) override;
    void ShowError(const QString& text) override;
    bool AskRetryCancel(const QString& caption, const QString& text) override;
};

// A command of the desk: given the desk and the arguments of its line (the text after the
// command's name, split at '|'), returns the reply text. Anything it throws is the error the
// user would see in a box, and the reply says so.
using DeskCommand = std::function<QString(Desk& desk, const QStringList& args)>;

// Adds commands to the desk's table (from a static initializer of a commands file).
bool RegisterDeskCommands(std::initializer_list<std::pair<const char*, DeskCommand>> commands);
const DeskCommand* FindDeskCommand(const QString& name);

// Definitions of the lists a desk can open by name ("list users").
bool RegisterDeskLists(
    std::initializer_list<std::pair<const char*, std::function<TListController::Definition()>>>
        lists);
TListController::Definition DeskListDefinition(const QString& name);

// The program's log, as the payments and the register write to it: kind 'E' or 'I', or a null
// QChar for a plain line.
void DeskLog(QChar kind, const QString& text);

// The argument at index, or an error naming the command's usage.
QString DeskArg(const QStringList& args, int index);
// An argument that is a moment (ISO 8601, as 2033-01-01T10:00), or an error naming the text.
QDateTime DeskMoment(const QString& text);
// The optional argument at index that names a moment as milliseconds since the epoch (when two
// desks are to act at once); 0 without it.
qint64 DeskAt(const QStringList& args, int index);
// Waits until such a moment (0 or past: at once).
void DeskWaitUntil(qint64 at);

// A card the cashier presses OK on again while it stays open: the first time at the moment the
// test gives, again after a pause (the cashier reads the message first), up to `tries` times.
class CardPresses {
public:
    CardPresses(qint64 at, int againMs, int tries = 3)
        : m_at(at), m_againMs(againMs), m_tries(tries) {}
    // True while the cashier presses OK once more.
    bool press();

private:
    qint64 m_at;
    int m_againMs;
    int m_tries;
    int m_presses = 0;
};
