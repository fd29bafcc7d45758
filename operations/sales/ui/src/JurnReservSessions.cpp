/*
 * Connects the journal window's session actions to one shared SessionControl. A set of callbacks
 * is filled for messages, the period card, refresh, recalculation and settings, the control is
 * built over it, and its methods become the window's operations. The stored lambdas each own a
 * share of the control, while the window, journal and session are captured by reference and must
 * outlive them.
 */
#include "operations/sales/ui/JurnReservSessions.h"

#include "JournalBoxes.h"
#include "operations/sales/ui/UEDocExpTimes.h"
#include "operations/sales/ui/UJurnReserv.h"

std::shared_ptr<SessionControl> AttachSessionControl(TFrmJurnReserv& w, PowerSwitch& power,
                                                     SessionServices services) {
    SalesJournal& journal = w.journal();
    OperContext& ctx = journal.Oper();
    const TUserSession& session = w.session();
    SessionControl::Ui ui;
    JournalBoxes boxes = JournalBoxes::over(w, {services.message, services.error, services.ask});
    ui.message = std::move(boxes.message);
    ui.error = std::move(boxes.error);
    ui.ask = std::move(boxes.ask);
    ui.periodCard = [&w, &ctx, &session](const PeriodCardRequest& r) {
        return TFrmEDocExpTimes::Run(w.QDocExpTimes(), ctx, session, r, &w);
    };
    ui.refresh = [&w] { w.ARefreshExecute(); };
    ui.rsh = [&w] { w.RunOperation(w.ARsh); };
    ui.sleep = services.sleep;
    ui.status = services.status;
    ui.loadSettings = [&w] { w.journal().setSettings(w.readSettings()); };
    auto control = std::make_shared<SessionControl>(journal, session, power, std::move(ui));

    const std::pair<QAction*, void (SessionControl::*)()> plain[] = {
        {w.AStart, &SessionControl::AStart},
        {w.AStop, &SessionControl::AStop},
        {w.AContinue, &SessionControl::AContinue},
        {w.AService, &SessionControl::AService},
    };
    for (const auto& [action, op] : plain)
        w.SetOperation(action, [control, op = op] { ((*control).*op)(); });
    // This method takes a sale's id, so it cannot sit in the table of methods without arguments;
    // the id is read when the action runs.
    w.SetOperation(w.AStopAuto,
                   [&journal, control] { control->AStopAuto(journal.CurrentIdDoc()); });
    w.afterVisitPass = [control](const VisitPass& pass) { control->WarnAndStop(pass); };
    return control;
}
