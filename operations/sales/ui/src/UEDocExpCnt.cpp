/*
 * Runs the card for one goods or service line of a sale. FormShow fills the item list and copies
 * the row into the editors, recalc keeps the price and sum in step with what the user changes, and
 * writeExtra puts the editors back into the dataset. The m_shown flag separates loading from
 * editing: recalc does nothing until FormShow has finished.
 */
#include "operations/sales/ui/UEDocExpCnt.h"

#include "CardFields.h"
#include "fb/FbQuery.h"
#include "operations/Goods.h"
#include "operations/TariffCalc.h"
#include "operations/ui/ComboFill.h"
#include "shell/DecimalEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

const char* const TFrmEDocExpCnt::kQSprTov = kGoodsForSaleSql;

TFrmEDocExpCnt::TFrmEDocExpCnt(FbDataset& cnt, OperContext& ctx, const TUserSession& session,
                               QWidget* parent)
    : TCardForm(cnt, parent), m_ctx(ctx) {
    m_plain = true;
    setObjectName(QStringLiteral("FrmEDocExpCnt"));
    setWindowTitle(QStringLiteral("Продажа товара / услуги"));
    auto* form = new QFormLayout(this);
    cmbTov = CardEditor<QComboBox>("cmbTov", this);
    cmbTov->setMinimumContentsLength(30);
    EZena = NewMoneyEdit(this);
    EZena->setObjectName(QStringLiteral("EZena"));
    ECnt = CardEditor<QSpinBox>("ECnt", this);
    ECnt->setRange(0, 999999);
    ECnt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EPrcDiscount = DiscountEdit("EPrcDiscount", this);
    ESyma = SumEdit(this);
    EIdSmena = SmenaEdit(session.User_Law[Law::ShiftNumbers], this);
    EKomment = CommentEdit(this);

    form->addRow(QStringLiteral("Товар / услуга"), cmbTov);
    form->addRow(QStringLiteral("Цена"), EZena);
    form->addRow(QStringLiteral("Количество"), ECnt);
    form->addRow(QStringLiteral("Скидка, %"), EPrcDiscount);
    form->addRow(QStringLiteral("Сумма"), ESyma);
    form->addRow(QStringLiteral("Смена"), EIdSmena);
    form->addRow(QStringLiteral("Комментарий"), EKomment);
    bind(EKomment, QStringLiteral("KOMMENT"));
    auto* buttons = CardButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setMinimumWidth(460);

    connect(cmbTov, &QComboBox::currentIndexChanged, this, [this] { recalc(false); });
    // textEdited comes from typing and not from a text set by code, so a price the card fills in
    // itself does not start another recalculation. Passing true keeps the typed price from being
    // replaced by the item's.
    connect(EZena, &QLineEdit::textEdited, this, [this] { recalc(true); });
    connect(ECnt, &QSpinBox::valueChanged, this, [this] { recalc(false); });
    connect(EPrcDiscount, &DecimalEdit::valueChanged, this, [this] { recalc(false); });
}

void TFrmEDocExpCnt::FormShow() {
    // Lowered again at each showing, so that a card shown twice does not recalculate while the
    // second row loads.
    m_shown = false;
    TCardForm::FormShow();
    {
        // clear(), addItem() and the setters could each signal a change; the price editor needs no
        // blocker because only typing in it is connected.
        const QSignalBlocker blockTov(cmbTov), blockCnt(ECnt), blockDisc(EPrcDiscount);
        cmbTov->clear();
        FbQuery q(m_ctx.conn, QString::fromUtf8(kQSprTov));
        q.exec();
        while (q.next())
            cmbTov->addItem(q.value(QStringLiteral("NAME")).toString(),
                            q.value(QStringLiteral("ID_TOV")).toInt());
        // An item no longer offered (hidden, or a group since) shows by name, chosen by nobody.
        const FbValue stored = m_ds.field(QStringLiteral("ID_TOV"));
        // The text left from an earlier showing is dropped first, as it is set again only for a
        // stored item missing from the list.
        cmbTov->setPlaceholderText(QString());
        if (!SelectComboKey(*cmbTov, stored.toInt()) && !stored.isNull()) {
            FbQuery name(m_ctx.conn,
                         QStringLiteral("select NAME from SPR_TOV where ID_TOV = :ID_TOV"));
            name.setParam(QStringLiteral("ID_TOV"), stored);
            cmbTov->setPlaceholderText(name.scalar().toString());
            cmbTov->setCurrentIndex(-1);
        }
        EZena->setValue(m_ds.field(QStringLiteral("ZENA")).toExactDecimal());
        // The quantity is counted in whole pieces.
        ECnt->setValue(int(m_ds.field(QStringLiteral("CNT")).toExactDecimal().unitsAt(0)));
        EPrcDiscount->setValue(m_ds.field(QStringLiteral("PRC_DISCOUNT")).toExactDecimal());
        ESyma->setValue(m_ds.field(QStringLiteral("SYMA")).toExactDecimal());
        ShowOptionalInt(EIdSmena, m_ds.field(QStringLiteral("ID_SMENA")));
    }
    m_shown = true;
}

void TFrmEDocExpCnt::recalc(bool fromPrice) {
    if (!m_shown)
        return;
    const int idTov = ComboKey(*cmbTov);
    // Only an item picked brings its price: with none picked the line keeps its own.
    if (!fromPrice && cmbTov->currentIndex() >= 0 &&
        idTov != m_ds.field(QStringLiteral("ID_TOV")).toInt()) {
        FbQuery q(m_ctx.conn,
                  QStringLiteral("select ZENA_EXP from spr_tov where id_tov = :id_tov"));
        q.setParam(QStringLiteral("id_tov"), idTov);
        // An item other than the row's brings its price from the goods table; a null price gives
        // 0.00 instead of leaving the former item's price.
        const FbValue price = q.scalar();
        EZena->setValue(price.isNull() ? Decimal{0, 2} : price.toExactDecimal());
    }
    // The count is a whole number given as a decimal of three places: 3 pieces become
    // Decimal{3000, 3}, that is 3.000.
    ESyma->setValue(GoodsLineSum(EZena->value(), Decimal{int64_t(ECnt->value()) * 1000, 3},
                                 EPrcDiscount->value()));
}

// Writes the editors that the constructor does not hand to bind(), where only the comment is
// bound. The sum shown in ESyma is not set here.
void TFrmEDocExpCnt::writeExtra() {
    // With no item picked the line keeps the one it has (none on a new line).
    if (cmbTov->currentIndex() >= 0)
        m_ds.setField(QStringLiteral("ID_TOV"), ComboKey(*cmbTov));
    m_ds.setField(QStringLiteral("ZENA"), EZena->value());
    m_ds.setField(QStringLiteral("CNT"), Decimal{int64_t(ECnt->value()) * 1000, 3});
    m_ds.setField(QStringLiteral("PRC_DISCOUNT"), EPrcDiscount->value());
    m_ds.setField(QStringLiteral("ID_SMENA"), OptionalInt(EIdSmena));
}
