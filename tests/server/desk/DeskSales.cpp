// The desk's commands over the sales: the one guarded save of a period, as every path that
// stores a period runs it.
#include "Desk.h"

#include "fb/FbQuery.h"
#include "operations/sales/PeriodSave.h"

#include <QDateTime>

namespace {

// "period-save <hall>|<sale>|<begin>|<end>[|<at>]": a new period of the sale stored through the
// guarded save (moments as 2033-01-01T10:00); with <at> (milliseconds since the epoch) the save
// starts at that moment, so that two desks can save at once. Replies "saved" or the time-taken
// message.
QString periodSave(Desk& desk, const QStringList& args) {
    const int hall = DeskArg(args, 0).toInt(), idDoc = DeskArg(args, 1).toInt();
    const QDateTime begin = DeskMoment(DeskArg(args, 2)), end = DeskMoment(DeskArg(args, 3));
    DeskWaitUntil(DeskAt(args, 4));
    OperContext ctx{desk.data.Basa, {}, nullptr};
    PeriodBooking booking;
    booking.idZal = hall;
    booking.idDoc = idDoc;
    booking.begin = begin;
    booking.end = end;
    // Every right: what the save guards by the rights is not what these cases race.
    const PeriodSaveResult result = SavePeriodGuarded(ctx, AllRights(), booking, [&] {
        FbQuery q(desk.data.Basa,
                  QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, "
                                 "TIME_END) values (:D, (select coalesce(max(ID_STR), 0) + 1 "
                                 "from DOC_EXP_TIMES where ID_DOC = :D), 1, :B, :E)"));
        q.setParam(QStringLiteral("D"), idDoc);
        q.setParam(QStringLiteral("B"), begin);
        q.setParam(QStringLiteral("E"), end);
        q.exec();
    });
    return result == PeriodSaveResult::Saved ? QStringLiteral("saved")
                                             : QString::fromUtf8(kTimeTaken);
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"period-save", periodSave},
});

} // namespace
