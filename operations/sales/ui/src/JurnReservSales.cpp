/*
 * Builds the SaleOperations of a journal window and connects them to its actions. The operations
 * reach the screen only through the callbacks filled in here: message boxes, three modal cards,
 * the shift check, the monitor, the refresh and the periods page. Services given by the caller
 * take the place of the defaults. Each action's handler shares ownership of the operations, so
 * they last as long as the window keeps its handlers.
 */
#include "operations/sales/ui/JurnReservSales.h"

#include "JournalBoxes.h"
#include "operations/sales/ui/UEDocExpCnt.h"
#include "operations/sales/ui/UEDocExpTimes.h"
#include "operations/sales/ui/UEDocReservZag.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "planner/DayPlanner.h"
#include "shell/CurrentSmena.h"
#include "shell/UJurnReg.h"

#include <QComboBox>
#include <QTabWidget>

namespace {

// The cells selected in one hall of the planner, when the planner page is up.
std::optional<PlannerPick> plannerPick(TFrmJurnReserv& w) {
    // The selection's position is an index into the current hall list, not a hall id. With three
    // halls, position 3 or above yields no pick, as does an invalid selection.
    const PlannerSelection s = w.Planner1->selection();
    const std::vector<int> halls = w.ArrZal();
    if (!s.valid() || s.position >= int(halls.size()))
        return std::nullopt;
    return PlannerPickOf(w.CurrentDate(), halls[size_t(s.position)], s.firstSlot, s.lastSlot,
                         w.Planner1->displayStart(), w.Planner1->displayUnit());
}

} // namespace

// The callbacks hold references to the window and its journal, so the returned pointer must not be
// used to run anything once the window is destroyed.
std::shared_ptr<SaleOperations> AttachSaleOperations(TFrmJurnReserv& w, SaleServices services) {
    SalesJournal& journal = w.journal();
    OperContext& ctx = journal.Oper();
    const TUserSession& session = w.session();
    SaleOperations::Ui ui;
    JournalBoxes boxes = JournalBoxes::over(w, {services.message, services.error, services.ask});
    ui.message = std::move(boxes.message);
    ui.error = std::move(boxes.error);
    ui.ask = std::move(boxes.ask);
    ui.headerCard = [&w, &ctx, &session] {
        TFrmEDocReservZag card(w.QDocExp(), ctx, session, &w);
        card.cmbZal->setEnabled(false);
        return card.exec() == QDialog::Accepted;
    };
    ui.periodCard = [&w, &ctx, &session](const PeriodCardRequest& r) {
        return TFrmEDocExpTimes::Run(w.QDocExpTimes(), ctx, session, r, &w);
    };
    ui.goodsCard = [&w, &ctx, &session] {
        TFrmEDocExpCnt card(w.QDocExpCnt(), ctx, session, &w);
        return card.exec() == QDialog::Accepted;
    };
    // The default reads the shift from the database at every check, so a shift changed meanwhile
    // is noticed.
    ui.smenaIsCorrect = services.smenaIsCorrect ? services.smenaIsCorrect : [&journal] {
        return SmenaIsCorrect(ReadCurrentSmena(&journal.connection()), journal.Oper().clock);
    };
    ui.showMonitor = services.regMonitorShow
                         ? services.regMonitorShow
                         : [&w, &journal](const TRegMonitorFilter& f) {
                               // The range starts and ends on the same calendar date, taken from
                               // the journal's clock.
                               const QDate today = journal.now().date();
                               ShowJurnRegModal(journal.connection(), {today, today}, f, &w);
                           };
    ui.refresh = [&w] { w.ARefreshExecute(); };
    // The page is both selected and made visible, since the detail pages may be hidden at that
    // moment.
    ui.showPeriods = [&w] {
        w.cxPageControl2->setCurrentIndex(0);
        w.cxPageControl2->setVisible(true);
    };
    auto ops = std::make_shared<SaleOperations>(journal, session, std::move(ui));

    // The page is tested when the action runs. From the list page no pick is passed, even if cells
    // are still selected in the planner.
    w.SetOperation(w.AAdd, [&w, ops] {
        const bool planner = w.cxPageControl1->currentWidget() == w.Planner1;
        ops->AAdd(planner, planner ? plannerPick(w) : std::nullopt);
    });
    const std::pair<QAction*, void (SaleOperations::*)()> plain[] = {
        {w.AMod, &SaleOperations::AMod},           {w.ADel, &SaleOperations::ADel},
        {w.ACntAdd, &SaleOperations::ACntAdd},     {w.ACntMod, &SaleOperations::ACntMod},
        {w.ACntDel, &SaleOperations::ACntDel},     {w.ATimesMod, &SaleOperations::ATimesMod},
        {w.ATimesDel, &SaleOperations::ATimesDel}, {w.ARsh, &SaleOperations::ARsh},
        {w.AMonitor, &SaleOperations::AMonitor},
    };
    // The member pointer is copied into the lambda by an init-capture, because a structured
    // binding cannot be captured by name before C++20.
    for (const auto& [action, op] : plain)
        w.SetOperation(action, [ops, op = op] { ((*ops).*op)(); });
    return ops;
}
