#include "operations/sales/PeriodSave.h"

#include "fb/FbDataset.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "operations/sales/SalesJournal.h"

#include <QThread>
#include <utility>

namespace {

// Takes the hall's row for this transaction. False when another transaction holds it.
bool lockHall(OperContext& ctx, int idZal) {
    FbQuery q(ctx.conn, QStringLiteral("select ID_ZAL from SPR_ZAL where ID_ZAL = :id with lock"));
    q.setParam(QStringLiteral("id"), idZal);
    try {
        q.exec();
        q.next(); // the row is locked as it is fetched
    } catch (const FbError& e) {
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
    auto del = std::exchange(ds.afterDelete, [](FbDataset& d) { d.applyUpdates(); });
    try {
        f();
    } catch (...) {
        ds.afterPost = std::move(post);
        ds.afterDelete = std::move(del);
        throw;
    }
    ds.afterPost = std::move(post);
    ds.afterDelete = std::move(del);
}

} // namespace

PeriodSaveResult SavePeriodGuarded(OperContext& ctx, const PeriodBooking& booking,
                                   const std::function<void()>& write,
                                   const PeriodSaveRetry& retry) {
    FbTransaction& trans = ctx.conn.defaultTransaction();
    for (int attempt = 1;; ++attempt) {
        // Everything of one try is taken back unless the try stores the period; that lets the
        // hall go again as well.
        FbSavepoint savepoint(trans, QStringLiteral("PERIOD_SAVE"));
        if (!lockHall(ctx, booking.idZal)) {
            if (attempt >= retry.attempts)
                return PeriodSaveResult::TimeTaken;
            if (retry.pause)
                retry.pause(retry.pauseMs);
            else
                QThread::msleep(ulong(retry.pauseMs));
            continue;
        }
        if (!IsTimeFree(ctx, booking.idDoc, booking.idStr, booking.idZal, booking.begin,
                        booking.end))
            return PeriodSaveResult::TimeTaken;
        write();
        RecalcDocTimes(ctx, booking.idDoc);
        savepoint.release();
        trans.commitRetaining();
        return PeriodSaveResult::Saved;
    }
}

PeriodSaveResult SaveJournalPeriod(SalesJournal& journal, OperContext& ctx, int idZal,
                                   const std::function<void()>& also,
                                   const PeriodSaveRetry& retry) {
    FbDataset& times = journal.QDocExpTimes();
    const bool inserting = times.state() == FbDataset::State::Insert;
    PeriodBooking booking;
    booking.idZal = idZal;
    booking.idDoc =
        inserting ? journal.CurrentIdDoc() : times.field(QStringLiteral("ID_DOC")).toInt();
    booking.idStr = inserting ? 0 : times.field(QStringLiteral("ID_STR")).toInt();
    booking.begin = times.field(QStringLiteral("TIME_BEG")).toDateTime();
    booking.end = times.field(QStringLiteral("TIME_END")).toDateTime();
    try {
        return SavePeriodGuarded(
            ctx, booking,
            [&] {
                withoutCommit(times, [&] { times.post(); });
                if (also)
                    also();
            },
            retry);
    } catch (...) {
        // The transaction took the change back; so does the dataset.
        if (times.state() != FbDataset::State::Browse)
            times.cancel();
        times.cancelUpdates();
        throw;
    }
}

void PostWithoutCommit(FbDataset& dataset) {
    withoutCommit(dataset, [&] { dataset.post(); });
}

void RemoveWithoutCommit(FbDataset& dataset) {
    withoutCommit(dataset, [&] { dataset.remove(); });
}
