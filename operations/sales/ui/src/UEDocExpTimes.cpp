/*
 * Edits one period of a sale: its kind, start and end, tariff, price, count and clients. RshTariff
 * rebuilds the price lists and applies the chosen tariff line when the kind, time or tariff
 * changes; RshSum then works out the sum, and a change of price, count, discount or clients starts
 * it directly. m_priceZag and m_priceCnt hold the chosen keys across refills, m_shown holds both
 * passes back during loading, and is_rsh keeps the tariff pass from nesting. OK checks the rules,
 * writes the row and calls savePeriod if one was given.
 */
#include "operations/sales/ui/UEDocExpTimes.h"

#include "CardFields.h"
#include "fb/FbQuery.h"
#include "operations/sales/PeriodCardRules.h"
#include "operations/sales/SalesTexts.h"
#include "operations/ui/ComboFill.h"
#include "shell/DecimalEdit.h"
#include "shell/ErrorReport.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

const QString kTimeBeg = QStringLiteral("TIME_BEG");
const QString kTimeEnd = QStringLiteral("TIME_END");

// A moment as the user reads it: to the minute.
QDateTime toMinute(const QDateTime& t) {
    // The seconds are dropped, not rounded: 14:35:48 becomes 14:35:00.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

// A date and time editor with its "Сейчас" and "Сегодня" buttons beside it.
QWidget* momentRow(QDateTimeEdit*& edit, QPushButton*& now, QPushButton*& today, const char* name,
                   QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    edit = new QDateTimeEdit(row);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edit->setCalendarPopup(true);
    now = new QPushButton(QStringLiteral("Сейчас"), row);
    today = new QPushButton(QStringLiteral("Сегодня"), row);
    // In a dialog push buttons are auto-default, so without this Enter could press one of these
    // instead of OK.
    for (QPushButton* b : {now, today})
        b->setAutoDefault(false);
    box->addWidget(edit, 1);
    box->addWidget(now);
    box->addWidget(today);
    return row;
}

// A value below zero counts as nobody in the sums, while writeFields hands the same editor to
// OptionalInt.
int peopleOf(const QSpinBox* spin) {
    return spin->value() < 0 ? 0 : spin->value();
}

} // namespace

TFrmEDocExpTimes::TFrmEDocExpTimes(FbDataset& times, OperContext& ctx, const TUserSession& session,
                                   QWidget* parent)
    : TCardForm(times, parent), m_ctx(ctx), m_session(session) {
    m_plain = true;
    setObjectName(QStringLiteral("FrmEDocExpTimes"));
    setWindowTitle(QStringLiteral("Период"));
    auto* form = new QFormLayout(this);

    const TUserLaw& law = session.User_Law;
    CmbVid = CardEditor<QComboBox>("CmbVid", this);
    for (int vid : {int(VidMain), int(VidExtension), int(VidService)})
        CmbVid->addItem(PeriodKindName(vid), vid);
    CmbVid->setEnabled(law[Law::SalesPeriodKind]);
    QWidget* begRow = momentRow(CalBeg, BBegNow, BBegToday, "CalBeg", this);
    QWidget* endRow = momentRow(CalEnd, BEndNow, BEndToday, "CalEnd", this);
    EKomment = CommentEdit(this);
    cmbPriceZag = CardEditor<QComboBox>("cmbPriceZag", this);
    cmbPriceCnt = CardEditor<QComboBox>("cmbPriceCnt", this);
    for (QComboBox* c : {cmbPriceZag, cmbPriceCnt})
        c->setMinimumContentsLength(28);
    EZena = CardEditor<DecimalEdit>("EZena", this, 2);
    EZena->setEnabled(law[Law::SalesPrice]);
    ECnt = CardEditor<DecimalEdit>("ECnt", this, 3);
    ECnt->setRange(Decimal{-999999, 0}, Decimal{999999, 0});
    EDiscount = DiscountEdit("EDiscount", this);
    ESyma = SumEdit(this);
    EIdSmena = SmenaEdit(law[Law::ShiftNumbers], this);
    ECntPeople = CardEditor<QSpinBox>("ECntPeople", this);
    SetUpOptionalInt(ECntPeople);
    ECntPeople->setMaximum(9999);

    form->addRow(QStringLiteral("Вид периода"), CmbVid);
    form->addRow(QStringLiteral("Начало"), begRow);
    form->addRow(QStringLiteral("Окончание"), endRow);
    form->addRow(QStringLiteral("Комментарий"), EKomment);
    form->addRow(QStringLiteral("Прайс лист"), cmbPriceZag);
    form->addRow(QStringLiteral("Тариф"), cmbPriceCnt);
    form->addRow(QStringLiteral("Цена"), EZena);
    form->addRow(QStringLiteral("Количество"), ECnt);
    form->addRow(QStringLiteral("Скидка, %"), EDiscount);
    form->addRow(QStringLiteral("Сумма"), ESyma);
    form->addRow(QStringLiteral("Смена"), EIdSmena);
    form->addRow(QStringLiteral("Клиентов"), ECntPeople);
    auto* buttons = CardButtons(this);
    BOk = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    connect(CmbVid, &QComboBox::currentIndexChanged, this, [this] { RshTariff(); });
    connect(CalBeg, &QDateTimeEdit::dateTimeChanged, this, [this] { RshTariff(); });
    connect(CalEnd, &QDateTimeEdit::dateTimeChanged, this, [this] { RshTariff(); });
    // The key is noted before the pass, because RshTariff refills this list and then looks for
    // m_priceZag in it; the old key would bring the old choice back.
    connect(cmbPriceZag, &QComboBox::currentIndexChanged, this, [this] {
        m_priceZag = ComboKey(*cmbPriceZag);
        RshTariff();
    });
    connect(cmbPriceCnt, &QComboBox::currentIndexChanged, this, [this] {
        m_priceCnt = ComboKey(*cmbPriceCnt);
        RshTariff();
    });
    // These change the sum alone. Running the tariff pass here would set the price and count again
    // over what the user has just typed.
    for (DecimalEdit* e : {EZena, ECnt, EDiscount})
        connect(e, &DecimalEdit::valueChanged, this, [this] { RshSum(); });
    connect(ECntPeople, &QSpinBox::valueChanged, this, [this] { RshSum(); });
    connect(BBegNow, &QPushButton::clicked, this,
            [this] { CalBeg->setDateTime(toMinute(m_ctx.now())); });
    connect(BBegToday, &QPushButton::clicked, this,
            [this] { CalBeg->setDateTime(QDateTime(m_ctx.now().date(), QTime(0, 0))); });
    connect(BEndNow, &QPushButton::clicked, this,
            [this] { CalEnd->setDateTime(toMinute(m_ctx.now())); });
    connect(BEndToday, &QPushButton::clicked, this,
            [this] { CalEnd->setDateTime(QDateTime(m_ctx.now().date(), QTime(0, 0))); });
}

// The hall, the state of the start field and the save step are set before exec(), as the first
// tariff pass and the OK handler use them.
bool TFrmEDocExpTimes::Run(FbDataset& times, OperContext& ctx, const TUserSession& session,
                           const PeriodCardRequest& request, QWidget* parent) {
    TFrmEDocExpTimes card(times, ctx, session, parent);
    card.id_zal = request.idZal;
    card.CalBeg->setEnabled(request.begEnabled);
    card.savePeriod = request.save;
    return card.exec() == QDialog::Accepted;
}

void TFrmEDocExpTimes::tell(const QString& text, bool error) {
    if (showMessage)
        showMessage(text, error);
    else if (error)
        QMessageBox::critical(this, windowTitle(), text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

// --- Showing ---------------------------------------------------------------------------------

void TFrmEDocExpTimes::FormShow() {
    // Both flags are down while the editors are filled, so neither pass runs on a half-loaded row.
    m_shown = false;
    is_rsh = 0;
    TCardForm::FormShow();
    {
        const QSignalBlocker b1(CmbVid), b2(CalBeg), b3(CalEnd), b4(EZena), b5(ECnt), b6(EDiscount),
            b7(ECntPeople);
        SelectComboKey(*CmbVid, m_ds.field(QStringLiteral("VID")).toInt());
        CalBeg->setDateTime(m_ds.field(kTimeBeg).toDateTime());
        CalEnd->setDateTime(m_ds.field(kTimeEnd).toDateTime());
        EKomment->setText(m_ds.field(QStringLiteral("KOMMENT")).toString());
        EZena->setValue(m_ds.field(QStringLiteral("ZENA_PRICE")).toExactDecimal());
        ECnt->setValue(m_ds.field(QStringLiteral("CNT_PRICE")).toExactDecimal());
        EDiscount->setValue(m_ds.field(QStringLiteral("PRC_DISCOUNT")).toExactDecimal());
        ESyma->setValue(m_ds.field(QStringLiteral("SYMA")).toExactDecimal());
        ShowOptionalInt(EIdSmena, m_ds.field(QStringLiteral("ID_SMENA")));
        ShowOptionalInt(ECntPeople, m_ds.field(QStringLiteral("CNT_PEOPLE")));
    }
    // The keys are kept twice: the working pair follows the user's choice, the start pair tells
    // RshTariff whether the row's own tariff is still chosen.
    m_priceZag = id_price_zag_start = m_ds.field(QStringLiteral("ID_PRICE_ZAG")).toInt();
    m_priceCnt = id_price_cnt_start = m_ds.field(QStringLiteral("ID_PRICE_CNT")).toInt();
    is_rsh = 1;
    m_shown = true;
    // This first pass fills the two price lists, which the loading above leaves alone, and looks
    // for the stored keys in them.
    RshTariff();

    // A closed visit keeps its end, tariff, price, clients, count and discount.
    FbQuery q(m_ctx.conn,
              QStringLiteral("select DATETIME_END_FACT from DOC_EXP where id_doc = :id_doc"));
    q.setParam(QStringLiteral("id_doc"), m_ds.field(QStringLiteral("ID_DOC")));
    // This has to follow the first tariff pass, which sets the enabled state of the tariff list,
    // the clients and the count itself.
    if (!q.scalar().isNull())
        for (QWidget* w : std::initializer_list<QWidget*>{CalEnd, cmbPriceCnt, EZena, ECntPeople,
                                                          ECnt, EDiscount})
            w->setEnabled(false);
    // The stored start is compared with the present moment, not the one in the editor. This can
    // only lock the field, so a start that Run has locked stays locked.
    if (!m_session.User_Law[Law::SalesPast] &&
        toWallSeconds(m_ds.field(kTimeBeg).toDateTime()) < toWallSeconds(m_ctx.now()))
        CalBeg->setEnabled(false);
}

// --- Tariff and sum passes -------------------------------------------------------------------

void TFrmEDocExpTimes::RshTariff() {
    if (!m_shown)
        return;
    // The hall is read from the sale again on each pass, even one that stops at the check below;
    // without a sale row the hall given to Run stays.
    RunGuarded(
        [this] {
            FbQuery q(m_ctx.conn,
                      QStringLiteral("select id_zal from doc_exp where id_doc = :id_doc"));
            q.setParam(QStringLiteral("id_doc"), m_ds.field(QStringLiteral("ID_DOC")));
            q.exec();
            if (q.next())
                id_zal = q.value(0).toInt();
        },
        windowTitle(), [this](const QString& t) { tell(t, true); });
    if (is_rsh == 0)
        return;
    // From here every path must reach the line that sets is_rsh back to 1, or later changes would
    // no longer refresh the tariff. The steps below therefore must not let an error out.
    is_rsh = 0;
    const int vid = ComboKey(*CmbVid);
    const QDateTime begin = CalBeg->dateTime(), end = CalEnd->dateTime();
    RunGuarded(
        [&] {
            {
                // Refilling the list moves its current index, and the connected handler would then
                // overwrite m_priceZag before it has been looked up.
                const QSignalBlocker block(cmbPriceZag);
                FillCombo(*cmbPriceZag, FillPriceCombo(m_ctx, begin.date()));
                // A price list that is not offered on the new start date gives way to the first
                // one offered, and the member then follows what is really selected.
                if (!SelectComboKey(*cmbPriceZag, m_priceZag) && cmbPriceZag->count() > 0)
                    cmbPriceZag->setCurrentIndex(0);
                m_priceZag = ComboKey(*cmbPriceZag);
                cmbPriceZag->setEnabled(cmbPriceZag->count() > 1);
            }
            const QSignalBlocker block(cmbPriceCnt);
            // The tariffs depend on the price list settled just above, so this list is filled
            // second; the hall, the kind and both moments narrow it too.
            FillCombo(*cmbPriceCnt, FillTariffCombo(m_ctx, m_priceZag, id_zal, vid, begin, end));
            if (!SelectComboKey(*cmbPriceCnt, m_priceCnt) && cmbPriceCnt->count() > 0)
                cmbPriceCnt->setCurrentIndex(0);
            m_priceCnt = ComboKey(*cmbPriceCnt);
        },
        windowTitle(), [this](const QString& t) { tell(t, true); });
    // A line that cannot be read leaves the price, clients and count as they were.
    try {
        const TariffLine line =
            ReadTariffLine(m_ctx, m_priceZag, m_priceCnt).value_or(TariffLine{});
        // Say the row was opened with list 3 and tariff 7. The first pass finds both, keeps the
        // stored price and sets the start key to 0; when the end is moved later, 3 no longer
        // equals 0 and the price is taken from the tariff line.
        const bool keep = m_priceZag == id_price_zag_start && m_priceCnt == id_price_cnt_start;
        if (keep)
            id_price_zag_start = 0; // only the first match keeps a price entered by hand
        const int people = peopleOf(ECntPeople);
        // The length goes in as seconds: 10:00 to 11:30 is 5400.
        const PeriodTariffValues v = ApplyTariffLine(line, keep, EZena->value(), people,
                                                     toWallSeconds(end) - toWallSeconds(begin));
        if (!keep)
            EZena->setValue(v.zena);
        ECntPeople->setEnabled(v.peopleEditable);
        // A clients value below zero was read as 0 above; setting the field only on a change keeps
        // it from turning into a real 0.
        if (v.people != people)
            ECntPeople->setValue(v.people);
        ECnt->setValue(v.cnt);
        ECnt->setEnabled(v.cntEditable);
        // The setters above may each have started RshSum with some values still old; this last
        // call sees them all.
        RshSum();
    } catch (...) {
    }
    cmbPriceCnt->setEnabled(cmbPriceCnt->count() > 1);
    is_rsh = 1;
}

void TFrmEDocExpTimes::RshSum() {
    if (!m_shown)
        return;
    ESyma->setValue(
        PeriodSum(EZena->value(), ECnt->value(), EDiscount->value(), peopleOf(ECntPeople)));
}

// --- OK --------------------------------------------------------------------------------------

void TFrmEDocExpTimes::writeFields() {
    // accept calls this only when there are no refusals, so a refused card leaves the row as it
    // was.
    m_ds.setField(QStringLiteral("VID"), ComboKey(*CmbVid));
    m_ds.setField(kTimeBeg, CalBeg->dateTime());
    m_ds.setField(kTimeEnd, CalEnd->dateTime());
    m_ds.setField(QStringLiteral("KOMMENT"), EKomment->text());
    m_ds.setField(QStringLiteral("ID_PRICE_ZAG"), m_priceZag);
    m_ds.setField(QStringLiteral("ID_PRICE_CNT"), m_priceCnt);
    m_ds.setField(QStringLiteral("ZENA_PRICE"), EZena->value());
    m_ds.setField(QStringLiteral("CNT_PRICE"), ECnt->value());
    m_ds.setField(QStringLiteral("PRC_DISCOUNT"), EDiscount->value());
    m_ds.setField(QStringLiteral("ID_SMENA"), OptionalInt(EIdSmena));
    m_ds.setField(QStringLiteral("CNT_PEOPLE"), OptionalInt(ECntPeople));
}

void TFrmEDocExpTimes::accept() {
    BOk->setFocus();
    PeriodOkInput in;
    in.begin = CalBeg->dateTime();
    in.end = CalEnd->dateTime();
    in.begEnabled = CalBeg->isEnabled();
    in.mayPlanPast = m_session.User_Law[Law::SalesPast];
    in.now = m_ctx.now();
    const int idDoc = m_ds.field(QStringLiteral("ID_DOC")).toInt();
    const int idStr = m_ds.field(QStringLiteral("ID_STR")).toInt();
    // Handed over as a function, so the database is asked only if the rules call it; it uses the
    // hall last read by RshTariff.
    in.timeFree = [&] { return IsTimeFree(m_ctx, idDoc, idStr, id_zal, in.begin, in.end); };
    in.cnt = ECnt->value();
    in.tariff = m_priceCnt;
    std::vector<PeriodRefusal> refusals;
    if (!RunGuarded([&] { refusals = PeriodOkRefusals(in); }, windowTitle(),
                    [this](const QString& t) { tell(t, true); }))
        return;
    for (const PeriodRefusal& r : refusals)
        tell(r.text, r.errorBox);
    if (!refusals.empty())
        return;
    writeFields();
    if (savePeriod) {
        PeriodSaveResult result = PeriodSaveResult::TimeTaken;
        bool heldElsewhere = false;
        // A failed save is taken back whole; the card closes as cancelled, but for a row another
        // workstation holds: the card stays open with what was typed, to be saved again.
        if (!RunGuarded(
                [&] {
                    try {
                        result = savePeriod();
                    } catch (const FbError& e) {
                        // RunGuarded reports the error and returns only false, so the lock
                        // conflict has to be noted here; rethrowing lets the message still be
                        // shown.
                        heldElsewhere = e.isLockConflict();
                        throw;
                    }
                },
                windowTitle(), [this](const QString& t) { tell(t, true); })) {
            if (!heldElsewhere)
                reject();
            return;
        }
        // A save that ran but was turned down leaves the card open, so the user can change the
        // period and press OK again.
        if (result != PeriodSaveResult::Saved) {
            const PeriodRefusal r = PeriodSaveRefusal(result);
            tell(r.text, r.errorBox);
            return;
        }
    }
    // The fields are written; the card closes with OK.
    TMyForm<QDialog>::accept();
}
