/*
 * Edits one payment or return of a sale, leaving the decisions to a PaymentEntry. FormShow loads
 * the row and updateFields asks the entry which fields may be changed; OK gathers the editors into
 * a PaymentRow and offers it to the entry, and Cancel asks the entry too. The card closes only
 * when the entry agrees, so after an OK that does not close it the card stays open with its field
 * states refreshed.
 */
#include "operations/sales/ui/UEDocExpPlat.h"

#include "operations/OperDB.h"
#include "operations/sales/SalesTexts.h"
#include "operations/ui/ComboFill.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace {
constexpr const char* kCancelText = "Отмена";
} // namespace

TFrmEDocExpPlat::TFrmEDocExpPlat(FbDataset& dataset, PaymentEntry& entry,
                                 const PaymentRights& rights, FbConnection& conn, QWidget* parent)
    : TCardForm(dataset, parent), m_entry(entry), m_rights(rights), m_conn(conn) {
    m_plain = true;
    setObjectName(QStringLiteral("FrmEDocExpPlat"));
    setWindowTitle(QStringLiteral("Платеж"));
    auto* box = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    box->addLayout(form);

    EDocDate = new QDateEdit(this);
    EDocDate->setObjectName(QStringLiteral("EDocDate"));
    EDocDate->setCalendarPopup(true);
    EDocDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The money field of every card: whole kopecks; a sign is let through so that the card can
    // say why it refuses it.
    ESyma = NewMoneyEdit(this);
    ESyma->setObjectName(QStringLiteral("ESyma"));
    cmbKassa = new QComboBox(this);
    cmbKassa->setObjectName(QStringLiteral("cmbKassa"));
    EKomment = new QLineEdit(this);
    EKomment->setObjectName(QStringLiteral("EKomment"));
    EKomment->setMaxLength(1000);
    cmbVid = new QComboBox(this);
    cmbVid->setObjectName(QStringLiteral("cmbVid"));
    for (int vid : {kPaymentVid, kReturnVid})
        cmbVid->addItem(PaymentKindName(vid), vid);
    // The kind is shown but not chosen here: the list stays disabled, and EditedRow leaves the
    // kind as it was in the original row.
    cmbVid->setEnabled(false);
    EIdSmena = new QSpinBox(this);
    EIdSmena->setObjectName(QStringLiteral("EIdSmena"));
    // A QSpinBox stops at 99 by default, which would cut a larger shift number.
    EIdSmena->setRange(0, std::numeric_limits<int>::max());
    EIdSmena->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    form->addRow(QStringLiteral("Дата"), EDocDate);
    form->addRow(QStringLiteral("Сумма"), ESyma);
    form->addRow(QStringLiteral("Касса"), cmbKassa);
    form->addRow(QStringLiteral("Комментарий"), EKomment);
    form->addRow(QStringLiteral("Движение"), cmbVid);
    form->addRow(QStringLiteral("Смена"), EIdSmena);
    bind(EDocDate, QStringLiteral("FDATE"));
    bind(cmbKassa, QStringLiteral("ID_KASSA"));
    bind(EKomment, QStringLiteral("KOMMENT"));
    bind(cmbVid, QStringLiteral("VID"));
    bind(EIdSmena, QStringLiteral("ID_SMENA"));

    LPrinted = new QLabel(QString::fromUtf8(PaymentTexts::kPrintedMark), this);
    LPrinted->setObjectName(QStringLiteral("LPrinted"));
    LPrinted->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    LPrinted->setVisible(false);
    box->addWidget(LPrinted);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BOk = buttons->button(QDialogButtonBox::Ok);
    BCancel = buttons->button(QDialogButtonBox::Cancel);
    BCancel->setText(QString::fromUtf8(kCancelText));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    setMinimumWidth(380);
}

void TFrmEDocExpPlat::FormShow() {
    // The desks first, so that the row's desk is found among them.
    OperContext ctx{m_conn, {}, nullptr};
    FillCombo(*cmbKassa, FillKassaCombo(ctx));
    TCardForm::FormShow();
    // The sum is not bound, so it is loaded here by hand, after the base class has done its own
    // showing.
    ESyma->setValue(m_ds.field(QStringLiteral("SYMA")).toDecimal(2));
    updateFields();
}

void TFrmEDocExpPlat::updateFields() {
    // Asked afresh at each call, because the entry's printed and kept states can change while the
    // card is open.
    const PaymentCardFields f = m_entry.editable(m_rights);
    EDocDate->setEnabled(f.date);
    ESyma->setEnabled(f.syma);
    cmbKassa->setEnabled(f.kassa);
    EIdSmena->setEnabled(f.smena);
    LPrinted->setVisible(m_entry.printed());
    // Once printed, Cancel no longer drops the payment: it leaves it to be written later.
    BCancel->setText(QString::fromUtf8(m_entry.kept() ? PaymentTexts::kWriteLater : kCancelText));
}

PaymentRow TFrmEDocExpPlat::EditedRow() const {
    // Copying the original first carries over the fields that are not set below.
    PaymentRow r = m_entry.original();
    r.fdate = EDocDate->date();
    r.syma = ESyma->value();
    r.idKassa = ComboKey(*cmbKassa, 0);
    r.komment = EKomment->text();
    r.idSmena = EIdSmena->value();
    return r;
}

void TFrmEDocExpPlat::accept() {
    // The field being edited gives up its value before it is read.
    BOk->setFocus();
    const PaymentEntry::Result result = m_entry.Ok(EditedRow());
    // The fields are refreshed whatever the result, since a payment that is not closed stays on
    // the screen and the entry may have changed what can be edited.
    updateFields();
    // The base class accepts only on Closed; for any other result the typed values remain for
    // another try.
    if (result == PaymentEntry::Result::Closed)
        TCardForm::accept();
}

// Escape and the window's close button arrive here as well as Cancel, so the entry is asked on
// each of these ways out.
void TFrmEDocExpPlat::reject() {
    if (m_entry.Cancel())
        TCardForm::reject();
}
