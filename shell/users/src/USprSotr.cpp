/*
 * Shows the list of users and a card for editing one of them together with a tree of rights. The
 * list hangs its rules on the controller's hooks: defaults for new and copied records, refusals
 * before a delete, a check after each write, and a reload of the session when the logged-in user's
 * own card is saved. For a card, the rights text of the record becomes an array, the array becomes
 * check boxes when the card is shown, and on saving the boxes are read back into text. The array
 * must therefore be set before the card is shown.
 */
#include "shell/USprSotr.h"

#include "shell/UTQPassword.h"
#include "shell/UserList.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmSprSotr::TFrmSprSotr(FbConnection& conn, TUserSession& session, QWidget* parent)
    : TListForm(conn, UserListDefinition(),
                {{.field = QStringLiteral("NAME"),
                  .caption = QStringLiteral("Имя пользователя"),
                  .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                  .stretch = true},
                 {QStringLiteral("FULL_NAME"), QStringLiteral("Полное имя пользователя"),
                  Qt::AlignLeft | Qt::AlignVCenter, nullptr},
                 {QStringLiteral("DOLJ"), QStringLiteral("Должность"),
                  Qt::AlignLeft | Qt::AlignVCenter, nullptr}},
                parent),
      m_session(session), m_conn(conn) {
    setWindowTitle(QStringLiteral("Справочник сотрудников"));
    controller().userHasRight = UserRights(session.User_Law);
    ACancel->setText(QStringLiteral("Отмена"));
    dropAction(ARefresh);
    // A new user starts with an empty PASS; writeExtra replaces it only if a password is typed in
    // the card.
    auto newUser = [](FbDataset& d) {
        d.setField("USER_LEVEL", 0);
        d.setField("ID_CARD", 0);
        d.setField("PASS", QString());
    };
    controller().onNewRecord = newUser;
    // The other fields, rights and access level among them, stay as copied. The card number and
    // the password are cleared, or two users would share them.
    controller().onCopyRecord = [](FbDataset& d) {
        d.setField("ID_CARD", 0);
        d.setField("PASS", QString());
    };
    controller().afterCardPosted = [this](FbDataset& d, TListController::CardMode) {
        // An id_user of 0 means nobody is logged in, so no record counts as one's own. The session
        // is reloaded first, because SetUserLaw and the callback work from the rights held there.
        if (m_session.id_user > 0 && d.field("ID_SOTR").toInt() == m_session.id_user) {
            GetUserLaw(m_conn, m_session);
            SetUserLaw();
            if (onOwnRightsChanged)
                onOwnRightsChanged();
        }
    };
    // The users list must stay reachable: its last editor is never deleted, nor is the user
    // working in the program. Said before the question; the save checks again under its lock.
    controller().canDelete = [this](FbDataset& d) {
        const int id = d.field("ID_SOTR").toInt();
        // Tested before the last-editor rule, so a user to whom both apply is told about his own
        // record. With user 1 alone and logged in, deleting him gives kOwnDelete; with user 2
        // logged in and user 1 the last editor, deleting 1 gives kLastEditorDelete.
        if (m_session.id_user > 0 && id == m_session.id_user) {
            message(QString::fromUtf8(kOwnDelete));
            return false;
        }
        if (!IsLastUsersEditor(m_conn, id))
            return true;
        message(QString::fromUtf8(kLastEditorDelete));
        return false;
    };
    // Another workstation may have changed the users since canDelete or the card's validate
    // looked, so the rules are applied once more to the change itself.
    controller().afterApply = [this](TListController::Change c, const TListController::Row& r) {
        CheckUsersChange(m_conn, c, r, m_session.id_user);
    };
    // The hooks above read message when they run, not when they are set up, so assigning it last
    // is enough and a test's replacement takes effect.
    message = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

// The base class goes first, since it reads the rows; only then can the cursor be put on the
// logged-in user.
void TFrmSprSotr::FormShow() {
    TListForm::FormShow();
    if (m_session.id_user > 0)
        dataset().locate("ID_SOTR", m_session.id_user);
}

// Reads the session's rights as they are now, so it has to be called again after each reload, as
// afterCardPosted does.
void TFrmSprSotr::SetUserLaw() {
    const bool edit = m_session.User_Law[Law::UsersEdit];
    for (QAction* a : {AAdd, ADel, AMod, ACopy})
        a->setEnabled(edit);
}

// The card is given its rights before it is shown, because its FormShow builds the tree from them.
// A new user keeps the card's default of all rights; edit and copy take them from LAW, where
// positions beyond the end of the text count as granted, so an empty LAW means every right.
bool TFrmSprSotr::ShowCard(TListController::CardMode mode) {
    TFrmESprSotr card(dataset(), this);
    if (mode != TListController::CardMode::Add)
        card.LawArray = LawFromText(dataset().field("LAW").toString());
    return execCard(card) == QDialog::Accepted;
}

int TFrmSprSotr::execCard(TFrmESprSotr& card) {
    return card.exec();
}

// --- TFrmESprSotr ----------------------------------------------------------------------------

TFrmESprSotr::TFrmESprSotr(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    m_plain = true;
    setWindowTitle(QStringLiteral("Пользователь"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages);

    auto* main = new QWidget;
    auto* form = new QFormLayout(main);
    auto* name = new QLineEdit;
    name->setMaxLength(100);
    m_name = name;
    auto* dolj = new QLineEdit;
    dolj->setMaxLength(100);
    auto* level = new QSpinBox;
    level->setRange(0, 1000000);
    auto* full = new QLineEdit;
    full->setMaxLength(250);
    // Not bound to PASS like the fields below are to theirs: the stored hash is never shown, and
    // an empty field means "leave as it is" to writeExtra.
    m_pass = new QLineEdit;
    m_pass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Наименование"), name);
    form->addRow(QStringLiteral("Должность"), dolj);
    form->addRow(QStringLiteral("Уровень доступа"), level);
    form->addRow(QStringLiteral("Полное имя"), full);
    form->addRow(QStringLiteral("Пароль"), m_pass);
    bind(name, QStringLiteral("NAME"));
    bind(dolj, QStringLiteral("DOLJ"));
    bind(level, QStringLiteral("USER_LEVEL"));
    bind(full, QStringLiteral("FULL_NAME"));
    m_pages->addTab(main, QStringLiteral("Основные"));

    auto* rights = new QWidget;
    auto* rl = new QVBoxLayout(rights);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Полные"));
    auto* none = new QPushButton(QStringLiteral("Убрать все"));
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    rl->addLayout(buttons);
    VSTLaws = new QTreeWidget;
    VSTLaws->setHeaderHidden(true);
    rl->addWidget(VSTLaws);
    m_pages->addTab(rights, QStringLiteral("Права"));
    // A screen reader's "toggle" on a right selects its cell without making it current (the
    // tree's own clicks and keys always do): such a selection ticks or clears the right. Items,
    // not rows, are selected: a row selected through the tree's accessible table is counted
    // over all the tree's visible rows and would land on another right.
    VSTLaws->setSelectionBehavior(QAbstractItemView::SelectItems);
    connect(VSTLaws->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // The Deselect further down changes the selection from inside this handler; the
                // flag makes the nested call return at once.
                if (m_toggling)
                    return;
                const QModelIndex current = VSTLaws->currentIndex();
                for (const QModelIndex& i : selected.indexes()) {
                    // A click or key makes the item current as well and ticks the box by itself;
                    // handling it here too would undo that tick.
                    if (i == current)
                        continue;
                    QTreeWidgetItem* item = VSTLaws->itemFromIndex(i);
                    if (!item)
                        continue;
                    // A partly ticked group becomes Checked, and the tristate flag passes the new
                    // state on to its rights.
                    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked
                                                                              : Qt::Checked);
                    // The item is deselected again so that a second toggle of the same right is
                    // once more a change of selection and is noticed.
                    m_toggling = true;
                    VSTLaws->selectionModel()->select(i, QItemSelectionModel::Deselect);
                    m_toggling = false;
                }
            });
    connect(all, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(none, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    message = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

// The first rule broken gives one message and keeps the card open. The text test comes before the
// two that query the database.
bool TFrmESprSotr::validate() {
    // A nameless user could be chosen in the login list by nobody knowing what he is.
    if (m_name->text().trimmed().isEmpty()) {
        // The name sits on the first page while OK can be pressed from the rights page, so the
        // page is switched before the field is focused.
        m_pages->setCurrentIndex(0);
        m_name->setFocus();
        message(QString::fromUtf8(kEmptyName));
        return false;
    }
    // Nor can two users of one name be told apart there. Said at once; the save checks again.
    const FbValue id = m_ds.field("ID_SOTR");
    // The user's own key is passed so that saving him under his present name is not refused; a
    // record without a key passes 0.
    if (UserNameTaken(m_ds.connection(), m_name->text(), id.isNull() ? 0 : id.toInt())) {
        m_pages->setCurrentIndex(0);
        m_name->setFocus();
        message(QString::fromUtf8(UserListTexts::kNameTaken).arg(m_name->text().trimmed()));
        return false;
    }
    // Taking the right to edit users from its last holder would lock everybody out of them.
    if (!lawFromTree()[Law::UsersEdit] && !id.isNull() &&
        IsLastUsersEditor(m_ds.connection(), id.toInt())) {
        // Reached only for a record that has a key: a user not yet stored holds no right that
        // could be lost.
        message(QString::fromUtf8(kLastEditorRight));
        return false;
    }
    return true;
}

// The tree exists only from here on. Before the card is shown, the two buttons' methods have no
// items to act on and lawFromTree returns all rights granted.
void TFrmESprSotr::FormShow() {
    TCardForm::FormShow();
    m_pages->setCurrentIndex(0);
    LawArrNew = UserLawCatalogue();
    buildTree();
}

// Works in one pass, so a group has to come before its rights in the catalogue: a right whose
// id_upper is not among the groups seen so far goes to the top level.
void TFrmESprSotr::buildTree() {
    VSTLaws->clear();
    std::map<int, QTreeWidgetItem*> groups;
    for (const TTQUserLawItem& item : LawArrNew) {
        auto* node = new QTreeWidgetItem({item.name.trimmed()});
        // lawFromTree finds the right's place in the array through this id.
        node->setData(0, Qt::UserRole, item.id);
        if (item.is_group) {
            // With the auto-tristate flag a group derives its state from its children, so none is
            // set here.
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            VSTLaws->addTopLevelItem(node);
            groups[item.id] = node;
        } else {
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setCheckState(0, LawArray[size_t(item.id)] ? Qt::Checked : Qt::Unchecked);
            auto g = groups.find(item.id_upper);
            if (g != groups.end())
                g->second->addChild(node);
            else
                VSTLaws->addTopLevelItem(node);
        }
    }
    // A group without children has nothing to derive a state from. It is given one, since an item
    // with no check state shows no box.
    for (auto& [id, g] : groups)
        if (g->childCount() == 0)
            g->setCheckState(0, Qt::PartiallyChecked);
    VSTLaws->expandAll();
    fitTreeToRights();
}

void TFrmESprSotr::fitTreeToRights() {
    // Every right's caption shows whole: the tree, and with it the card, is as wide as the
    // longest caption at its depth needs, counted over every item rather than those in view.
    const QFontMetrics fm(VSTLaws->font());
    const QStyle* st = VSTLaws->style();
    const int check = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, VSTLaws) +
                      st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, VSTLaws);
    // Margins are a multiple of the style's own: a focus margin of 2 gives 4 * (2 + 1) = 12
    // pixels.
    const int margins = 4 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, VSTLaws) + 1);
    int text = 0;
    int rows = 0;
    std::function<void(QTreeWidgetItem*, int)> visit = [&](QTreeWidgetItem* n, int depth) {
        ++rows;
        // A decorated root takes one more step of indentation: at 20 pixels a step, a right inside
        // a group, at depth 1, starts at 20 * (1 + 1) = 40.
        const int indent = VSTLaws->indentation() * (depth + (VSTLaws->rootIsDecorated() ? 1 : 0));
        text = std::max(text, indent + check + fm.horizontalAdvance(n->text(0)) + margins);
        for (int c = 0; c < n->childCount(); ++c)
            visit(n->child(c), depth + 1);
    };
    for (int i = 0; i < VSTLaws->topLevelItemCount(); ++i)
        visit(VSTLaws->topLevelItem(i), 0);
    const int frame = 2 * VSTLaws->frameWidth();
    const int scrollBar = VSTLaws->verticalScrollBar()->sizeHint().width();
    // Room for the scroll bar is counted whether or not it shows, so its appearance cannot cover
    // the end of a caption.
    VSTLaws->setMinimumWidth(text + frame + scrollBar);
    // A good part of the rights in sight, the rest a scroll away: the main page of the card,
    // as high as this one, stays without a wide empty strip.
    constexpr int kRowsInSight = 16;
    // The row hint is -1 for an empty tree; the font height then takes its place.
    const int row = std::max(VSTLaws->sizeHintForRow(0), fm.height() + 2);
    // Fewer than 16 rows get just their own height. With 45 rows of 18 pixels and a frame of 2,
    // the minimum is 16 * 18 + 2 = 290.
    VSTLaws->setMinimumHeight(std::min(rows, kRowsInSight) * row + frame);
}

// Sets the rights and lets each group follow from its children. A top-level item without children,
// be it an empty group or a right with no group, is set directly.
void TFrmESprSotr::setAll(bool checked) {
    for (int i = 0; i < VSTLaws->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = VSTLaws->topLevelItem(i);
        for (int c = 0; c < g->childCount(); ++c)
            g->child(c)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        if (g->childCount() == 0)
            g->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrmESprSotr::BitBtn3Click() {
    setAll(true);
}
void TFrmESprSotr::BitBtn4Click() {
    setAll(false);
}

// Starts from all rights granted and overwrites those that have an item, so positions the tree
// doesn't show stay granted. With 39 of 100 rights in the tree and all boxes cleared, the result
// is 39 refused and 61 granted.
TUserLaw TFrmESprSotr::lawFromTree() const {
    TUserLaw law = AllRights(true);
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* n) {
        int id = n->data(0, Qt::UserRole).toInt();
        // The id is used as an array index, so one outside 0 to kLawCount - 1 is passed over.
        if (id >= 0 && id < kLawCount)
            law[size_t(id)] = n->checkState(0) == Qt::Checked;
        for (int c = 0; c < n->childCount(); ++c)
            visit(n->child(c));
    };
    for (int i = 0; i < VSTLaws->topLevelItemCount(); ++i)
        visit(VSTLaws->topLevelItem(i));
    return law;
}

void TFrmESprSotr::writeExtra() {
    LawArray = lawFromTree();
    m_ds.setField("LAW", LawToText(LawArray));
    // Leaving the field empty keeps the stored password; what is typed is stored only as a hash.
    if (!m_pass->text().isEmpty())
        m_ds.setField("PASS", HashPassword(m_pass->text()));
}
