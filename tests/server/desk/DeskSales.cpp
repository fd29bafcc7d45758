// The desk's commands over the sales: the one guarded save of a period, as every path that
// stores a period runs it, and the journal's "Добавить" of a sale on planner cells and of a goods
// line, their cards' OK pressed at a moment the test gives, so that two desks save at once.
#include "Desk.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "operations/sales/PeriodSave.h"
#include "operations/sales/SaleOperations.h"
#include "operations/sales/SalesJournal.h"
#include "shell/ErrorReport.h"

#include <QDateTime>
#include <utility>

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

// The journal's operations as its window drives them: boxes to "shown", questions answered yes.
SaleOperations::Ui operationsUi(Desk& desk, SalesJournal& journal) {
    SaleOperations::Ui ui;
    ui.message = ui.error = [&desk](const QString& t) { desk.shown << t; };
    ui.ask = [&desk](const QString& t) {
        desk.shown << t;
        return true;
    };
    ui.headerCard = [] { return true; };
    ui.periodCard = [](const PeriodCardRequest&) { return false; };
    ui.goodsCard = [] { return false; };
    ui.smenaIsCorrect = [] { return true; };
    ui.showMonitor = [](const TRegMonitorFilter&) {};
    ui.refresh = [&journal] { journal.Refresh(); };
    ui.showPeriods = [] {};
    return ui;
}

// Runs a journal operation as its window does: what it throws is shown in a box.
void asTheWindowDoes(Desk& desk, const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        desk.shown << ErrorText(e);
    }
}

// "sale-add <hall>|<begin>|<end>|<price list>|<tariff line>|<price>[|<at>[|<again>]]":
// "Добавить" on planner cells of the hall for the span; its period card takes the price list,
// the tariff line and the price, and OK is pressed at the moment given (milliseconds since the
// epoch), and again after <again> ms while the card stays open (up to three times). Replies
// "saved <sale>", or "open" when the card was left open and then cancelled, or "closed" when it
// closed as cancelled on a failure; the boxes go to "shown".
QString saleAdd(Desk& desk, const QStringList& args) {
    const int hall = DeskArg(args, 0).toInt();
    const QDateTime begin = DeskMoment(DeskArg(args, 1)), end = DeskMoment(DeskArg(args, 2));
    const int price = DeskArg(args, 3).toInt(), tariff = DeskArg(args, 4).toInt();
    const Decimal zena = Decimal::fromString(DeskArg(args, 5)).rescaled(2);
    CardPresses ok(DeskAt(args, 6), args.value(7).toInt());
    SalesJournal journal(desk.data.Basa);
    journal.setCurrentDate(begin.date());
    journal.Refresh();
    SaleOperations::Ui ui = operationsUi(desk, journal);
    QString reply = QStringLiteral("closed");
    ui.periodCard = [&](const PeriodCardRequest& r) {
        FbDataset& times = journal.QDocExpTimes();
        times.setField(QStringLiteral("ID_PRICE_ZAG"), price);
        times.setField(QStringLiteral("ID_PRICE_CNT"), tariff);
        times.setField(QStringLiteral("ZENA_PRICE"), zena);
        times.setField(QStringLiteral("CNT_PRICE"), Decimal{1, 0});
        while (ok.press()) {
            try {
                if (r.save() == PeriodSaveResult::Saved)
                    return true;
            } catch (const FbError& e) {
                // As the card does: a row held elsewhere is said and the card stays open, with
                // what was typed; any other failure closes it as cancelled.
                desk.shown << e.text();
                if (!e.isLockConflict())
                    return false;
            }
        }
        reply = QStringLiteral("open");
        return false;
    };
    SaleOperations ops(journal, desk.data, ui);
    asTheWindowDoes(desk, [&] { ops.AAdd(true, PlannerPick{hall, begin, end}); });
    // Stored as typed: the period under the price list and tariff line at the price.
    FbQuery q(desk.data.Basa,
              QStringLiteral("select max(t.ID_DOC) from DOC_EXP_TIMES t join DOC_EXP e on "
                             "e.ID_DOC = t.ID_DOC where e.ID_ZAL = :z and t.TIME_BEG = :b and "
                             "t.ID_PRICE_ZAG = :p and t.ID_PRICE_CNT = :c and t.ZENA_PRICE = :s"));
    q.setParam(QStringLiteral("z"), hall);
    q.setParam(QStringLiteral("b"), begin);
    q.setParam(QStringLiteral("p"), price);
    q.setParam(QStringLiteral("c"), tariff);
    q.setParam(QStringLiteral("s"), zena);
    const FbValue sale = q.scalar();
    return sale.isNull() ? reply : QStringLiteral("saved %1").arg(sale.toInt());
}

// "goods-add <yyyy-MM-dd>|<sale>|<item>|<price>[|<at>[|<again>]]": "Добавить" on the goods page
// of the sale (the journal on that day); the card takes the item and the price, and OK is
// pressed at the moment given, and again after <again> ms when the card opens again (up to
// three times). Replies "stored" when the sale has the line as typed, else "dropped"; the boxes
// go to "shown".
QString goodsAdd(Desk& desk, const QStringList& args) {
    const int idDoc = DeskArg(args, 1).toInt(), item = DeskArg(args, 2).toInt();
    const Decimal zena = Decimal::fromString(DeskArg(args, 3)).rescaled(2);
    CardPresses ok(DeskAt(args, 4), args.value(5).toInt());
    SalesJournal journal(desk.data.Basa);
    journal.setCurrentDate(QDate::fromString(DeskArg(args, 0), Qt::ISODate));
    journal.Refresh();
    if (!journal.LocateSale(idDoc))
        throw std::runtime_error("sale not listed");
    SaleOperations::Ui ui = operationsUi(desk, journal);
    bool typed = false;
    ui.goodsCard = [&] {
        // Typed once: a card that opens again shows what was typed.
        if (!std::exchange(typed, true)) {
            FbDataset& cnt = journal.QDocExpCnt();
            cnt.setField(QStringLiteral("ID_TOV"), item);
            cnt.setField(QStringLiteral("ZENA"), zena);
        }
        return ok.press();
    };
    SaleOperations ops(journal, desk.data, ui);
    asTheWindowDoes(desk, [&] { ops.ACntAdd(); });
    FbQuery q(desk.data.Basa, QStringLiteral("select count(*) from DOC_EXP_CNT where ID_DOC = :d "
                                             "and ID_TOV = :t and ZENA = :z"));
    q.setParam(QStringLiteral("d"), idDoc);
    q.setParam(QStringLiteral("t"), item);
    q.setParam(QStringLiteral("z"), zena);
    return q.scalar().toInt() > 0 ? QStringLiteral("stored") : QStringLiteral("dropped");
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"period-save", periodSave},
    {"sale-add", saleAdd},
    {"goods-add", goodsAdd},
});

} // namespace
