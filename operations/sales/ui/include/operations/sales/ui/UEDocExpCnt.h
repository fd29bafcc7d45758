#pragma once

#include "operations/OperDB.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

class DecimalEdit;
class QComboBox;
class QLineEdit;
class QSpinBox;

// "Продажа товара / услуги": an extra goods line of a sale (the journal's current QDocExpCnt
// row, being inserted or edited). It offers the goods and services a sale can carry, not their
// groups. Picking another item than the line's stored one takes the item's price; the sum shown
// is the line's price x quantity less the discount, in kopecks. The fields are written into the
// row on OK; the caller posts. It checks nothing of its own: a line without an item or with a
// negative price is the journal's save to refuse (CheckGoodsLine), the card then shown again.
class TFrmEDocExpCnt : public TCardForm {
    Q_OBJECT
public:
    TFrmEDocExpCnt(FbDataset& cnt, OperContext& ctx, const TUserSession& session,
                   QWidget* parent = nullptr);

    QComboBox* cmbTov = nullptr;         // QSprTov: the goods not hidden, by name
    DecimalEdit* EZena = nullptr;        // money
    QSpinBox* ECnt = nullptr;            // whole pieces
    DecimalEdit* EPrcDiscount = nullptr; // 0..100 %
    DecimalEdit* ESyma = nullptr;        // always disabled
    QSpinBox* EIdSmena = nullptr;        // right 28
    QLineEdit* EKomment = nullptr;

    // The goods list: the items shown that are no group of others, by name (kGoodsForSaleSql).
    static const char* const kQSprTov;

    void FormShow() override;

protected:
    void writeExtra() override;

private:
    // The price and sum worked out after a change; fromPrice when the price itself changed.
    void recalc(bool fromPrice);

    OperContext& m_ctx;
    bool m_shown = false;
};
