#pragma once

#include "operations/ui/ListForms.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

// "Статьи доходов и расходов": the items of income and expense that cash documents name.
class TFrmSprStat : public ReferenceBookForm {
    Q_OBJECT
public:
    explicit TFrmSprStat(FbConnection& conn, QWidget* parent = nullptr);

protected:
    bool ShowCard(TListController::CardMode mode) override;
};

// "Статья доходов / расходов": order, kind, name and comment of an item.
class TFrmESprStat : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprStat(FbDataset& dataset, QWidget* parent = nullptr);
    QSpinBox* EIdx = nullptr;
    QComboBox* CmbVid = nullptr;
    QLineEdit* EName = nullptr;
    QLineEdit* EKomment = nullptr;
};
