#include "operations/ui/USprSmens.h"

#include "operations/Shifts.h"
#include "shell/ErrorReport.h"
#include "shell/UTQConvert.h"

#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

TFrmSprSmens::TFrmSprSmens(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(conn, ShiftListDefinition(),
                {{QStringLiteral("ID_SMENA"), QStringLiteral("Код"),
                  Qt::AlignRight | Qt::AlignVCenter, nullptr},
                 {QStringLiteral("DATETIME_BEG"), QStringLiteral("Дата / время"),
                  Qt::AlignLeft | Qt::AlignVCenter,
                  [](const FbValue& v) { return DateTimeToStrShort(v.toDateTime()); }},
                 {QStringLiteral("SOTR_NAME"), QStringLiteral("Сотрудник"),
                  Qt::AlignLeft | Qt::AlignVCenter, nullptr}},
                parent),
      m_session(session) {
    setWindowTitle(QStringLiteral("Смены"));
    // The start column holds a whole date and time; a stored layout replaces the width.
    const QString moment = DateTimeToStrShort(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)));
    grid()->setColumnWidth(
        1, std::max(grid()->columnWidth(1), grid()->fontMetrics().horizontalAdvance(moment) + 16));
    // Shifts are only ever opened; a double click opens nothing.
    for (QAction* a : {AMod, ACopy, ADel, ARefresh})
        dropAction(a);
    AAdd->setText(QStringLiteral("Новая"));
    AAdd->setShortcut(QKeySequence());
    disconnect(AAdd, &QAction::triggered, this, nullptr);
    connect(AAdd, &QAction::triggered, this, &TFrmSprSmens::AAddExecute);

    PrintMenu = new QMenu(this);
    APrint = new QAction(QStringLiteral("Печать"), this);
    APrint->setMenu(PrintMenu);
    APrint->setEnabled(false);
    connect(PrintMenu, &QMenu::aboutToShow, this, [this] {
        if (!setPrintSmena)
            return;
        const FbValue id =
            controller().hasCurrentRow() ? dataset().field(QStringLiteral("ID_SMENA")) : FbValue(0);
        setPrintSmena(id.toInt());
    });

    toolBar()->clear();
    for (QAction* a : {AAdd, APrint, AHelp, ACancel})
        toolBar()->addAction(a);
    if (auto* b = qobject_cast<QToolButton*>(toolBar()->widgetForAction(APrint)))
        b->setPopupMode(QToolButton::InstantPopup);
}

void TFrmSprSmens::FormShow() {
    TListForm::FormShow();
    PrintMenu->clear();
    if (preparePrintList)
        RunGuarded([this] { preparePrintList(kPrintFormTip, PrintMenu); }, windowTitle(),
                   [this](const QString& text) { showError(text); });
    APrint->setEnabled(bool(preparePrintList));
}

void TFrmSprSmens::SetUserLaw() {
    AAdd->setEnabled(m_session.User_Law[Law::ShiftsEdit]);
}

void TFrmSprSmens::AAddExecute() {
    if (!AAdd->isEnabled())
        return;
    if (QMessageBox::question(this, windowTitle(), QString::fromUtf8(kNewSmenaQuestion),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    RunGuarded(
        [this] {
            if (controller().add() && onNewSmena)
                onNewSmena();
        },
        windowTitle(), [this](const QString& text) { showError(text); });
}
