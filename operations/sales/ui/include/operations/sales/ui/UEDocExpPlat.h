#pragma once

#include "operations/sales/Payments.h"
#include "shell/DecimalEdit.h"
#include "shell/TListForm.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Платеж": the payment card over the journal's payment row. Its OK prints the receipt the
// change calls for and then stores the row (PaymentEntry); a receipt printed whose row could not
// be stored keeps the card open, marked so, and its OK then only stores. Its Cancel then reads
// "Записать позже": the payment stays in the workstation's journal to be written later.
class TFrmEDocExpPlat : public TCardForm {
    Q_OBJECT
public:
    TFrmEDocExpPlat(FbDataset& dataset, PaymentEntry& entry, const PaymentRights& rights,
                    FbConnection& conn, QWidget* parent = nullptr);

    QDateEdit* EDocDate = nullptr;
    DecimalEdit* ESyma = nullptr;
    QComboBox* cmbKassa = nullptr;
    QLineEdit* EKomment = nullptr;
    QComboBox* cmbVid = nullptr; // "Движение", never editable
    QSpinBox* EIdSmena = nullptr;
    QLabel* LPrinted = nullptr; // "Чек напечатан, платеж не записан"
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr; // "Отмена"; "Записать позже" once a kept payment is printed

    // The row as the card's fields hold it now.
    PaymentRow EditedRow() const;

    void FormShow() override;
    void accept() override;
    void reject() override;

private:
    void updateFields();

    PaymentEntry& m_entry;
    PaymentRights m_rights;
    FbConnection& m_conn;
};
