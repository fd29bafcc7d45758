/*
 * Lists the shifts, opens new ones and prints a form for a chosen shift. Opening goes through a
 * right check and a question before the controller adds the record, then tells the owner through
 * onNewSmena. Printing is left to the m_print helper, which supplies the action and its menu and
 * hands the chosen shift's id back through setPrintSmena. Both callbacks are optional.
 */
#include "operations/ui/USprSmens.h"

#include "operations/Shifts.h"
#include "operations/ui/ListParts.h"
#include "shell/ErrorReport.h"
#include "shell/UTQConvert.h"

#include <QMessageBox>

TFrmSprSmens::TFrmSprSmens(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(conn, ShiftListDefinition(),
                {NumberColumn("ID_SMENA", "Код"), MomentColumn("DATETIME_BEG", "Дата / время"),
                 TextColumn("SOTR_NAME", "Сотрудник")},
                parent),
      m_session(session), m_print(*this, QStringLiteral("ID_SMENA"), [this](int idSmena) {
          // Looked up when something is printed, so the owner may set it after the form is built.
          if (setPrintSmena)
              setPrintSmena(idSmena);
      }) {
    setWindowTitle(QStringLiteral("Смены"));
    controller().userHasRight = UserRights(session.User_Law);
    // The start column holds a whole date and time; a stored layout replaces the width.
    const QString moment = DateTimeToStrShort(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)));
    // Only ever widens: with a sample of 100 pixels the column gets at least 116, and one already
    // 130 wide stays so. Index 1 is DATETIME_BEG.
    grid()->setColumnWidth(
        1, std::max(grid()->columnWidth(1), grid()->fontMetrics().horizontalAdvance(moment) + 16));
    // Shifts are only ever opened; a double click opens nothing.
    for (QAction* a : {AMod, ACopy, ADel, ARefresh})
        dropAction(a);
    AAdd->setText(QStringLiteral("Новая"));
    AAdd->setShortcut(QKeySequence());
    disconnect(AAdd, &QAction::triggered, this, nullptr);
    connect(AAdd, &QAction::triggered, this, &TFrmSprSmens::AAddExecute);

    APrint = m_print.action();
    PrintMenu = m_print.menu();

    toolBar()->clear();
    for (QAction* a : {AAdd, APrint, AHelp, ACancel})
        toolBar()->addAction(a);
}

void TFrmSprSmens::FormShow() {
    // The base form is shown first, and the print menu is filled after it.
    TListForm::FormShow();
    m_print.fill(kPrintFormTip, preparePrintList, [this](const QString& text) { showError(text); });
}

void TFrmSprSmens::SetUserLaw() {
    AAdd->setEnabled(m_session.User_Law[Law::ShiftsEdit]);
}

void TFrmSprSmens::AAddExecute() {
    // The right before the question: nobody is asked to open a shift he may not open.
    if (!AAdd->isEnabled() || !controller().mayEdit())
        return;
    if (QMessageBox::question(this, windowTitle(), QString::fromUtf8(kNewSmenaQuestion),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    RunGuarded(
        [this] {
            // The owner hears only of a shift that was really added, and an error in its callback
            // is reported like one from add.
            if (controller().add() && onNewSmena)
                onNewSmena();
        },
        windowTitle(), [this](const QString& text) { showError(text); });
}
