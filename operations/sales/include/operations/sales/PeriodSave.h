#pragma once

#include "operations/OperDB.h"
#include "shell/UTQUserLaw.h"

#include <QDateTime>
#include <functional>

class FbDataset;
class SalesJournal;

// The one way a period of a sale is stored, whichever path stores it (a new sale, a changed
// period, an extension, a service period), so that two workstations never book one hall for the
// same time: the free-time test alone cannot see a period that another workstation is storing
// at the same moment.

// Which operation stores the period; it says what the operation itself sets and the user may
// change only with a right.
enum class PeriodOrigin {
    NewSale,   // the first period of a sale made from planner cells: kind 1, start chosen
    Change,    // a stored period changed in its card
    Extension, // "Продлить": kind 2 from the sale's planned end, no shift
    Service,   // "Сервис": kind 3 from the sale's planned end, no shift
};

// The period to be stored: the hall it books, its sale, its line (0 for one not stored yet), its
// span, and the values the rights guard.
struct PeriodBooking {
    int idZal = 0;
    int idDoc = 0;
    int idStr = 0;
    QDateTime begin;
    QDateTime end;
    PeriodOrigin origin = PeriodOrigin::NewSale;
    int vid = VidMain;  // VID
    Decimal zena{0, 2}; // ZENA_PRICE
    int idPriceZag = 0; // the price list and tariff line chosen
    int idPriceCnt = 0;
    FbValue idSmena;    // ID_SMENA as it is to be stored
    FbValue givenSmena; // the shift the operation gave a new period
};

// Saved, or why nothing was stored: the span is taken, or a refusal of the rules below.
enum class PeriodSaveResult {
    Saved,
    TimeTaken,
    NoPlannedEnd, // an extension or service period of a sale without a planned end
    PastStart,    // right 33
    KindChanged,  // right 35
    PriceChanged, // right 30
    ShiftChanged, // right 28
};

// An extension or a service period starts at the sale's planned end: a sale without one (made on
// the list page, or whose periods were deleted) has nothing to extend.
inline constexpr const char* kNoPlannedEnd =
    "Продажа без запланированного времени не может быть продлена. Сначала забронируйте период";

// How long a save waits while another workstation is storing a period of the same hall (its
// save takes a few milliseconds).
struct PeriodSaveRetry {
    int attempts = 20; // tries to take the hall
    int pauseMs = 50;  // between two tries
    // Waits between two tries; null: the thread sleeps pauseMs.
    std::function<void(int ms)> pause;
};

// "Время занято": the span is taken, or the hall stayed held by another workstation's save.
inline constexpr const char* kTimeTaken = "Время занято";

// Stores a period in one go of the connection's transaction: the hall's row is locked
// ("select ID_ZAL from SPR_ZAL where ID_ZAL = :id with lock"), the span is tested free again
// (now that no other save of the hall can run), write() stores the period and whatever the path
// changes with it, without committing, the sale's span and totals are recomputed, and everything
// is committed. A hall held by another save is tried again as the retry says.
//
// Before the span is tested, the save refuses, with nothing written, what the user's rights do
// not allow, whichever window or path asked for it, against the sale and period as stored now:
// - NoPlannedEnd: an extension or service period of a sale that has no planned end;
// - without right 33, PastStart: a start the user chose (a new sale's, a changed one, an
//   extension's or service period's not at the sale's planned end) that lies before now, or a
//   stored start before now that is moved;
// - without right 35, KindChanged: a kind other than the operation's (or the stored one);
// - without right 30, PriceChanged: a price other than the stored one or the chosen tariff
//   line's (0 with no line);
// - without right 28, ShiftChanged: a shift other than the stored one or the one the operation
//   gave the new period.
//
// TimeTaken, with nothing written and the hall let go, when the span is not free or the hall
// stayed held. Errors of write() or of the database take back everything of the save and are
// thrown. A sale without a hall (0, or a hall since removed) has no row to lock: its period is
// tested and stored all the same.
PeriodSaveResult SavePeriodGuarded(OperContext& ctx, const TUserLaw& law,
                                   const PeriodBooking& booking, const std::function<void()>& write,
                                   const PeriodSaveRetry& retry = {});

// Takes the hall's row for the connection's transaction, as every write that books or opens the
// hall does ("select ID_ZAL from SPR_ZAL where ID_ZAL = :id with lock"), trying again as the
// retry says while another workstation holds it. False when it stayed held. A hall without a row
// takes nothing and succeeds.
bool LockHallRow(OperContext& ctx, int idZal, const PeriodSaveRetry& retry = {});

// The journal's current period row (QDocExpTimes, being inserted or edited) stored through
// SavePeriodGuarded in the hall given, by the operation of the origin, with the user's rights:
// the row is posted and sent without the commit of its own that the journal makes after a post,
// so that it is committed with the rest of the save; also() then runs in the same go (session
// control moves the sale's planned end there). A refusal leaves the row being inserted or
// edited, as it was. When the save fails the row's change is taken back from the dataset (a new
// row is gone) and the error is thrown; on a lock conflict (another workstation holds a row the
// save writes) the row is then entered again as it was typed, for its card to stay open. givenSmena
// is the shift the operation put into a new row.
PeriodSaveResult SaveJournalPeriod(SalesJournal& journal, OperContext& ctx, const TUserLaw& law,
                                   int idZal, PeriodOrigin origin, const FbValue& givenSmena = {},
                                   const std::function<void()>& also = {},
                                   const PeriodSaveRetry& retry = {});

// Posts the dataset's row and sends it without the commit that the dataset's own after-post
// hook would make: the caller commits it together with what belongs to the same change.
void PostWithoutCommit(FbDataset& dataset);
// Deletes the dataset's current row and sends the delete, likewise without committing.
void RemoveWithoutCommit(FbDataset& dataset);
