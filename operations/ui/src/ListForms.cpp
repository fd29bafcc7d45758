/*
 * Two bases for list windows: one trims a list to a fixed row of buttons without shortcuts, the
 * other ties a list to a pair of dates. The dates are kept both in the form's fields and in the
 * dataset's parameters and are set together, so a reading uses the period the form holds.
 */
#include "operations/ui/ListForms.h"

#include "shell/USelectPer.h"

#include <QDateEdit>
#include <QToolBar>

ReferenceBookForm::ReferenceBookForm(FbConnection& conn, TListController::Definition def,
                                     std::vector<GridColumn> columns, QWidget* parent)
    : TListForm(conn, std::move(def), std::move(columns), parent) {
    dropAction(ACopy);
    dropAction(ARefresh);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, AHelp, ACancel})
        toolBar()->addAction(a);
}

PeriodListForm::PeriodListForm(FbConnection& conn, TListController::Definition def,
                               std::vector<GridColumn> columns, const Clock* clock, QWidget* parent)
    : TListForm(conn, std::move(def), std::move(columns), parent), m_clock(clock) {
    ASelectPer = new QAction(QStringLiteral("Период"), this);
    connect(ASelectPer, &QAction::triggered, this, &PeriodListForm::ASelectPerExecute);
    addAction(ASelectPer);
    ARefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ARefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const QDate now = today();
    // Gives both parameters a value while the window is built, so a first opening already has a
    // period: today to today.
    setPeriodParams(now, now);
}

void PeriodListForm::setPeriodParams(const QDate& beg, const QDate& end) {
    beg_per = beg;
    end_per = end;
    dataset().setParam(QStringLiteral("beg_per"), beg_per);
    dataset().setParam(QStringLiteral("end_per"), end_per);
}

void PeriodListForm::SetPeriod(const QDate& beg, const QDate& end) {
    // On a dataset that is not open only the dates change; a later opening takes them up.
    setPeriodParams(beg, end);
    // Read anew as "Обновить" reads: a failure is shown and the rows kept are marked stale. The
    // list's refresh is called itself, not through its action, whose state only gates the user.
    if (dataset().isOpen())
        guarded([this] { controller().refresh(); });
}

void PeriodListForm::ASelectPerExecute() {
    TFrmSelectPer dlg(this);
    dlg.CalBeg->setDate(beg_per);
    dlg.CalEnd->setDate(end_per);
    if (dlg.exec() == QDialog::Accepted)
        SetPeriod(dlg.CalBeg->date(), dlg.CalEnd->date());
}
