/*
 * Shows the equipment as a grid and edits one row at a time in a modal card that works on the same
 * dataset. The list form reroutes the add, delete and change actions so that each successful one
 * rereads the list. The session's User_Law feeds both the controller's right check and the enabled
 * state of those actions.
 */
#include "operations/ui/USprEquip.h"

#include "operations/Equipment.h"
#include "operations/ui/ListParts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <climits>

namespace {

std::vector<GridColumn> equipColumns() {
    GridColumn name = TextColumn("NAME", "Наименование");
    name.stretch = true; // the names take what the numbers leave
    return {NumberColumn("ID_EQUIP", "Код"), name, NumberColumn("ADDRESS", "Адрес"),
            NumberColumn("SN", "Номер")};
}

} // namespace

TFrmSprEquip::TFrmSprEquip(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(conn, EquipListDefinition(), equipColumns(), parent), m_session(session) {
    setWindowTitle(QStringLiteral("Оборудование"));
    controller().userHasRight = UserRights(session.User_Law);
    AClose = ACancel;
    dropAction(ACopy);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    // Every change is followed by the whole list read anew.
    const auto thenRefresh = [this](QAction* action, bool (TListController::*change)()) {
        // Drops whatever this form had already connected to the action, so that one click runs
        // only the handler connected below.
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, [this, change] {
            guarded([this, change] {
                // A change that returns false, such as a cancelled card, leaves the list as it is.
                if ((controller().*change)())
                    controller().refresh();
            });
        });
    };
    thenRefresh(AAdd, &TListController::add);
    thenRefresh(ADel, &TListController::remove);
    thenRefresh(AMod, &TListController::change);
    // Clearing only takes the actions off the bar and does not delete them, so they can go back in
    // the wanted order.
    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, ARefresh, AHelp})
        toolBar()->addAction(a);
    AttachEquipRules(controller(), conn);
}

void TFrmSprEquip::SetUserLaw() {
    for (QAction* a : {AAdd, ADel, AMod})
        a->setEnabled(m_session.User_Law[Law::EquipEdit]);
}

bool TFrmSprEquip::ShowCard(TListController::CardMode) {
    TFrmESprEquip card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

// --- TFrmESprEquip -----------------------------------------------------------------------------

TFrmESprEquip::TFrmESprEquip(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Оборудование"));
    auto* form = new QFormLayout(this);
    EName = new QLineEdit;
    // Any address and number are stored as entered; the power unit takes their low bits.
    EAddress = new QSpinBox;
    // A QSpinBox spans 0 to 99 by default and would clamp a stored 1000 to 99.
    EAddress->setRange(0, INT_MAX);
    ESn = new QSpinBox;
    ESn->setRange(0, INT_MAX);
    AddCardRow(*this, *form, "Наименование", EName, "NAME");
    AddCardRow(*this, *form, "Сетевой адрес", EAddress, "ADDRESS");
    AddCardRow(*this, *form, "Заводской номер", ESn, "SN");
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}
