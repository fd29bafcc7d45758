#include "operations/ui/USprPred.h"

#include "operations/CashBooks.h"
#include "operations/ui/ListParts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QToolBar>

TFrmSprPred::TFrmSprPred(FbConnection& conn, QWidget* parent)
    : TListForm(conn, CounterpartyListDefinition(),
                {NumberColumn("ID_PRED", "Код"), TextColumn("NAME", "Наименование"),
                 TextColumn("PHONE", "Телефон"), TextColumn("ADDRESS", "Адрес"),
                 TextColumn("KOMMENT", "Комментарий")},
                parent) {
    setWindowTitle(QStringLiteral("Контрагенты"));
    dropAction(ACopy);
    dropAction(ARefresh);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, AHelp, ACancel})
        toolBar()->addAction(a);
    controller().onNewRecord = [](FbDataset& d) { d.setField(QStringLiteral("ID_GROUP"), 0); };
}

bool TFrmSprPred::ShowCard(TListController::CardMode) {
    TFrmESprPred card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

TFrmESprPred::TFrmESprPred(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Контрагент"));
    auto* form = new QFormLayout(this);
    auto line = [this, form](const char* caption, const char* field, int length) {
        auto* e = new QLineEdit;
        e->setMaxLength(length);
        form->addRow(QString::fromUtf8(caption), e);
        bind(e, QString::fromLatin1(field));
        return e;
    };
    EName = line("Наименование", "NAME", 250);
    EPhone = line("Телефон", "PHONE", 100);
    EAddress = line("Адрес", "ADDRESS", 250);
    EKomment = line("Комментарий", "KOMMENT", 1000);
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}
