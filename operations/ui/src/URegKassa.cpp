/*
 * Shows the movements of the cash register for a period, as a list that can be read but not
 * edited. The constructor describes the columns and removes the editing actions, leaving the
 * period, refresh and close buttons. Each showing starts again from today's date.
 */
#include "operations/ui/URegKassa.h"

#include "operations/CashDocs.h"
#include "operations/ui/ListParts.h"
#include "shell/UTQConvert.h"

#include <QLocale>
#include <QToolBar>

TFrmRegKassa::TFrmRegKassa(FbConnection& conn, const Clock* clock, QWidget* parent)
    : PeriodListForm(conn, CashRegisterDefinition(),
                     {NumberColumn("ID_REG", "Код"), DateColumn("FDATE", "Дата"),
                      CaptionColumn("VID", "Вид", CashMoveSourceCaption),
                      NumberColumn("ID_OSN", "№ осн"),
                      CaptionColumn("VID_OPER", "Операция", CashMoveOperationCaption),
                      MoneyColumn("SYMA_PUT", "Приход"), MoneyColumn("SYMA_EXP", "Расход"),
                      TextColumn("KASSA_NAME", "Касса"), TextColumn("PRED_NAME", "Контрагент"),
                      TextColumn("SOTR_NAME", "Сотрудник"), TextColumn("STAT_NAME", "Статья"),
                      TextColumn("KOMMENT", "Комментарий"), TextColumn("USER_NAME", "Автор"),
                      MomentColumn("FDATETIME", "Дата / время"), NumberColumn("ID_SMENA", "Смена")},
                     clock, parent) {
    setWindowTitle(QStringLiteral("Регистр Касса"));
    const QString money = Decimal{99999999, 2}.toLocaleString(QLocale(), 2);
    const QString number = QStringLiteral("100000");
    // The samples stand in the order of the columns above, so a column added or moved there needs
    // the same change here. The empty last one leaves the width of "Смена" alone.
    SetSampleWidths(*grid(),
                    {number, DateToStrDMY(QDate(2000, 12, 28)), QStringLiteral("Продажи"), number,
                     QStringLiteral("Отмена внесения денег в кассу"), money, money,
                     QStringLiteral("Основная касса"), QStringLiteral("ООО «Ромашка»"),
                     QStringLiteral("Администратор"), QStringLiteral("Хозяйственные расходы"),
                     QStringLiteral("Инкассация за смену"), QStringLiteral("Администратор"),
                     DateTimeToStrShort(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59))),
                     QString()});
    // Read only: a double click opens nothing.
    for (QAction* a : {AAdd, ADel, AMod, ACopy, AHelp})
        dropAction(a);
    toolBar()->clear();
    for (QAction* a : {ASelectPer, ARefresh, ACancel})
        toolBar()->addAction(a);
}

void TFrmRegKassa::FormShow() {
    const QDate now = today();
    // Goes before the base's FormShow, so that anything read there already uses today. A period
    // chosen during an earlier showing is dropped. Setting just the parameters avoids the extra
    // reading that SetPeriod would do on an open list.
    setPeriodParams(now, now);
    PeriodListForm::FormShow();
}
