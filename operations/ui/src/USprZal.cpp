/*
 * Runs the window that lists halls as a tree and the card that edits one hall. The base list form
 * and its controller do the reading, adding, changing and deleting, while the constructor hooks
 * hall behaviour into them, such as the parent of a new hall and the refusal to delete one in use.
 * SetUserLaw turns the session's rights into enabled actions, and the handlers test that state, or
 * the move box, again before acting. Changes and power commands started here run inside guarded,
 * and switching power ends in a message to the user.
 */
#include "operations/ui/USprZal.h"

#include "operations/Halls.h"
#include "operations/OperDB.h"
#include "operations/Rights.h"
#include "operations/ui/ComboFill.h"
#include "operations/ui/UGetStr.h"
#include "shell/ErrorReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

std::vector<GridColumn> hallColumns() {
    return {NumberColumn("IDX", "Порядок"), CheckColumn("IS_ACT", "План"),
            TextColumn("NAME", "Наименование"), TextColumn("EQUIP_NAME", "Оборудование"),
            NumberColumn("TIME_SERVICE", "Время уборки")};
}

// Positions in hallColumns(), counted from 0: IS_ACT is 1 and NAME is 2. Reordering the columns
// there means changing these too, or the wrong column is hidden and the tree opens at the wrong
// one.
constexpr int kPlanColumn = 1;
constexpr int kNameColumn = 2;

} // namespace

TFrmSprZal::TFrmSprZal(FbConnection& conn, const TUserSession& session, PowerSwitch* power,
                       QWidget* parent)
    : TListForm(conn, HallListDefinition(), QStringLiteral("ID_UPPER"), hallColumns(), parent),
      m_conn(conn), m_session(session), m_power(power),
      m_print(*this, QStringLiteral("ID_ZAL"), [this](int idZal) {
          // The callback is looked up at the moment of printing, so it may be assigned after the
          // form is built; while it is unset, nothing happens.
          if (setPrintZal)
              setPrintZal(idZal);
      }) {
    setWindowTitle(QStringLiteral("Кабинеты"));
    controller().userHasRight = UserRights(session.User_Law);
    // These are second names for the base form's own actions, not copies: disabling AZalAdd
    // disables AAdd as well.
    AZalAdd = AAdd;
    AZalMod = AMod;
    AZalDel = ADel;
    ARefreshGraf = ARefresh;
    AClose = ACancel;
    dropAction(ACopy);
    for (QAction* a : {AZalAdd, AZalMod, AZalDel})
        a->setShortcut(QKeySequence());
    // "Добавить" puts the hall beside the current one, "Доб. в..." under it.
    disconnect(AZalAdd, &QAction::triggered, this, nullptr);
    // With the base form's connection to this object dropped, one click starts one add. A current
    // hall with ID_UPPER 5 gives a new one under 5; an empty list gives 0, the top level.
    connect(AZalAdd, &QAction::triggered, this,
            [this] { addUnder(controller().hasCurrentRow() ? currentInt("ID_UPPER") : 0); });
    AZalAddChild = new QAction(QStringLiteral("Доб. в..."), this);
    AZalAddChild->setIconText(AZalAddChild->text()); // the dots belong to the caption
    connect(AZalAddChild, &QAction::triggered, this, [this] {
        // Without a current hall there is nothing to add under, so the click is ignored instead of
        // falling back to the top level.
        if (controller().hasCurrentRow())
            addUnder(currentInt("ID_ZAL"));
    });
    AGotoUpper = new QAction(QStringLiteral("Наверх"), this);
    connect(AGotoUpper, &QAction::triggered, this, &TFrmSprZal::AGotoUpperExecute);
    ASetOn = new QAction(QStringLiteral("Включить"), this);
    connect(ASetOn, &QAction::triggered, this, &TFrmSprZal::ASetOnExecute);
    ASetOff = new QAction(QStringLiteral("Выключить"), this);
    connect(ASetOff, &QAction::triggered, this, &TFrmSprZal::ASetOffExecute);
    APrint = m_print.action();
    PrintMenu = m_print.menu();

    // Clearing takes the actions off the bar without deleting them, so those not put back, such as
    // refresh and close, still exist.
    toolBar()->clear();
    for (QAction* a :
         {AGotoUpper, AZalAdd, AZalAddChild, AZalDel, AZalMod, APrint, ASetOn, ASetOff, AHelp})
        toolBar()->addAction(a);

    CbMoveGroups = new QCheckBox(QStringLiteral("Разрешать перемещение между группами"), this);
    CbMoveGroups->setObjectName(QStringLiteral("CbMoveGroups"));
    CbMoveGroups->setContentsMargins(4, 2, 4, 2);
    // Index 1 puts the box right after the layout's first item. The cast is unchecked and relies
    // on the base form using a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, CbMoveGroups);
    // Halls move by drag and drop only while the box is ticked.
    tree()->setItemsMovable(false);
    connect(CbMoveGroups, &QCheckBox::toggled, this,
            [this](bool on) { tree()->setItemsMovable(on); });

    // m_newParent is read only when the controller creates the record, so addUnder has to set it
    // before it calls add().
    controller().onNewRecord = [this](FbDataset& d) { SetNewHallDefaults(d, m_newParent); };
    // A hall added, or given another order, takes its place in the list at once.
    controller().afterCardPosted = [this](FbDataset&, TListController::CardMode) {
        controller().refresh();
    };
    // A hall that sub-halls, sales or tariff lines still name stays, and the window says why.
    GuardReferenceDelete(controller(), HallUses(), [this](const QString& t) { showError(t); });
    tree()->setIncrementalSearch(true);
    tree()->setTreePosition(kNameColumn); // the groups open at the names
    tree()->setColumnHidden(kPlanColumn, true);
    // Handled once the drag is over, so that a message never opens inside it.
    connect(treeModel(), &DatasetTreeModel::dropRequested, this, &TFrmSprZal::moveHall,
            Qt::QueuedConnection);
}

// Gives 0 when there is no current row. For ID_UPPER that is also the top level, so callers that
// must tell the two apart ask hasCurrentRow() first.
int TFrmSprZal::currentInt(const char* field) {
    return controller().hasCurrentRow() ? dataset().field(QString::fromLatin1(field)).toInt() : 0;
}

void TFrmSprZal::FormShow() {
    TListForm::FormShow();
    // preparePrintList is used here, so it has to be assigned before the window is shown.
    m_print.fill(kPrintFormTip, preparePrintList, [this](const QString& text) { showError(text); });
}

void TFrmSprZal::SetUserLaw() {
    const auto& law = m_session.User_Law;
    for (QAction* a : {AGotoUpper, AZalAdd, AZalAddChild, AZalMod, AZalDel})
        a->setEnabled(law[Law::HallsEdit]);
    // The right alone is not enough: without a power switch both actions stay disabled.
    ASetOn->setEnabled(m_power && law[Law::HallPowerOn]);
    ASetOff->setEnabled(m_power && law[Law::HallPowerOff]);
    CbMoveGroups->setEnabled(law[Law::HallsMoveServices]);
    // Unticking fires toggled, which also stops the tree's items from being movable; disabling the
    // box alone would leave dragging on.
    if (!CbMoveGroups->isEnabled())
        CbMoveGroups->setChecked(false);
}

void TFrmSprZal::addUnder(int idUpper) {
    // Both add actions end here, and SetUserLaw enables them together, so testing AZalAdd covers
    // "Доб. в..." too.
    if (!AZalAdd->isEnabled())
        return;
    m_newParent = idUpper;
    guarded([this] { controller().add(); });
}

void TFrmSprZal::AGotoUpperExecute() {
    if (!AGotoUpper->isEnabled() || !controller().hasCurrentRow())
        return;
    // Already at the top level: the user is told so by name and nothing is written.
    if (currentInt("ID_UPPER") == 0) {
        QMessageBox::information(
            this, windowTitle(),
            QString::fromUtf8(kHallAtTop).arg(dataset().field(QStringLiteral("NAME")).toString()));
        return;
    }
    // The hall goes straight to the top, not one level up: under 7, which is itself under 3, it
    // still ends with ID_UPPER 0.
    guarded([this] { controller().changeFields({{QStringLiteral("ID_UPPER"), 0}}); });
}

void TFrmSprZal::moveHall(const QVariant& draggedKey, const QVariant& targetKey) {
    // The box is the user's own guard against a stray drag; the right is the move's.
    if (!CbMoveGroups->isChecked())
        return;
    guarded([&] {
        // Only a missing right is reported here; the other results of the move pass in silence.
        if (MoveHall(controller(), m_session.User_Law, draggedKey.toInt(), targetKey.toInt()) ==
            HallMoveResult::NoRight)
            inform(RightTexts::kNoHallMove);
    });
}

void TFrmSprZal::inform(const char* text) {
    QMessageBox::information(this, windowTitle(), QString::fromUtf8(text));
}

void TFrmSprZal::ASetOnExecute() {
    if (!ASetOn->isEnabled() || !m_power || !controller().hasCurrentRow())
        return;
    // Hall and address are taken before the dialog opens, so the command goes to the hall that was
    // current when the user asked, whatever the current row is afterwards.
    const int idZal = currentInt("ID_ZAL");
    const int address = currentInt("ADDRESS");
    TFrmGetStr ask(this);
    ask.LStr->setText(QString::fromUtf8(kPowerOnReasonLabel));
    // The limit is set before the text, so the default reason is held to it just like a typed one.
    ask.EStr->setMaxLength(kPowerReasonMaxLength);
    ask.EStr->setText(QString::fromUtf8(kPowerOnDefaultReason));
    if (ask.exec() != QDialog::Accepted)
        return;
    const QString reason = ask.EStr->text();
    guarded([&] {
        inform(HallPowerMessage(
            true, HallPowerOn(m_conn, *m_power, m_session.User_Law, idZal, address, reason)));
    });
}

void TFrmSprZal::ASetOffExecute() {
    if (!ASetOff->isEnabled() || !m_power || !controller().hasCurrentRow())
        return;
    const int idZal = currentInt("ID_ZAL");
    const int address = currentInt("ADDRESS");
    // Unlike switching on, this asks for no reason and sends the command at once.
    guarded([&] {
        inform(HallPowerMessage(
            false, HallPowerOff(m_conn, *m_power, m_session.User_Law, idZal, address)));
    });
}

// The mode is ignored: adding and changing use the same card, and only OK counts as accepted.
bool TFrmSprZal::ShowCard(TListController::CardMode) {
    TFrmESprZal card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

// --- TFrmESprZal -------------------------------------------------------------------------------

TFrmESprZal::TFrmESprZal(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Кабинет"));
    auto* form = new QFormLayout(this);
    EName = new QLineEdit;
    ECode = new QLineEdit;
    // The key is shown for reference and cannot be typed over.
    ECode->setReadOnly(true);
    CmbEquip = new QComboBox;
    ETimeService = new QSpinBox;
    EIdx = new QSpinBox;
    AddCardRow(*this, *form, "Наименование", EName, "NAME");
    AddCardRow(*this, *form, "Код", ECode, "ID_ZAL");
    AddCardRow(*this, *form, "Оборудование", CmbEquip, "ID_EQUIP");
    AddCardRow(*this, *form, "Длительность уборки", ETimeService, "TIME_SERVICE");
    AddCardRow(*this, *form, "Порядок", EIdx, "IDX");
    // A controller deleted meanwhile shows as the list shows it: no equipment.
    setUnlistedText(CmbEquip, [](const FbValue&) { return QString(); });
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}

void TFrmESprZal::FormShow() {
    // Without the controllers read the combo stays empty and the stored one is kept.
    RunGuarded(
        [this] {
            OperContext ctx{m_ds.connection(), {}, nullptr};
            // The items are put in before the base FormShow runs, so the combo is already filled
            // by then.
            FillCombo(*CmbEquip, FillEquipCombo(ctx));
        },
        windowTitle(),
        [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); });
    TCardForm::FormShow();
}
