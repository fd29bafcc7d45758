/*
 * Edits one cash document. The constructor builds the editors, binds them to their fields and
 * locks some of them; FormShow then fills the combos, lets the base read the fields and unlocks
 * what the user's rights allow. A flag separates this filling from the user's own choices, so that
 * picking an item sets the document's kind only once the card is on screen.
 */
#include "operations/ui/UEDocKassa.h"

#include "fb/FbKeys.h"
#include "operations/CashBooks.h"
#include "operations/CashDocs.h"
#include "operations/OperDB.h"
#include "operations/ui/ComboFill.h"
#include "operations/ui/ListParts.h"
#include "shell/DecimalEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <limits>

TFrmEDocKassa::TFrmEDocKassa(FbDataset& dataset, const TUserLaw& law,
                             TListController::CardMode mode, QWidget* parent)
    : TCardForm(dataset, parent), m_law(law), m_mode(mode) {
    setWindowTitle(QStringLiteral("Кассовый документ"));
    auto* form = new QFormLayout(this);
    EId = new QLineEdit;
    EId->setReadOnly(true);
    EDate = new QDateEdit;
    EDate->setCalendarPopup(true);
    EDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    ENum = new QSpinBox;
    ENum->setRange(0, std::numeric_limits<int>::max());
    CmbPred = new QComboBox;
    CmbSotr = new QComboBox;
    CmbKassa = new QComboBox;
    CmbStat = new QComboBox;
    EKomment = new QLineEdit;
    EKomment->setMaxLength(1000);
    CmbVid = new QComboBox;
    for (const auto& [value, caption] : CashKindCaptions())
        CmbVid->addItem(caption, value);
    ESyma = NewMoneyEdit();
    // A database without shifts gives new documents shift 0; no document takes a shift that
    // has not been opened yet.
    ESmena = new QSpinBox;
    // The upper limit is the generator's value when the card is built: at 57 the box takes 0 to
    // 57.
    ESmena->setRange(0, fbGetGenValue(dataset.connection(), QStringLiteral("GEN_ID_SMENA")));

    form->addRow(QStringLiteral("Код"), EId);
    AddCardRow(*this, *form, "Дата", EDate, "DOCDATE");
    AddCardRow(*this, *form, "Номер", ENum, "DOCNUM");
    AddCardRow(*this, *form, "Контрагент", CmbPred, "ID_PRED");
    AddCardRow(*this, *form, "Сотрудник", CmbSotr, "ID_SOTR");
    AddCardRow(*this, *form, "Касса", CmbKassa, "ID_KASSA");
    AddCardRow(*this, *form, "Статья", CmbStat, "ID_STAT");
    AddCardRow(*this, *form, "Комментарий", EKomment, "KOMMENT");
    AddCardRow(*this, *form, "Вид", CmbVid, "VID");
    AddCardRow(*this, *form, "Сумма", ESyma, "SYMA");
    AddCardRow(*this, *form, "Смена", ESmena, "ID_SMENA");
    AddCardButtons(*this, *form);
    setMinimumWidth(460);
    // 0 means "none" in these columns: an empty combo, not the number.
    for (QComboBox* c : {CmbPred, CmbSotr, CmbKassa, CmbStat})
        setUnlistedText(c,
                        [](const FbValue& v) { return v.toInt() == 0 ? QString() : v.toString(); });

    // An item is income or expense: choosing one makes the document of its kind.
    connect(CmbStat, &QComboBox::currentIndexChanged, this, [this] {
        // Filling the combos and reading the fields also change the index. Without this check,
        // merely opening a stored document could replace its kind by that of its item.
        if (!m_shown)
            return;
        // With nothing chosen the key is 0. A key that has no entry in the map leaves the kind as
        // it was.
        const auto kind = m_itemKinds.constFind(ComboKey(*CmbStat, 0));
        if (kind == m_itemKinds.constEnd())
            return;
        const int index = CmbVid->findData(*kind);
        if (index >= 0)
            CmbVid->setCurrentIndex(index);
    });

    ESmena->setEnabled(CashDocCardEditors(m_law, m_mode).smena);
    // A change starts with the date, the cash desk and the sum locked; adding leaves them open.
    if (m_mode == TListController::CardMode::Change)
        for (QWidget* w : std::initializer_list<QWidget*>{EDate, CmbKassa, ESyma})
            w->setEnabled(false);
}

void TFrmEDocKassa::FormShow() {
    // Set back first, because the refilling below fires the item combo's signal again if the card
    // is shown a second time.
    m_shown = false;
    OperContext ctx{m_ds.connection(), {}, nullptr};
    // The combos need their entries before the base form runs: a key can be selected only when it
    // is already in the list.
    FillCombo(*CmbPred, FillPredCombo(ctx));
    FillCombo(*CmbSotr, FillSotrCombo(ctx));
    FillCombo(*CmbKassa, FillKassaCombo(ctx));
    FillCombo(*CmbStat, FillStatCombo(ctx));
    m_itemKinds = CashItemKinds(m_ds.connection());
    TCardForm::FormShow();
    // The document's number has no binding; it is copied in for display and never written back
    // from here.
    EId->setText(m_ds.field(QStringLiteral("ID_DOC")).toString());
    // The rights only enable what the change disabled.
    const CashDocEditors e = CashDocCardEditors(m_law, m_mode);
    if (e.kassa)
        CmbKassa->setEnabled(true);
    if (e.syma)
        ESyma->setEnabled(true);
    if (e.date)
        EDate->setEnabled(true);
    // From here on a change of the item comes from the user and may set the kind.
    m_shown = true;
}

bool TFrmEDocKassa::validate() {
    // Index -1 means that no cash desk is selected; the user is told so, and false reports the
    // card as not ready.
    if (CmbKassa->currentIndex() >= 0)
        return true;
    QMessageBox::information(this, windowTitle(), QString::fromUtf8(kChooseKassa));
    return false;
}
