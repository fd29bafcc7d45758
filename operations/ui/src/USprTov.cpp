#include "operations/ui/USprTov.h"

#include "operations/Goods.h"
#include "operations/ui/ListParts.h"
#include "shell/DecimalEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

std::vector<GridColumn> goodsColumns() {
    return {CheckColumn("IS_HIDE", "Скрыт"), TextColumn("NAME", "Наименование"),
            TextColumn("UNIT_EXP", "Единица"), MoneyColumn("ZENA_EXP", "Цена"),
            CaptionColumn("VID", "Вид", GoodsKindCaption)};
}

} // namespace

TFrmSprTov::TFrmSprTov(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(conn, GoodsListDefinition(), QStringLiteral("ID_UPPER"), goodsColumns(), parent),
      m_session(session) {
    setWindowTitle(QStringLiteral("Справочник услуг"));
    controller().userHasRight = UserRights(session.User_Law);
    AClose = ACancel;
    dropAction(ARefresh);
    dropAction(AHelp);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    // "Добавить" puts the item beside the current one, "Доб. в ..." under it.
    disconnect(AAdd, &QAction::triggered, this, nullptr);
    connect(AAdd, &QAction::triggered, this, [this] {
        addUnder(controller().hasCurrentRow() ? dataset().field(QStringLiteral("ID_UPPER")).toInt()
                                              : 0);
    });
    AAddChild = new QAction(QStringLiteral("Доб. в ..."), this);
    AAddChild->setIconText(AAddChild->text()); // the dots belong to the caption
    connect(AAddChild, &QAction::triggered, this, [this] {
        if (controller().hasCurrentRow())
            addUnder(dataset().field(QStringLiteral("ID_TOV")).toInt());
    });
    ATovMonitor = new QAction(QStringLiteral("Монитор"), this);
    connect(ATovMonitor, &QAction::triggered, this, [this] {
        if (!controller().hasCurrentRow() || !regMonitorShow)
            return;
        regMonitorShow(GoodsMonitorCodes(),
                       GoodsMonitorCaption(dataset().field(QStringLiteral("NAME")).toString()), 0,
                       dataset().field(QStringLiteral("ID_TOV")).toInt());
    });
    toolBar()->clear();
    for (QAction* a : {AAdd, AAddChild, ADel, AMod, ACopy, ATovMonitor, AClose})
        toolBar()->addAction(a);

    controller().onNewRecord = [this](FbDataset& d) { SetNewGoodsDefaults(d, m_newParent); };
    controller().beforePost = [](FbDataset& d) { CheckGoodsItem(d); };
    controller().afterApply = [&conn](TListController::Change c, const TListController::Row& r) {
        WriteGoodsLog(conn, c, r);
    };
    // An item or group that items, sales or tariff lines still name stays, and the window says
    // why; a refused delete writes no user action either.
    GuardReferenceDelete(controller(), GoodsUses(), [this](const QString& t) { showError(t); });
    tree()->setIncrementalSearch(true);
    tree()->setTreePosition(1); // the groups open at the names, not at the check boxes
    // Handled once the drag is over, so that a message never opens inside it.
    connect(treeModel(), &DatasetTreeModel::dropRequested, this, &TFrmSprTov::moveItem,
            Qt::QueuedConnection);
}

void TFrmSprTov::addUnder(int idUpper) {
    if (!AAdd->isEnabled())
        return;
    m_newParent = idUpper;
    guarded([this] { controller().add(); });
}

void TFrmSprTov::moveItem(const QVariant& draggedKey, const QVariant& targetKey) {
    if (!m_session.User_Law[Law::GoodsEdit])
        return;
    guarded([&] { MoveUnderTarget(*this, QStringLiteral("ID_TOV"), draggedKey, targetKey); });
}

void TFrmSprTov::SetUserLaw() {
    const bool edit = m_session.User_Law[Law::GoodsEdit];
    for (QAction* a : {AAdd, AAddChild, AMod, ADel, ACopy})
        a->setEnabled(edit);
    tree()->setItemsMovable(edit);
}

bool TFrmSprTov::ShowCard(TListController::CardMode) {
    TFrmESprTov card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

// --- TFrmESprTov -------------------------------------------------------------------------------

TFrmESprTov::TFrmESprTov(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Товар / услуга"));
    auto* form = new QFormLayout(this);
    EName = new QLineEdit;
    EUnit = new QLineEdit;
    EZena = NewMoneyEdit();
    // A price is typed, 0 included: one never typed is no price.
    EZena->setEmptyAllowed(true);
    EKomment = new QPlainTextEdit;
    EKomment->setTabChangesFocus(true);
    CmbVid = new QComboBox;
    for (const auto& [vid, caption] : GoodsKindCardCaptions())
        CmbVid->addItem(caption, vid);
    CbHide = new QCheckBox(QStringLiteral("Скрыт"));
    AddCardRow(*this, *form, "Наименование", EName, "NAME");
    AddCardRow(*this, *form, "Единица", EUnit, "UNIT_EXP");
    AddCardRow(*this, *form, "Цена продажи", EZena, "ZENA_EXP");
    AddCardRow(*this, *form, "Комментарий", EKomment, "KOMMENT");
    AddCardRow(*this, *form, "Вид", CmbVid, "VID");
    AddCardRow(*this, *form, "", CbHide, "IS_HIDE");
    // Kinds the card does not offer (a rental item) show as the list names them.
    setUnlistedText(CmbVid, [](const FbValue& v) { return GoodsKindCaption(v.toInt()); });
    AddCardButtons(*this, *form);
    setMinimumWidth(480);
}
