/*
 * Saves a period while holding a lock on its hall's row, so that two workstations cannot both find
 * the same time free and both write. SaveJournalPeriod copies the dataset's current row into a
 * booking and hands it to SavePeriodGuarded, which locks, checks rights, checks the time, writes
 * and commits, in that order. Dataset changes are sent without a commit of their own, so all of a
 * save shares one transaction. A refusal comes back as a result with nothing written; a database
 * failure comes as an exception, after the dataset's change is undone.
 */
#include "operations/sales/PeriodSave.h"

#include "fb/FbDataset.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "operations/sales/SalesJournal.h"

#include <QThread>
#include <optional>
#include <utility>

namespace {

// Takes the hall's row for this transaction. False when another transaction holds it.
bool tryLockHall(OperContext& ctx, int idZal) {
    FbQuery q(ctx.conn, QStringLiteral("select ID_ZAL from SPR_ZAL where ID_ZAL = :id with lock"));
    q.setParam(QStringLiteral("id"), idZal);
    try {
        q.exec();
        q.next(); // the row is locked as it is fetched
    } catch (const FbError& e) {
        // Only a lock conflict is worth another attempt; any other error goes up to the caller.
        if (e.isLockConflict())
            return false;
        throw;
    }
    return true;
}

// Runs f with the dataset's after-post and after-delete hooks sending the change without
// committing it.
template <class F> void withoutCommit(FbDataset& ds, F&& f) {
    auto send = [](FbDataset& d) {
        d.applyUpdates();
        d.refreshRow();
    };
    auto post = std::exchange(ds.afterPost, send);
    // No refresh here, unlike after a post: the row is gone.
    auto del = std::exchange(ds.afterDelete, [](FbDataset& d) { d.applyUpdates(); });
    try {
        f();
    } catch (...) {
        // The hooks go back on failure too, or later ordinary posts of this dataset would stay
        // uncommitted.
        ds.afterPost = std::move(post);
        ds.afterDelete = std::move(del);
        throw;
    }
    ds.afterPost = std::move(post);
    ds.afterDelete = std::move(del);
}

bool before(const QDateTime& a, const QDateTime& b) {
    return toWallSeconds(a) < toWallSeconds(b);
}

// Two empty moments are the same and an empty one differs from a set one, so a start left empty
// does not count as moved.
bool sameMoment(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return toWallSeconds(a) == toWallSeconds(b);
}

// The period as stored now, for a change.
struct StoredPeriod {
    QDateTime begin;
    int vid = 0;
    Decimal zena{0, 2};
    FbValue idSmena;
};

// Empty for a row number not above zero or a row that is gone; refusal() then holds a change to
// the rules for a new main period.
std::optional<StoredPeriod> storedPeriod(OperContext& ctx, int idDoc, int idStr) {
    if (idStr <= 0)
        return std::nullopt;
    FbQuery q(ctx.conn,
              QStringLiteral("select TIME_BEG, VID, ZENA_PRICE, ID_SMENA from "
                             "DOC_EXP_TIMES where ID_DOC = :id_doc and ID_STR = :id_str"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.setParam(QStringLiteral("id_str"), idStr);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return StoredPeriod{q.value(0).toDateTime(), q.value(1).toInt(), q.value(2).toExactDecimal(),
                        q.value(3)};
}

// What the rights (and the sale's state) refuse of the booking; Saved when nothing.
PeriodSaveResult refusal(OperContext& ctx, const TUserLaw& law, const PeriodBooking& b) {
    // The first refusal found is returned. A missing planned end comes before the rights, so an
    // extension or service of a sale without one is refused to everybody.
    const bool fromPlannedEnd =
        b.origin == PeriodOrigin::Extension || b.origin == PeriodOrigin::Service;
    QDateTime plannedEnd;
    if (fromPlannedEnd) {
        FbQuery q(ctx.conn,
                  QStringLiteral("select DATETIME_END from DOC_EXP where ID_DOC = :id_doc"));
        q.setParam(QStringLiteral("id_doc"), b.idDoc);
        const FbValue end = q.scalar();
        if (end.isNull())
            return PeriodSaveResult::NoPlannedEnd;
        plannedEnd = end.toDateTime();
    }
    const std::optional<StoredPeriod> stored =
        b.origin == PeriodOrigin::Change ? storedPeriod(ctx, b.idDoc, b.idStr) : std::nullopt;
    if (!law[Law::SalesPast]) {
        const QDateTime now = ctx.now();
        bool moved = true; // a new sale's start is the user's choice
        if (stored)
            moved = !sameMoment(b.begin, stored->begin);
        else if (fromPlannedEnd)
            moved = !sameMoment(b.begin, plannedEnd);
        // An unmoved start passes even when it is past, so a running period can still be edited.
        // Moving it is refused if either the old or the new start is past: at 14:00, a period
        // stored from 13:00 cannot be moved to 15:00.
        if (moved &&
            (!b.begin.isValid() || before(b.begin, now) || (stored && before(stored->begin, now))))
            return PeriodSaveResult::PastStart;
    }
    // Without this right a change must keep its stored kind, and a new period must have the kind
    // its origin gives.
    if (!law[Law::SalesPeriodKind]) {
        int kind = VidMain;
        if (stored)
            kind = stored->vid;
        else if (b.origin == PeriodOrigin::Extension)
            kind = VidExtension;
        else if (b.origin == PeriodOrigin::Service)
            kind = VidService;
        if (b.vid != kind)
            return PeriodSaveResult::KindChanged;
    }
    // A stored price left as it was passes even if the tariff has changed since. Otherwise the
    // price must equal the tariff line's, or zero when there is no such line.
    if (!law[Law::SalesPrice] && !(stored && b.zena == stored->zena)) {
        const std::optional<TariffLine> line = ReadTariffLine(ctx, b.idPriceZag, b.idPriceCnt);
        if (b.zena != (line ? line->zena : Decimal{0, 2}))
            return PeriodSaveResult::PriceChanged;
    }
    // A change is compared with the stored shift, a new period with the one it was given.
    if (!law[Law::ShiftNumbers] && !(b.idSmena == (stored ? stored->idSmena : b.givenSmena)))
        return PeriodSaveResult::ShiftChanged;
    return PeriodSaveResult::Saved;
}

} // namespace

bool LockHallRow(OperContext& ctx, int idZal, const PeriodSaveRetry& retry) {
    for (int attempt = 1;; ++attempt) {
        if (tryLockHall(ctx, idZal))
            return true;
        // Tested before the pause, so the last failure returns without waiting: 3 attempts make 2
        // pauses, and 1 or fewer means a single try.
        if (attempt >= retry.attempts)
            return false;
        if (retry.pause)
            retry.pause(retry.pauseMs);
        else
            QThread::msleep(ulong(retry.pauseMs));
    }
}

PeriodSaveResult SavePeriodGuarded(OperContext& ctx, const TUserLaw& law,
                                   const PeriodBooking& booking, const std::function<void()>& write,
                                   const PeriodSaveRetry& retry) {
    FbTransaction& trans = ctx.conn.defaultTransaction();
    // Everything of the save is taken back unless it stores the period; that lets the hall go
    // again as well.
    FbSavepoint savepoint(trans, QStringLiteral("PERIOD_SAVE"));
    // The lock comes before every check, as an answer read earlier could be outdated by another
    // workstation's save.
    if (!LockHallRow(ctx, booking.idZal, retry))
        return PeriodSaveResult::TimeTaken;
    if (const PeriodSaveResult r = refusal(ctx, law, booking); r != PeriodSaveResult::Saved)
        return r;
    if (!IsTimeFree(ctx, booking.idDoc, booking.idStr, booking.idZal, booking.begin, booking.end))
        return PeriodSaveResult::TimeTaken;
    write();
    // Done before the commit, so the period and the recalculated times are stored together or not
    // at all.
    RecalcDocTimes(ctx, booking.idDoc);
    savepoint.release();
    trans.commitRetaining();
    return PeriodSaveResult::Saved;
}

PeriodSaveResult SaveJournalPeriod(SalesJournal& journal, OperContext& ctx, const TUserLaw& law,
                                   int idZal, PeriodOrigin origin, const FbValue& givenSmena,
                                   const std::function<void()>& also,
                                   const PeriodSaveRetry& retry) {
    FbDataset& times = journal.QDocExpTimes();
    // Read before the write, as posting changes the state; the error path below needs the original
    // answer.
    const bool inserting = times.state() == FbDataset::State::Insert;
    PeriodBooking booking;
    booking.idZal = idZal;
    booking.idDoc =
        inserting ? journal.CurrentIdDoc() : times.field(QStringLiteral("ID_DOC")).toInt();
    booking.idStr = inserting ? 0 : times.field(QStringLiteral("ID_STR")).toInt();
    booking.begin = times.field(QStringLiteral("TIME_BEG")).toDateTime();
    booking.end = times.field(QStringLiteral("TIME_END")).toDateTime();
    // A stored period is a change whichever operation opened its card.
    booking.origin = inserting ? origin : PeriodOrigin::Change;
    booking.vid = times.field(QStringLiteral("VID")).toInt();
    booking.zena = times.field(QStringLiteral("ZENA_PRICE")).toExactDecimal();
    booking.idPriceZag = times.field(QStringLiteral("ID_PRICE_ZAG")).toInt();
    booking.idPriceCnt = times.field(QStringLiteral("ID_PRICE_CNT")).toInt();
    booking.idSmena = times.field(QStringLiteral("ID_SMENA"));
    booking.givenSmena = givenSmena;
    // Copied now because cancelling drops what was typed.
    const QHash<QString, FbValue> typed = times.rowValues();
    try {
        return SavePeriodGuarded(
            ctx, law, booking,
            [&] {
                // Posting happens only once the checks have passed, so after a refusal the row is
                // still being edited. The extra work follows in the same transaction.
                withoutCommit(times, [&] { times.post(); });
                if (also)
                    also();
            },
            retry);
    } catch (const FbError& e) {
        // The transaction took the change back; so does the dataset.
        if (times.state() != FbDataset::State::Browse)
            times.cancel();
        times.cancelUpdates();
        // A row another workstation holds (the sale, say): the period is entered again as it
        // was typed, for its card to stay open and save again.
        if (e.isLockConflict()) {
            // A failure to enter the row again is swallowed, so that the caller gets the lock
            // conflict itself.
            try {
                times.enterAgain(inserting, QStringLiteral("ID_STR"), booking.idStr, typed);
            } catch (...) {
            }
        }
        throw;
    } catch (...) {
        // The post may already have ended the edit, leaving only the pending updates to drop. Here
        // the typed values are not entered again.
        if (times.state() != FbDataset::State::Browse)
            times.cancel();
        times.cancelUpdates();
        throw;
    }
}

// The change stays in the open transaction until the caller commits it.
void PostWithoutCommit(FbDataset& dataset) {
    withoutCommit(dataset, [&] { dataset.post(); });
}

void RemoveWithoutCommit(FbDataset& dataset) {
    withoutCommit(dataset, [&] { dataset.remove(); });
}
