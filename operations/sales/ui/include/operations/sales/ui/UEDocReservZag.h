#pragma once

#include "operations/OperDB.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;

// "Продажа": the header of a sale (the journal's current QDocExp row, being inserted or edited):
// its date, planned span (shown only), hall, comment and shift. The fields are written into the
// row on OK; the caller posts. It checks nothing of its own.
class TFrmEDocReservZag : public TCardForm {
    Q_OBJECT
public:
    TFrmEDocReservZag(FbDataset& docExp, OperContext& ctx, const TUserSession& session,
                      QWidget* parent = nullptr);

    QDateEdit* EDocDate = nullptr;
    QDateTimeEdit* EDateTimeBeg = nullptr; // always disabled
    QDateTimeEdit* EDateTimeEnd = nullptr; // always disabled
    QComboBox* cmbZal = nullptr;           // "Все" 0, then the halls; the journal disables it
    QLineEdit* EKomment = nullptr;
    QSpinBox* EIdSmena = nullptr; // right 28

    void FormShow() override;

protected:
    void writeExtra() override;
};
