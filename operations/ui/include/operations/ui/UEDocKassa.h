#pragma once

#include "shell/TListForm.h"
#include "shell/UTQUserLaw.h"

#include <QHash>

class DecimalEdit;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;

// "Кассовый документ": one cash document. Its lists (counterparties, employees, desks, items)
// are read anew each time it is shown. On a change the date, desk and amount open disabled and
// the user's rights enable them; the shift is open only to its right. Choosing an item sets
// "Вид" to the item's kind. OK needs a desk; the amount and the kind are the save's to refuse
// (CheckCashDoc) or to ask about (CashDocConfirmation), after which the card opens again with
// what was typed.
class TFrmEDocKassa : public TCardForm {
    Q_OBJECT
public:
    TFrmEDocKassa(FbDataset& dataset, const TUserLaw& law, TListController::CardMode mode,
                  QWidget* parent = nullptr);

    QLineEdit* EId = nullptr;      // "Код", shown only
    QDateEdit* EDate = nullptr;    // "Дата"
    QSpinBox* ENum = nullptr;      // "Номер"
    QComboBox* CmbPred = nullptr;  // "Контрагент"
    QComboBox* CmbSotr = nullptr;  // "Сотрудник"
    QComboBox* CmbKassa = nullptr; // "Касса"
    QComboBox* CmbStat = nullptr;  // "Статья"
    QLineEdit* EKomment = nullptr; // "Комментарий"
    QComboBox* CmbVid = nullptr;   // "Вид"
    DecimalEdit* ESyma = nullptr;  // "Сумма"
    QSpinBox* ESmena = nullptr;    // "Смена"

    void FormShow() override;

protected:
    bool validate() override;

private:
    const TUserLaw m_law; // a copy: the card may outlive the rights it was given
    TListController::CardMode m_mode;
    QHash<int, int> m_itemKinds; // SPR_STAT.VID by ID_STAT
    bool m_shown = false;        // the row's values are in the editors
};
