// The desk's session control: the sales journal on a day with one sale current and the start of
// its visit, the hall power being a switch that records its calls, so that two desks can press
// "Старт" on one sale at the same moment.
#include "Desk.h"

#include "FakePower.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/SessionControl.h"

namespace {

// "session-start <yyyy-MM-dd>|<sale>[|<at>]": the journal on the day with the sale current, and
// "Старт" pressed; the question is answered yes, with <at> (milliseconds since the epoch) only at
// that moment, so that two desks answer at once. Replies the power calls made, comma-separated;
// the boxes go to "shown".
QString sessionStart(Desk& desk, const QStringList& args) {
    SalesJournal journal(desk.data.Basa);
    journal.setCurrentDate(QDate::fromString(DeskArg(args, 0), Qt::ISODate));
    journal.Refresh();
    if (!journal.LocateSale(DeskArg(args, 1).toInt()))
        throw std::runtime_error("sale not listed");
    const qint64 at = DeskAt(args, 2);
    FakePower power;
    SessionControl::Ui ui;
    ui.message = [&desk](const QString& t) { desk.shown << t; };
    ui.error = ui.message;
    ui.ask = [&desk, at](const QString& t) {
        desk.shown << t;
        DeskWaitUntil(at);
        return true;
    };
    ui.refresh = [&journal] { journal.Refresh(); };
    SessionControl control(journal, desk.data, power, ui);
    control.AStart();
    return power.calls.join(QLatin1Char(','));
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"session-start", sessionStart},
});

} // namespace
