/*
 * Shows the cash documents of a period and lets the user add, change, mark as deleted and print
 * them. The period and its rereading come from the base form; the rules for changing and marking
 * belong to the journal, which works on the same controller as the list. This window supplies the
 * journal with a question box and the card, and shows the errors.
 */
#include "operations/ui/UDocKassa.h"

#include "operations/CashBooks.h"
#include "operations/ui/ListParts.h"
#include "operations/ui/UEDocKassa.h"
#include "shell/ErrorReport.h"
#include "shell/UConsts.h"
#include "shell/UTQConvert.h"

#include <QLocale>
#include <QMessageBox>
#include <QToolBar>

TFrmDocKassa::TFrmDocKassa(FbConnection& conn, const TUserSession& session, const Clock* clock,
                           QWidget* parent)
    : PeriodListForm(conn, CashDocListDefinition(),
                     {NumberColumn("ID_DOC", "Код"), CaptionColumn("VID", "Вид", CashKindCaption),
                      DateColumn("DOCDATE", "Дата"), TextColumn("KASSA_NAME", "Касса"),
                      TextColumn("STAT_NAME", "Статья"), TextColumn("SOTR_NAME", "Сотрудник"),
                      TextColumn("PRED_NAME", "Контрагент"), TextColumn("KOMMENT", "Комментарий"),
                      TextColumn("CREATE_USER", "Автор"), MoneyColumn("SYMA", "Сумма"),
                      CheckColumn("IS_DEL", "Удален"), NumberColumn("ID_SMENA", "Смена")},
                     clock, parent),
      m_session(session), m_journal(controller(), session.User_Law),
      m_print(*this, QStringLiteral("ID_DOC"), [this](int idDoc) {
          // The callback is looked up on each call, so it can be assigned after the window has
          // been built.
          if (setPrintDocument)
              setPrintDocument(idDoc);
      }) {
    setWindowTitle(QStringLiteral("Кассовые документы"));
    // 99999999 at scale 2 is 999999.99, the amount the sum column is made wide enough for.
    const QString money = Decimal{99999999, 2}.toLocaleString(QLocale(), 2);
    SetSampleWidths(*grid(),
                    {QStringLiteral("100000"), QStringLiteral("Приход"),
                     DateToStrDMY(QDate(2000, 12, 28)), QStringLiteral("Основная касса"),
                     QStringLiteral("Хозяйственные расходы"), QStringLiteral("Администратор"),
                     QStringLiteral("ООО «Ромашка»"), QStringLiteral("Инкассация за смену"),
                     QStringLiteral("Администратор"), money, QString(), QString()});
    dropAction(ACopy);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    // The mark is a change of the row; the database refuses to remove a document.
    disconnect(ADel, &QAction::triggered, this, nullptr);
    // Must follow the disconnect above, which cuts every link from this action to this window and
    // would take this one with it.
    connect(ADel, &QAction::triggered, this, &TFrmDocKassa::ADelExecute);
    // The date, the user and IdKassa are read at each new document, not once here, so a value set
    // later still counts.
    controller().onNewRecord = [this](FbDataset& d) {
        SetNewCashDocFields(d, today(), m_session.id_user, IdKassa);
    };

    APrint = m_print.action();
    PrintMenu = m_print.menu();

    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, ASelectPer, ARefresh, APrint, AHelp, ACancel})
        toolBar()->addAction(a);
}

void TFrmDocKassa::FormShow() {
    PeriodListForm::FormShow();
    m_print.fill(kPrintFormTip, preparePrintList, [this](const QString& text) { showError(text); });
}

void TFrmDocKassa::ADelExecute() {
    // The button's state also guards a direct call: while the action is disabled nothing gets
    // marked.
    if (!ADel->isEnabled())
        return;
    RunGuarded([this] { m_journal.markDeleted(); }, windowTitle(),
               [this](const QString& text) { showError(text); });
}

bool TFrmDocKassa::ShowCard(TListController::CardMode mode) {
    // "No" is the default button, so pressing Enter straight away declines.
    auto ask = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // The card is opened with the mode the journal hands over as m, not with the one requested
    // from this window.
    return m_journal.card(mode, ask, [this](TListController::CardMode m) {
        TFrmEDocKassa card(dataset(), m_session.User_Law, m, this);
        return card.exec() == QDialog::Accepted;
    });
}
