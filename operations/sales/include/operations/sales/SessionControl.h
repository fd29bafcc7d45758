#pragma once

#include "devices/PowerSwitch.h"
#include "operations/sales/HallPower.h"
#include "operations/sales/SaleOperations.h"
#include "operations/sales/VisitPanel.h"
#include "shell/ULogin.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class SalesJournal;

// Session control in the sales journal, without its window: a sale becomes a visit when it is
// started (the power of its hall's sub-halls and of the hall itself switched on through their
// controllers), it is extended or given a service period, stopped by hand or automatically after
// the grace time, and warned by a short power break around its planned end. The end of a visit
// and its warning switch off only what no other open visit powers (HallPower.h), and only from
// the workstation that serves the controllers. The questions, messages, cards and the journal's
// refresh are the window's, given as callbacks; the power is switched through the PowerSwitch
// given, so that tests switch a fake.

// Messages of session control, as the user reads them.
namespace SessionTexts {
inline constexpr const char* kStartOnlyPlanned = "Открыть можно только не открытый визит";
inline constexpr const char* kStartOnlyNow = "Открыть можно только визит на текущее время";
inline constexpr const char* kNoUnpaidStart = "У вас нет права активировать не оплаченный сеанс";
inline constexpr const char* kHallBusy =
    "В зале есть не закрытый сеанс. Активация продажи не возможна";
inline constexpr const char* kStartQuestion = "Открыть визит?";
inline constexpr const char* kSubHallsOnFailed = "Ошибка включения питания зависимых контроллеров";
inline constexpr const char* kHallOnFailed = "Ошибка включения питания";
inline constexpr const char* kStartFailed = "Ошибка открытия визита";
inline constexpr const char* kStopOnlyOpen = "Остановить можно только открытое посещение";
inline constexpr const char* kStopQuestion = "Закрыть визит?";
// The stop of a visit whose sale still owes names the debt.
inline constexpr const char* kStopUnpaidQuestion = "Продажа не оплачена: долг %1. Закрыть визит?";
inline constexpr const char* kSubHallsOffFailed =
    "Ошибка выключения питания зависимых контроллеров";
inline constexpr const char* kHallOffFailed = "Ошибка выключения питания";
inline constexpr const char* kStopFailed = "Ошибка закрытия визита";
inline constexpr const char* kContinueNotClosed = "Продлить можно только не закрытое посещение";
inline constexpr const char* kServiceOnlyOpen =
    "Включить сервисное время можно только для открытого посещения";
// The status line of a workstation that leaves overdue visits to the one that serves their
// halls' controllers: one visit, or several ("№ 12 («Сауна»), № 14 («Лотос»)").
inline constexpr const char* kOverdueElsewhere =
    "Просрочен визит %1: его остановит рабочее место, к которому подключен контроллер зала";
inline constexpr const char* kOverdueElsewhereMany =
    "Просрочены визиты %1: их остановят рабочие места, к которым подключены контроллеры залов";
} // namespace SessionTexts

// Event codes of session control in the user action log.
inline constexpr int kLogSessionStart = 6013;
inline constexpr int kLogSessionStop = 6014;

// An extension is one hour; a service period the hall's TIME_SERVICE minutes, this when unset.
inline constexpr int kExtensionMinutes = 60;
inline constexpr int kDefaultServiceMinutes = 30;

// The hall with its own controller's bus address and SPR_EQUIP row; both 0 when the hall has no
// equipment (a hall without a controller, which the power switch takes as success without
// hardware).
SubHallController HallController(FbConnection& conn, int idZal);
// The controllers of the hall's sub-halls, in the order the database gives them; sub-halls
// without equipment are not listed.
std::vector<SubHallController> SubHallControllers(FbConnection& conn, int idZal);
// True when a live sale of the hall is started and not stopped, as the database has it now.
bool HallHasOpenVisit(FbConnection& conn, int idZal);
// The hall's TIME_SERVICE in minutes, kDefaultServiceMinutes when it is 0 or unset.
int HallServiceMinutes(FbConnection& conn, int idZal);

enum class VisitStartResult {
    Started,
    HallBusy,   // another sale of the hall has an open visit
    Unpaid,     // the sale owes money and the user lacks right 36
    NotStarted, // started already (here or elsewhere), outside its window, or the hall held
};
// Stores the actual start of the sale's visit at the moment as one step of its hall, so that of
// two workstations starting two sales of one hall at once only one opens a visit: the hall's row
// is locked (as a period's save locks it, waiting while another workstation holds it), then, as
// the database has them now, an open visit of another sale in the hall refuses, a debt refuses
// without right 36, and the start is stored by SetVisitBegFact's rules together with what the
// start switched on (powered, recorded for the visit's end); committed, the hall let go. A
// refusal writes nothing.
VisitStartResult StoreVisitStart(OperContext& ctx, const TUserLaw& law, int idDoc,
                                 const QDateTime& moment, const VisitPower& powered,
                                 const PeriodSaveRetry& retry = {});

// The rules read MANAGE_TIME_BEFORE and MANAGE_TIME_AFTER from the journal's engine context and
// MANAGE_TIME_ALARM from the journal's settings, both filled by the journal's setSettings.
class SessionControl {
public:
    struct Ui {
        std::function<void(const QString&)> message; // a plain message box
        std::function<void(const QString&)> error;   // an error box
        std::function<bool(const QString&)> ask;     // Yes/No; true for Yes
        // The period card on QDocExpTimes' row being inserted; true for OK (the period then
        // stored by request.save).
        std::function<bool(const PeriodCardRequest&)> periodCard;
        // The journal's refresh of the day (ARefresh) and its recalculation of the current sale
        // (ARsh).
        std::function<void()> refresh;
        std::function<void()> rsh;
        // The warning's power break on the interface thread; null: the thread sleeps.
        std::function<void(int ms)> sleep;
        // Reads the shared settings into the journal (and its engine) before an action; null:
        // the journal's settings as they are.
        std::function<void()> loadSettings;
        // How long a failed start waits for another workstation writing the same sale before it
        // reads whether the sale is open; null: the thread sleeps.
        std::function<void(int ms)> pause;
        // The main window's status line; null: nothing is shown there.
        std::function<void(const QString&)> status;
    };

    SessionControl(SalesJournal& journal, const TUserSession& session, PowerSwitch& power, Ui ui);

    // "Старт": the current sale's visit opened at the moment the action began.
    void AStart();
    // "Стоп": the current sale's visit closed at the moment taken before the question.
    void AStop();
    // The automatic stop of a sale by its id, wherever the journal stands: no question and no
    // log row, the visit closed at the moment the action began. A sale that is no longer open
    // (stopped meanwhile here or on another workstation) is left alone without a word, and so
    // is one whose stop would switch a controller this workstation does not serve: only the
    // workstation that serves them can switch them off, and its own pass stops the visit. The
    // journal's current row stays where it is.
    void AStopAuto(int idDoc);
    // "Продлить": one hour more from the planned end, through the period card.
    void AContinue();
    // "Сервис": the hall's service time from the planned end, through the period card.
    void AService();

    // The last steps of a pass of the open-visits panel: the warning break for the controllers
    // of its warning list (every one off, one pause of MANAGE_TIME_ALARM seconds, every one on;
    // only when MANAGE_TIME_ALARM and MANAGE_TIME_AFTER are both above 0; results not looked
    // at), then the automatic stop of each sale of its stop list. A controller is warned only
    // from the workstation that serves it and only when no other open visit still powers its
    // hall; without one left to warn there is no pause. The overdue visits left to another
    // workstation are named in the status line, which is cleared once there are none.
    void WarnAndStop(const VisitPass& pass);

private:
    // The current sale re-read from the database; its id, or 0 when there is none.
    int currentSale();
    void loadSettings();
    // Switches off what the end of the sale's visit releases (the sub-halls first, then the
    // hall); the halls that other open visits power stay on, logged. False, with the failure's
    // message shown, at the first that fails.
    bool releasePower(int idDoc, const PowerRelease& release);
    // Switches off again what a start that did not open its visit had switched on, leaving on a
    // hall that another open visit powers; logged.
    void switchBackOff(int idDoc, const VisitPower& switchedOn);
    // The controller the warning break of the sale's planned end switches, given the address the
    // pass found for its hall: the one the visit's start switched on for the hall, when this
    // workstation serves it and no other open visit powers it; none otherwise.
    std::optional<int> warnedAddress(int idDoc, int address);
    enum class AutoStop { Done, LeftElsewhere };
    AutoStop stopAuto(int idDoc);
    // The status line naming the overdue visits another workstation is to stop.
    void showLeftElsewhere(const std::vector<int>& ids, const std::vector<VisitPanelRow>& rows);
    // Whether the sale is open once no other workstation is writing it.
    bool saleOpenSettled(int idDoc);
    // A new period of the kind from the current sale's planned end, minutes long, edited in the
    // period card and stored through the guarded save; true when stored.
    bool addPeriod(int vid, int minutes);
    // A sale without a planned end has nothing to extend: true, after the message.
    bool refusedWithoutPlannedEnd();
    void logSale(int code, int idDoc);

    SalesJournal& m_journal;
    const TUserSession& m_session;
    PowerSwitch& m_power;
    Ui m_ui;
    // The sales being stopped automatically further up the call chain: a refresh run by one
    // stop runs the pass again, which must not take the same sale once more.
    std::set<int> m_autoStopping;
    // Whether the status line names overdue visits left to another workstation.
    bool m_leftShown = false;
};
