#pragma once

#include "operations/ui/ListForms.h"

class QLineEdit;

// "Контрагенты": the counterparties that cash documents name.
class TFrmSprPred : public ReferenceBookForm {
    Q_OBJECT
public:
    explicit TFrmSprPred(FbConnection& conn, QWidget* parent = nullptr);

protected:
    bool ShowCard(TListController::CardMode mode) override;
};

// "Контрагент": name, telephone, address and comment.
class TFrmESprPred : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprPred(FbDataset& dataset, QWidget* parent = nullptr);
    QLineEdit* EName = nullptr;
    QLineEdit* EPhone = nullptr;
    QLineEdit* EAddress = nullptr;
    QLineEdit* EKomment = nullptr;
};
