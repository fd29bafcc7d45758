#pragma once

#include "operations/OperDB.h"

#include <QDateTime>
#include <functional>

class FbDataset;
class SalesJournal;

// The one way a period of a sale is stored, whichever path stores it (a new sale, a changed
// period, an extension, a service period), so that two workstations never book one hall for the
// same time: the free-time test alone cannot see a period that another workstation is storing
// at the same moment.

// The period to be stored: the hall it books, its sale, its line (0 for one not stored yet) and
// its span.
struct PeriodBooking {
    int idZal = 0;
    int idDoc = 0;
    int idStr = 0;
    QDateTime begin;
    QDateTime end;
};

enum class PeriodSaveResult { Saved, TimeTaken };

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
// TimeTaken, with nothing written and the hall let go, when the span is not free or the hall
// stayed held. Errors of write() or of the database take back everything of the save and are
// thrown. A sale without a hall (0, or a hall since removed) has no row to lock: its period is
// tested and stored all the same.
PeriodSaveResult SavePeriodGuarded(OperContext& ctx, const PeriodBooking& booking,
                                   const std::function<void()>& write,
                                   const PeriodSaveRetry& retry = {});

// The journal's current period row (QDocExpTimes, being inserted or edited) stored through
// SavePeriodGuarded in the hall given: the row is posted and sent without the commit of its own
// that the journal makes after a post, so that it is committed with the rest of the save; also()
// then runs in the same go (session control moves the sale's planned end there). TimeTaken leaves
// the row being inserted or edited, as it was. When the save fails the row's change is taken back
// from the dataset (a new row is gone) and the error is thrown.
PeriodSaveResult SaveJournalPeriod(SalesJournal& journal, OperContext& ctx, int idZal,
                                   const std::function<void()>& also = {},
                                   const PeriodSaveRetry& retry = {});

// Posts the dataset's row and sends it without the commit that the dataset's own after-post
// hook would make: the caller commits it together with what belongs to the same change.
void PostWithoutCommit(FbDataset& dataset);
// Deletes the dataset's current row and sends the delete, likewise without committing.
void RemoveWithoutCommit(FbDataset& dataset);
