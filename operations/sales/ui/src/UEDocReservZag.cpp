/*
 * Edits the head of a sale: date, hall, comment and shift, with the start and end shown for
 * reading only. The constructor fills the hall list and binds the date and comment; FormShow loads
 * the remaining editors by hand, and writeExtra writes back the hall and shift. The two moments
 * are not written back here.
 */
#include "operations/sales/ui/UEDocReservZag.h"

#include "CardFields.h"
#include "operations/ui/ComboFill.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLineEdit>

namespace {

// A moment shown only, empty while the sale has no period.
QDateTimeEdit* shownMoment(const char* name, QWidget* parent) {
    auto* e = CardEditor<QDateTimeEdit>(name, parent);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    // Qt shows the special text whenever the editor stands at its minimum, and a single space
    // makes that look empty; an empty string would switch the feature off.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setEnabled(false);
    return e;
}

void showMoment(QDateTimeEdit* e, const FbValue& v) {
    // A null goes in as the minimum moment, which is the value that the blank text set in
    // shownMoment stands for.
    e->setDateTime(v.isNull() ? e->minimumDateTime() : v.toDateTime());
}

} // namespace

TFrmEDocReservZag::TFrmEDocReservZag(FbDataset& docExp, OperContext& ctx,
                                     const TUserSession& session, QWidget* parent)
    : TCardForm(docExp, parent) {
    m_plain = true;
    setObjectName(QStringLiteral("FrmEDocReservZag"));
    setWindowTitle(QStringLiteral("Продажа"));
    auto* form = new QFormLayout(this);
    EDocDate = CardEditor<QDateEdit>("EDocDate", this);
    EDocDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EDocDate->setCalendarPopup(true);
    EDateTimeBeg = shownMoment("EDateTimeBeg", this);
    EDateTimeEnd = shownMoment("EDateTimeEnd", this);
    cmbZal = CardEditor<QComboBox>("cmbZal", this);
    // The halls are loaded once here, before FormShow looks for the sale's hall among them.
    FillCombo(*cmbZal, FillZalCombo(ctx));
    EKomment = CommentEdit(this);
    EIdSmena = SmenaEdit(session.User_Law[Law::ShiftNumbers], this);

    form->addRow(QStringLiteral("Дата"), EDocDate);
    form->addRow(QStringLiteral("Начало"), EDateTimeBeg);
    form->addRow(QStringLiteral("Окончание"), EDateTimeEnd);
    form->addRow(QStringLiteral("Зал"), cmbZal);
    form->addRow(QStringLiteral("Комментарий"), EKomment);
    form->addRow(QStringLiteral("Смена"), EIdSmena);
    bind(EDocDate, QStringLiteral("DOCDATE"));
    bind(EKomment, QStringLiteral("KOMMENT"));
    auto* buttons = CardButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setMinimumWidth(440);
}

void TFrmEDocReservZag::FormShow() {
    TCardForm::FormShow();
    showMoment(EDateTimeBeg, m_ds.field(QStringLiteral("DATETIME_BEG")));
    showMoment(EDateTimeEnd, m_ds.field(QStringLiteral("DATETIME_END")));
    ShowOptionalInt(EIdSmena, m_ds.field(QStringLiteral("ID_SMENA")));
    SelectComboKey(*cmbZal, m_ds.field(QStringLiteral("ID_ZAL")).toInt());
}

void TFrmEDocReservZag::writeExtra() {
    // A hall since removed is not in the list: the sale keeps it.
    if (cmbZal->currentIndex() >= 0)
        m_ds.setField(QStringLiteral("ID_ZAL"), ComboKey(*cmbZal));
    m_ds.setField(QStringLiteral("ID_SMENA"), OptionalInt(EIdSmena));
}
