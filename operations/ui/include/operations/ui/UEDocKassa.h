#pragma once

#include "shell/TListForm.h"
#include "shell/UTQUserLaw.h"

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// "Кассовый документ": one cash document. Its lists (counterparties, employees, desks, items)
// are read anew each time it is shown. On a change the date, desk and amount open disabled and
// the user's rights enable them; the shift is open only to its right. OK needs a desk.
class TFrmEDocKassa : public TCardForm {
    Q_OBJECT
public:
    TFrmEDocKassa(FbDataset& dataset, const TUserLaw& law, TListController::CardMode mode,
                  QWidget* parent = nullptr);

    QLineEdit* EId = nullptr;        // "Код", shown only
    QDateEdit* EDate = nullptr;      // "Дата"
    QSpinBox* ENum = nullptr;        // "Номер"
    QComboBox* CmbPred = nullptr;    // "Контрагент"
    QComboBox* CmbSotr = nullptr;    // "Сотрудник"
    QComboBox* CmbKassa = nullptr;   // "Касса"
    QComboBox* CmbStat = nullptr;    // "Статья"
    QLineEdit* EKomment = nullptr;   // "Комментарий"
    QComboBox* CmbVid = nullptr;     // "Вид"
    QDoubleSpinBox* ESyma = nullptr; // "Сумма"
    QSpinBox* ESmena = nullptr;      // "Смена"

    void FormShow() override;

protected:
    bool validate() override;

private:
    const TUserLaw m_law; // a copy: the card may outlive the rights it was given
    TListController::CardMode m_mode;
};
