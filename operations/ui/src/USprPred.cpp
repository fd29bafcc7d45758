/*
 * Shows the counterparties as a reference book and edits the current one in a card of four text
 * fields. The list form supplies the columns, the defaults of a new record and the delete guard.
 * The card writes through the same dataset, and its result tells the controller whether the user
 * confirmed.
 */
#include "operations/ui/USprPred.h"

#include "operations/CashBooks.h"
#include "operations/ui/ListParts.h"

#include <QFormLayout>
#include <QLineEdit>

TFrmSprPred::TFrmSprPred(FbConnection& conn, QWidget* parent)
    : ReferenceBookForm(conn, CounterpartyListDefinition(),
                        {NumberColumn("ID_PRED", "Код"), TextColumn("NAME", "Наименование"),
                         TextColumn("PHONE", "Телефон"), TextColumn("ADDRESS", "Адрес"),
                         TextColumn("KOMMENT", "Комментарий")},
                        parent) {
    setWindowTitle(QStringLiteral("Контрагенты"));
    // Neither the grid nor the card shows ID_GROUP, so the user could not supply it; a new record
    // gets it here.
    controller().onNewRecord = [](FbDataset& d) { d.setField(QStringLiteral("ID_GROUP"), 0); };
    // A counterparty that cash documents still name stays, and the window says why.
    GuardReferenceDelete(controller(), CounterpartyUses(),
                         [this](const QString& t) { showError(t); });
}

bool TFrmSprPred::ShowCard(TListController::CardMode) {
    TFrmESprPred card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

TFrmESprPred::TFrmESprPred(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Контрагент"));
    auto* form = new QFormLayout(this);
    // Builds one text row: the length limit is set before the row is bound, and the edit is
    // returned for the member that keeps it.
    auto line = [this, form](const char* caption, const char* field, int length) {
        auto* e = new QLineEdit;
        e->setMaxLength(length);
        AddCardRow(*this, *form, caption, e, field);
        return e;
    };
    EName = line("Наименование", "NAME", 250);
    EPhone = line("Телефон", "PHONE", 100);
    EAddress = line("Адрес", "ADDRESS", 250);
    EKomment = line("Комментарий", "KOMMENT", 1000);
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}
