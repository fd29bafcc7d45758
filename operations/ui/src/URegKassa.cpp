#include "operations/ui/URegKassa.h"

#include "operations/CashDocs.h"
#include "operations/ui/ListParts.h"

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
    // Read only: a double click opens nothing.
    for (QAction* a : {AAdd, ADel, AMod, ACopy, AHelp})
        dropAction(a);
    toolBar()->clear();
    for (QAction* a : {ASelectPer, ARefresh, ACancel})
        toolBar()->addAction(a);
}

void TFrmRegKassa::FormShow() {
    const QDate now = today();
    setPeriodParams(now, now);
    PeriodListForm::FormShow();
}
