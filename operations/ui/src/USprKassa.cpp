/*
 * Lists the cash desks, edits a desk in a small card and takes X and Z reports from the shared
 * cash register. The list form passes its connection, the user's rights and two callbacks, one to
 * ask and one to inform, to the report routine. The constructor fills these callbacks with message
 * boxes. The card binds its two inputs to the current row of the list's dataset.
 */
#include "operations/ui/USprKassa.h"

#include "devices/SharedKKM.h"
#include "operations/CashDesks.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

TFrmSprKassa::TFrmSprKassa(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(
          conn, CashDeskListDefinition(),
          {{QStringLiteral("ID_KASSA"), QStringLiteral("№"), Qt::AlignRight | Qt::AlignVCenter,
            nullptr},
           {.field = QStringLiteral("NAME"),
            .caption = QStringLiteral("Наименование"),
            .alignment = Qt::AlignLeft | Qt::AlignVCenter,
            .stretch = true},
           {QStringLiteral("SYMA"), QStringLiteral("Сумма"), Qt::AlignRight | Qt::AlignVCenter,
            [](const FbValue& v) {
                // A null sum gives an empty cell, not a zero. Other sums show two decimals by
                // Russian rules, whatever the system locale is.
                return v.isNull() ? QString()
                                  : v.toDecimal(2).toLocaleString(QLocale(QLocale::Russian), 2);
            }},
           {QStringLiteral("IS_KKM"), QStringLiteral("Тип ККМ"), Qt::AlignLeft | Qt::AlignVCenter,
            [](const FbValue& v) { return KassaKindListCaption(v.toInt()); }}},
          parent),
      m_conn(conn), m_session(session) {
    setWindowTitle(QStringLiteral("Справочник касс"));
    controller().userHasRight = UserRights(session.User_Law);
    dropAction(ACopy);
    dropAction(ARefresh);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    // Columns count from 0 in the order given above: ID_KASSA is 0, NAME is 1, SYMA is 2.
    // Reordering them means changing this index too.
    grid()->setColumnHidden(2, true);
    AXReport = new QAction(QStringLiteral("X отчет"), this);
    AZReport = new QAction(QStringLiteral("Z отчет"), this);
    connect(AXReport, &QAction::triggered, this, [this] { runReport(FiscalReport::X); });
    connect(AZReport, &QAction::triggered, this, [this] { runReport(FiscalReport::Z); });
    message = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    ask = [this](const QString& question) {
        // "No" is the default button, so a stray Enter refuses. Closing the box without an answer
        // does not count as "Yes" either.
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // Tool bar order: add, delete, change, X report, Z report, help, close.
    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, AXReport, AZReport, AHelp, ACancel})
        toolBar()->addAction(a);
    controller().onNewRecord = [](FbDataset& d) { d.setField("IS_KKM", 0); };
    controller().deleteQuestion = [](FbDataset& d) {
        return QStringLiteral("Удалить кассу ") + d.field("NAME").toString();
    };
    // A desk that payments or cash documents still name stays, and the window says why.
    GuardReferenceDelete(controller(), CashDeskUses(), [this](const QString& t) { showError(t); });
}

// Copies the callbacks at each run, so replacing ask or message on the form takes effect from the
// next report. The rights go down with the call, besides governing the two buttons.
void TFrmSprKassa::runReport(FiscalReport report) {
    RegisterReportUi ui;
    ui.ask = ask;
    ui.message = message;
    guarded([&] { TakeRegisterReport(m_conn, SharedKKM(), report, m_session.User_Law, ui); });
}

// Editing, the X report and the Z report are three separate rights: a user with only KassaReportX
// gets the X button and no other of these.
void TFrmSprKassa::SetUserLaw() {
    const auto& law = m_session.User_Law;
    for (QAction* a : {AAdd, ADel, AMod})
        a->setEnabled(law[Law::KassaEdit]);
    AXReport->setEnabled(law[Law::KassaReportX]);
    AZReport->setEnabled(law[Law::KassaReportZ]);
}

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
    for (const auto& [value, caption] : KassaKindCardCaptions())
        CmbKkm->addItem(caption, value);
    form->addRow(QStringLiteral("Наименование кассы"), EName);
    form->addRow(QStringLiteral("Тип ККМ"), CmbKkm);
    bind(EName, QStringLiteral("NAME"));
    bind(CmbKkm, QStringLiteral("IS_KKM"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept is virtual, so an override in the card's class runs even though the pointer names
    // QDialog.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
    setMinimumWidth(420);
}
