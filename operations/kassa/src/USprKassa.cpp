/*
 * Shows the book of cash desks (SPR_KASSA) as a list, edits one desk in a small modal card and
 * starts the X and Z reports of the fiscal register. One static table of desk kinds feeds both the
 * list, which turns a stored IS_KKM into a caption, and the card, which offers the kinds as
 * choices. The list form hands its SQL and columns to the base form, which calls back for the
 * card, for the defaults of a new row and for the delete question. User rights reach the actions
 * only when SetUserLaw runs, as the constructor does not apply them.
 */
#include "operations/USprKassa.h"

#include "devices/SharedKKM.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

// One desk kind: the number kept in IS_KKM and its two captions, which differ for some kinds (102
// is "Штрих. Оплата 1" in the list, "Штрих. Оплата типа 1" in the card).
struct KindCaption {
    int value;
    const char* list;
    const char* card;
};

// A row added here appears in both the list and the card; the order of the rows is the order of
// the card's choices.
const KindCaption kKinds[] = {
    {0, "Не явлется ККМ", "Не является ККМ"},
    {1, "СПАРК. Платежная карта тип 1", "СПАРК. Платежная карта тип 1"},
    {2, "СПАРК. Платежная карта тип 2", "СПАРК. Платежная карта тип 2"},
    {3, "СПАРК. Платежная карта тип 3", "СПАРК. Платежная карта тип 3"},
    {4, "СПАРК. Платежная карта тип 4", "СПАРК. Платежная карта тип 4"},
    {5, "СПАРК. Платежная карта тип 5", "СПАРК. Платежная карта тип 5"},
    {6, "СПАРК. Чек", "СПАРК. Чек"},
    {7, "СПАРК. Кредит", "СПАРК. Кредит"},
    {8, "СПАРК. Наличные", "СПАРК. Наличные"},
    {100, "АТОЛ. Наличные", "АТОЛ. Наличные"},
    {101, "Штрих. Наличные", "Штрих. Наличные"},
    {102, "Штрих. Оплата 1", "Штрих. Оплата типа 1"},
    {103, "Штрих. Оплата 2", "Штрих. Оплата типа 2"},
    {104, "Штрих. Оплата картой", "Штрих. Оплата картой"},
};

} // namespace

// A code missing from the table is shown as its number, so 55 gives "55" and the row stays
// readable.
QString KassaKindListCaption(int isKkm) {
    for (const KindCaption& k : kKinds)
        if (k.value == isKkm)
            return QString::fromUtf8(k.list);
    return QString::number(isKkm);
}

// Built once, on the first call, and kept until the program ends, so the returned reference stays
// valid.
const std::vector<std::pair<int, QString>>& KassaKindCardCaptions() {
    static const std::vector<std::pair<int, QString>> captions = [] {
        std::vector<std::pair<int, QString>> v;
        for (const KindCaption& k : kKinds)
            v.emplace_back(k.value, QString::fromUtf8(k.card));
        return v;
    }();
    return captions;
}

TListController::Definition TFrmSprKassa::definition() {
    TListController::Definition d;
    d.table = QStringLiteral("SPR_KASSA");
    d.keyField = QStringLiteral("ID_KASSA");
    d.selectSql = QStringLiteral("select * from SPR_KASSA order by NAME");
    d.insertSql = QStringLiteral("insert into SPR_KASSA (ID_KASSA, IS_KKM, NAME, SYMA) "
                                 "values (:ID_KASSA, :IS_KKM, :NAME, :SYMA)");
    // The row is found by its old key because the update writes ID_KASSA too.
    d.modifySql = QStringLiteral("update SPR_KASSA set ID_KASSA = :ID_KASSA, IS_KKM = :IS_KKM, "
                                 "NAME = :NAME, SYMA = :SYMA where ID_KASSA = :OLD_ID_KASSA");
    d.deleteSql = QStringLiteral("delete from SPR_KASSA where ID_KASSA = :OLD_ID_KASSA");
    d.refreshSql = QStringLiteral(
        "select ID_KASSA, NAME, SYMA, IS_KKM from SPR_KASSA where ID_KASSA = :ID_KASSA");
    return d;
}

TFrmSprKassa::TFrmSprKassa(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(
          conn, definition(),
          {{QStringLiteral("ID_KASSA"), QStringLiteral("№"), Qt::AlignRight | Qt::AlignVCenter,
            nullptr},
           {QStringLiteral("NAME"), QStringLiteral("Наименование"),
            Qt::AlignLeft | Qt::AlignVCenter, nullptr},
           {QStringLiteral("SYMA"), QStringLiteral("Сумма"), Qt::AlignRight | Qt::AlignVCenter,
            [](const FbValue& v) {
                // A null sum gives an empty cell rather than 0,00; 1234.5 is shown with two
                // decimals and a decimal comma.
                return v.isNull() ? QString()
                                  : QLocale(QLocale::Russian).toString(v.toDouble(), 'f', 2);
            }},
           {QStringLiteral("IS_KKM"), QStringLiteral("Тип ККМ"), Qt::AlignLeft | Qt::AlignVCenter,
            [](const FbValue& v) { return KassaKindListCaption(v.toInt()); }}},
          parent),
      m_session(session) {
    setWindowTitle(QStringLiteral("Справочник касс"));
    dropAction(ACopy);
    dropAction(ARefresh);
    // An empty key sequence removes the shortcut; the actions still work from the tool bar.
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    // Index 2 is SYMA in the column list above, so the number must follow any reordering there.
    grid()->setColumnHidden(2, true);
    AXReport = new QAction(QStringLiteral("X отчет"), this);
    AZReport = new QAction(QStringLiteral("Z отчет"), this);
    connect(AXReport, &QAction::triggered, this, [] { KKMReportX(); });
    connect(AZReport, &QAction::triggered, this, [] { KKMReportZ(); });
    // Tool bar order: add, delete, change, X report, Z report, help, close.
    toolBar()->clear();
    // Clearing the bar only detached the actions, so the same objects can be added again.
    for (QAction* a : {AAdd, ADel, AMod, AXReport, AZReport, AHelp, ACancel})
        toolBar()->addAction(a);
    // A new desk starts as kind 0, not a register, until the card changes it.
    controller().onNewRecord = [](FbDataset& d) { d.setField("IS_KKM", 0); };
    controller().deleteQuestion = [](FbDataset& d) {
        return QStringLiteral("Удалить кассу ") + d.field("NAME").toString();
    };
}

void TFrmSprKassa::SetUserLaw() {
    const auto& law = m_session.User_Law;
    // One right covers adding, deleting and changing, while each report has its own.
    for (QAction* a : {AAdd, ADel, AMod})
        a->setEnabled(law[Law::KassaEdit]);
    AXReport->setEnabled(law[Law::KassaReportX]);
    AZReport->setEnabled(law[Law::KassaReportZ]);
}

// The mode is ignored: the same card serves every call and edits the dataset's current row. Only
// OK gives true.
bool TFrmSprKassa::ShowCard(TListController::CardMode) {
    TFrmEKassa card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

TFrmEKassa::TFrmEKassa(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    m_plain = true;
    setWindowTitle(QStringLiteral("Касса"));
    auto* form = new QFormLayout(this);
    EName = new QLineEdit;
    EName->setMaxLength(100);
    CmbKkm = new QComboBox;
    // The code travels as the item's data, since it is not the item's position: code 100 sits at
    // index 9.
    for (const auto& [value, caption] : KassaKindCardCaptions())
        CmbKkm->addItem(caption, value);
    form->addRow(QStringLiteral("Наименование кассы"), EName);
    form->addRow(QStringLiteral("Тип ККМ"), CmbKkm);
    bind(EName, QStringLiteral("NAME"));
    bind(CmbKkm, QStringLiteral("IS_KKM"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
    setMinimumWidth(420);
}
