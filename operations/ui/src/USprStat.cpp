/*
 * Shows the income and expense items as a reference book and edits the current one in a card. The
 * list form sets the starting values of a new item and guards deletion, while the card binds its
 * inputs to the same dataset row. The kind is kept as a number and shown by its caption in both
 * places.
 */
#include "operations/ui/USprStat.h"

#include "operations/CashBooks.h"
#include "operations/ui/ListParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <limits>

TFrmSprStat::TFrmSprStat(FbConnection& conn, QWidget* parent)
    : ReferenceBookForm(conn, IncomeItemListDefinition(),
                        {NumberColumn("ID_STAT", "Код"), NumberColumn("IDX", "Порядок"),
                         CaptionColumn("VID", "Вид", CashKindCaption),
                         TextColumn("NAME", "Наименование"), TextColumn("KOMMENT", "Комментарий")},
                        parent) {
    setWindowTitle(QStringLiteral("Статьи доходов и расходов"));
    // The card of a new item opens with order 1 and the income kind already set, so the user need
    // only change what differs.
    controller().onNewRecord = [](FbDataset& d) {
        d.setField(QStringLiteral("IDX"), 1);
        d.setField(QStringLiteral("VID"), kCashIncome);
    };
    // An item that cash documents still name stays, and the window says why.
    GuardReferenceDelete(controller(), IncomeItemUses(),
                         [this](const QString& t) { showError(t); });
}

bool TFrmSprStat::ShowCard(TListController::CardMode) {
    TFrmESprStat card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

TFrmESprStat::TFrmESprStat(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Статья доходов / расходов"));
    auto* form = new QFormLayout(this);
    // With the default range of 0 to 99 a stored order of 250 would show as 99, and OK would then
    // save 99.
    EIdx = new QSpinBox;
    // Any order a row holds, so that an untouched OK keeps it.
    EIdx->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    CmbVid = new QComboBox;
    for (const auto& [value, caption] : CashKindCaptions())
        CmbVid->addItem(caption, value);
    EName = new QLineEdit;
    // Keeps the user from typing a name longer than 250 characters.
    EName->setMaxLength(250);
    EKomment = new QLineEdit;
    EKomment->setMaxLength(1000);
    AddCardRow(*this, *form, "Порядок", EIdx, "IDX");
    AddCardRow(*this, *form, "Вид", CmbVid, "VID");
    AddCardRow(*this, *form, "Наименование", EName, "NAME");
    AddCardRow(*this, *form, "Комментарий", EKomment, "KOMMENT");
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}
