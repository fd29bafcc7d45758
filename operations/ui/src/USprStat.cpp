#include "operations/ui/USprStat.h"

#include "operations/CashBooks.h"
#include "operations/ui/ListParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <limits>

TFrmSprStat::TFrmSprStat(FbConnection& conn, QWidget* parent)
    : TListForm(conn, IncomeItemListDefinition(),
                {NumberColumn("ID_STAT", "Код"), NumberColumn("IDX", "Порядок"),
                 CaptionColumn("VID", "Вид", CashKindCaption), TextColumn("NAME", "Наименование"),
                 TextColumn("KOMMENT", "Комментарий"), NumberColumn("VID_MOVE", "Вид")},
                parent) {
    setWindowTitle(QStringLiteral("Статьи доходов и расходов"));
    dropAction(ACopy);
    dropAction(ARefresh);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, AHelp, ACancel})
        toolBar()->addAction(a);
    controller().onNewRecord = [](FbDataset& d) {
        d.setField(QStringLiteral("IDX"), 1);
        d.setField(QStringLiteral("VID"), kCashIncome);
    };
}

bool TFrmSprStat::ShowCard(TListController::CardMode) {
    TFrmESprStat card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

TFrmESprStat::TFrmESprStat(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Статья доходов / расходов"));
    auto* form = new QFormLayout(this);
    EIdx = new QSpinBox;
    // Any order a row holds, so that an untouched OK keeps it.
    EIdx->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    CmbVid = new QComboBox;
    for (const auto& [value, caption] : CashKindCaptions())
        CmbVid->addItem(caption, value);
    EName = new QLineEdit;
    EName->setMaxLength(250);
    EKomment = new QLineEdit;
    EKomment->setMaxLength(1000);
    form->addRow(QStringLiteral("Порядок"), EIdx);
    form->addRow(QStringLiteral("Вид"), CmbVid);
    form->addRow(QStringLiteral("Наименование"), EName);
    form->addRow(QStringLiteral("Комментарий"), EKomment);
    bind(EIdx, QStringLiteral("IDX"));
    bind(CmbVid, QStringLiteral("VID"));
    bind(EName, QStringLiteral("NAME"));
    bind(EKomment, QStringLiteral("KOMMENT"));
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}
