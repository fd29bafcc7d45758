#pragma once

#include "operations/OperDB.h"
#include "operations/sales/PeriodSave.h"
#include "shell/ULogin.h"
#include "shell/UUserLog.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class FbDataset;
class SalesJournal;

// The creation and upkeep of sales in the sales journal, without its window: a new sale from the
// list or from planner cells, the header, the goods lines and periods of a sale, its deletion
// mark, its recalculation and its action log. The questions, messages and cards are the
// window's, given as callbacks; the rules, the data and the log are here.
//
// Each operation works on the journal's current sale, period or goods line, re-read from the
// database before its checks, and does nothing without one. Every change is committed at once;
// a change and the totals it alters are committed together.

// Messages of the operations, as the user reads them.
namespace SaleTexts {
inline constexpr const char* kSmenaTooOld =
    "Смена превысила 24 часа. Необходимо открыть новую смену";
inline constexpr const char* kNoTariff = "Не удалось подобрать тариф по прайсу";
inline constexpr const char* kSaleDeleted = "Продажа удалена - изменение запрещено";
inline constexpr const char* kAlreadyMarked = "Документ уже помечен на удаление";
inline constexpr const char* kUnmarkQuestion = "Отменить пометку на удаление?";
inline constexpr const char* kNoDeleteStarted = "Запрещено удалять открытые и закрытые продажи";
inline constexpr const char* kVisitOpen = "Посещение открыто - сначала остановите его";
inline constexpr const char* kHasPayment = "По продаже есть оплата";
inline constexpr const char* kDeleteQuestion = "Удалить?";
inline constexpr const char* kNoDeletePeriodStarted =
    "У вас нет права удалять период в активированной продаже";
inline constexpr const char* kNoPastPlanning =
    "У вас нет права на планирование сеансов на прошедшее время";
inline constexpr const char* kMonitorCaption = "Продажа № %1 от %2";
} // namespace SaleTexts

// Event codes of the sales in the user action log.
inline constexpr int kLogSaleCreated = 6001;
inline constexpr int kLogSaleMarked = 6002;
inline constexpr int kLogSaleUnmarked = 6003;
// Every code of the sales' category, later ones included.
inline constexpr int kLogSalesFirst = 6000;
inline constexpr int kLogSalesLast = 6999;

// The journal's current sale read again from the database, as an operation does before its
// checks: its id, or 0 when there is none or it has gone from the database (another workstation),
// the journal then refreshed to show the day as it is.
int RereadCurrentSaleOf(SalesJournal& journal, const std::function<void()>& refresh);
// A sale marked deleted is not changed, started or given periods: true, after the message,
// when the journal's current sale is marked deleted.
bool RefusedAsDeleted(SalesJournal& journal, const std::function<void(const QString&)>& message);

// A range of planner cells chosen for a new sale: the hall of the position and the span.
struct PlannerPick {
    int idZal = 0;
    QDateTime begin;
    QDateTime end;
};

// The span of planner cells firstSlot..lastSlot, counted from the display start, on the day:
// begin = day + (firstSlot + displayStart) x unit minutes, end = day + (lastSlot + 1 +
// displayStart) x unit minutes, as the wall clock reads.
PlannerPick PlannerPickOf(const QDate& day, int idZal, int firstSlot, int lastSlot,
                          int displayStart, int unitMinutes);

// What the period card is given: the sale's hall, whether its start may be changed, and the
// save its OK runs once its own checks pass (TimeTaken keeps the card open).
struct PeriodCardRequest {
    int idZal = 0;
    bool begEnabled = true;
    std::function<PeriodSaveResult()> save;
};
// The request for a period of the journal's current sale, saved by SaveJournalPeriod with the
// user's rights, as the operation of the origin stores it; givenSmena is the shift the operation
// put into a new period.
PeriodCardRequest JournalPeriodRequest(SalesJournal& journal, const TUserLaw& law, int idZal,
                                       bool begEnabled, PeriodOrigin origin,
                                       const FbValue& givenSmena = {});

class SaleOperations {
public:
    struct Ui {
        std::function<void(const QString&)> message; // a plain message box
        std::function<void(const QString&)> error;   // an error box
        std::function<bool(const QString&)> ask;     // Yes/No; true for Yes
        // The header card on QDocExp's row being inserted or edited, its hall choice disabled;
        // true for OK. It writes its fields into the row and posts nothing.
        std::function<bool()> headerCard;
        // The period card on QDocExpTimes' row being inserted or edited; true for OK (the
        // period then stored by request.save).
        std::function<bool(const PeriodCardRequest&)> periodCard;
        // The goods line card on QDocExpCnt's row being inserted or edited; true for OK.
        std::function<bool()> goodsCard;
        // The main window's check that the current shift may take new documents.
        std::function<bool()> smenaIsCorrect;
        // The user action journal, modally, for the filter.
        std::function<void(const TRegMonitorFilter&)> showMonitor;
        // The journal's refresh of the day.
        std::function<void()> refresh;
        // Shows the lower pages of the journal on "Периоды".
        std::function<void()> showPeriods;
        // A new sale waits while another workstation holds its hall for a moment (saving a
        // period or starting a visit there): the pause between two tries; null: the thread
        // sleeps.
        std::function<void(int ms)> pause;
    };

    SaleOperations(SalesJournal& journal, const TUserSession& session, Ui ui);

    // "Добавить": from the list page (pick ignored) or from planner cells (no pick: nothing).
    void AAdd(bool plannerPage, const std::optional<PlannerPick>& pick);
    void AMod();
    void ADel();
    void ACntAdd();
    void ACntMod();
    void ACntDel();
    void ATimesMod();
    void ATimesDel();
    // "Расчет": the current sale's span and totals stored, the sale read again, the journal
    // refreshed.
    void ARsh();
    void AMonitor();

    // The current shift (GEN_ID_SMENA), stamped into new sales, first periods and goods lines.
    int CurrentSmena() const;

    // Runs the card on the dataset's row being inserted or edited; true for OK. Cancel or an
    // error drops the row's change.
    static bool cardAccepted(FbDataset& ds, const std::function<bool()>& card);

private:
    OperContext& ctx();
    FbDataset& docExp();
    // Re-reads the current sale; its id, or 0 when there is none (or it went, after a refresh).
    int currentSale();
    // The current sale when it may be changed; 0 when there is none or it is marked deleted
    // (refused with its message).
    int changeableSale();
    bool saleField(const char* name, int value) const;
    void addFromList();
    void addFromPlanner(const PlannerPick& pick);
    // Runs change() and commits it with the totals it touched; on an error the transaction and
    // the dataset take it back.
    void commitChange(FbDataset& ds, const std::function<void()>& change);
    // After a card closed with Cancel (or its save failed): the row's change dropped.
    static void dropEdit(FbDataset& ds);
    // Posts the row (committed by the journal); an error drops its change.
    static void postRow(FbDataset& ds);
    // The goods line card on the row being inserted or edited; OK stores it with the totals.
    // givenSmena: the line's shift before the card (set by the operation, or as stored).
    void goodsLineCard(int idDoc, const FbValue& givenSmena);
    // Without right 28 a row whose shift is no longer the one given is not stored: true, with
    // the row's change dropped and the refusal shown.
    bool shiftRefused(FbDataset& ds, const FbValue& given);
    // The sale of the current goods line when the line may be changed; 0 otherwise.
    int changeableGoodsLineSale();
    // Writes the goods line (posts or removes it) and commits it with the sale's sums.
    void commitGoodsLine(int idDoc, void (*write)(FbDataset&));
    // The sale read again with its new span and totals, and the journal refreshed.
    void showRecalculated();

    SalesJournal& m_journal;
    const TUserSession& m_session;
    Ui m_ui;
};
