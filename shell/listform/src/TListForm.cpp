/*
 * Builds two kinds of window over an FbDataset: a list whose toolbar commands go to a
 * TListController, and a card dialog that carries one row's fields into editors and back. The
 * list's commands run through guarded(), which shows an error and then brings the "not current"
 * mark up to date. A card binds editors to fields first; FormShow() then loads them, and accept()
 * writes back those that differ from what loading left in them. Each binding keeps both the stored
 * value and the value the editor gave right after loading, so an editor that cannot show a value
 * exactly does not alter it.
 */
#include "shell/TListForm.h"

#include "shell/DecimalEdit.h"
#include "shell/ErrorReport.h"
#include "shell/FormFieldNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

TListForm::TListForm(FbConnection& conn, TListController::Definition def,
                     std::vector<GridColumn> columns, QWidget* parent)
    : TListForm(conn, std::move(def), QString(), std::move(columns), parent) {}

// An empty parentField gives a flat grid, any other a tree, so just one of m_grid and m_tree is
// set here. The controller is made before the models and the observer because they work on its
// dataset.
TListForm::TListForm(FbConnection& conn, TListController::Definition def,
                     const QString& parentField, std::vector<GridColumn> columns, QWidget* parent)
    : TMyForm<QWidget>(parent) {
    // Closing destroys the window, so a pointer to it must not be used once close() has been
    // called and the event loop has run.
    setAttribute(Qt::WA_DeleteOnClose);
    TListController::Ui ui;
    ui.showCard = [this](TListController::CardMode m) { return ShowCard(m); };
    // No is the default button, so a stray Enter declines.
    ui.ask = [this](const QString& q) {
        return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ui.showError = [this](const QString& e) { showError(e); };
    // def is moved from here on; the tree below takes its key field from the controller's
    // definition instead.
    m_controller = std::make_unique<TListController>(conn, std::move(def), std::move(ui));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);
    m_staleMark = new QLabel(QString::fromUtf8(kRowsNotCurrent), this);
    m_staleMark->setObjectName(QStringLiteral("staleMark"));
    m_staleMark->setStyleSheet(QStringLiteral("QLabel { color: #a00000; padding: 2px 4px; }"));
    m_staleMark->setVisible(false);
    layout->addWidget(m_staleMark);
    if (parentField.isEmpty()) {
        m_grid = new GridView(this);
        m_grid->setObjectName(QStringLiteral("grid"));
        m_model = std::make_unique<DatasetModel>(m_controller->dataset(), std::move(columns));
        m_grid->setDatasetModel(m_model.get());
        layout->addWidget(m_grid);
    } else {
        m_tree = new TreeGridView(this);
        m_tree->setObjectName(QStringLiteral("tree"));
        m_treeModel = std::make_unique<DatasetTreeModel>(m_controller->dataset(),
                                                         m_controller->definition().keyField,
                                                         parentField, std::move(columns));
        m_tree->setTreeModel(m_treeModel.get());
        layout->addWidget(m_tree);
    }

    // Rows read anew by anyone (the main window after the server came back, a master row
    // moving) take the mark away, or put it up, at once, not at the window's next action.
    FbDataset::Observer watch;
    watch.reset = [this] { updateStaleMark(); };
    m_staleWatch = m_controller->dataset().addObserver(std::move(watch));

    // The action is added to the form as well as to the toolbar: a shortcut of this context works
    // while the focus is in the form or its children, so two lists in one main window do not
    // compete for Insert or F3.
    auto make = [this](const char* text, QKeySequence key, auto handler) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, [this, handler] { guarded(handler); });
        addAction(a);
        return a;
    };
    AAdd = make("Добавить", QKeySequence(Qt::Key_Insert), [this] { m_controller->add(); });
    ADel = make("Удалить", QKeySequence(Qt::Key_Delete), [this] { m_controller->remove(); });
    AMod = make("Изменить", QKeySequence(Qt::Key_F3), [this] { m_controller->change(); });
    ACopy = make("Копия", QKeySequence(), [this] { m_controller->copy(); });
    ARefresh = make("Обновить", QKeySequence(), [this] { m_controller->refresh(); });
    // guarded() still touches the window after close() returns. That works because Qt carries out
    // WA_DeleteOnClose through deleteLater(), not inside close().
    ACancel = make("Закрыть", QKeySequence(Qt::Key_Escape), [this] { close(); });
    AHelp = make("Помощь", QKeySequence(Qt::Key_F1), [] {});
    // No help topic opens yet: the command says so by being disabled rather than doing nothing.
    AHelp->setEnabled(false);
    for (QAction* a : {AAdd, AMod, ADel, ACopy, ARefresh, ACancel, AHelp})
        m_toolBar->addAction(a);
    // Activating a row goes through the action, so where AMod is disabled or dropped a double
    // click opens nothing either.
    auto activated = [this](int) {
        if (AMod->isEnabled())
            AMod->trigger();
    };
    if (m_grid)
        connect(m_grid, &GridView::rowActivated, this, activated);
    else
        connect(m_tree, &TreeGridView::rowActivated, this, activated);
}

// Taking the action off the form as well ends its shortcut. The object itself stays alive as the
// form's child, so members such as ADel remain valid pointers.
void TListForm::dropAction(QAction* action) {
    m_toolBar->removeAction(action);
    removeAction(action);
    action->setEnabled(false);
    action->setVisible(false);
}

// The mark is updated after f whether it succeeded or its error was shown: a failed refresh leaves
// the old rows in place, and that is when the mark has to appear.
void TListForm::guarded(const std::function<void()>& f) {
    RunGuarded(f, windowTitle(), [this](const QString& text) { showError(text); });
    updateStaleMark();
}

void TListForm::updateStaleMark() {
    const FbDataset& ds = m_controller->dataset();
    m_staleMark->setVisible(ds.isOpen() && !ds.rowsCurrent());
}

void TListForm::showError(const QString& text) {
    QMessageBox::critical(this, windowTitle(), text);
}

// SetUserLaw() stands outside the guarded call, so it also runs after an open that failed with a
// message.
void TListForm::FormShow() {
    TMyForm<QWidget>::FormShow();
    guarded([this] { m_controller->open(); });
    SetUserLaw();
}

void TListForm::FormClose() {
    TMyForm<QWidget>::FormClose();
}

// --- TCardForm -----------------------------------------------------------------------------

namespace {

// What Qt gives an editor nobody set a range for; such an editor takes its column's range.
bool hasQtDefaultRange(const QSpinBox& s) {
    // A card that itself asks for 0 to 99 cannot be told from one that set nothing, and gets the
    // column's range too.
    return s.minimum() == 0 && s.maximum() == 99;
}
bool hasQtDefaultRange(const QDoubleSpinBox& d) {
    return d.minimum() == 0 && d.maximum() == 99.99 && d.decimals() == 2;
}

// Beyond this a double no longer holds every cent; no amount of the centre comes near it.
constexpr double kLargestDoubleEditorValue = 1e12;

bool isReadOnly(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->isReadOnly();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->isReadOnly();
    return false;
}

// Compares as decimals, not as texts, so "0.5" matches a stored 0.500. Items whose data is no
// number are passed over; a stored 0.125 against items "0" and "0.5" gives -1.
int decimalComboIndex(const QComboBox& combo, const FbValue& v) {
    const Decimal wanted = v.toExactDecimal();
    for (int i = 0; i < combo.count(); ++i) {
        bool ok = false;
        const Decimal item = Decimal::fromString(combo.itemData(i).toString(), &ok);
        if (ok && item == wanted)
            return i;
    }
    return -1;
}

// The bits a list can show: 7 items give (1 << 7) - 1 = 127. From 31 items on the shift would
// leave the range of int, hence the separate case.
int checkListMask(const QListWidget& list) {
    return list.count() >= 31 ? -1 : (1 << list.count()) - 1;
}

} // namespace

QListWidget* NewCheckList(const QStringList& items, QWidget* parent) {
    auto* list = new QListWidget(parent);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        // Without the selectable flag a row can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Every item in sight: as tall and as wide as the items, without scroll bars.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * list->frameWidth();
    const int hinted = list->sizeHintForRow(0);
    // An empty list has no row to measure and its hint is negative; the font's height stands in.
    const int rowHeight = hinted > 0 ? hinted : list->fontMetrics().height() + 4;
    list->setFixedHeight(rowHeight * int(items.size()) + frame + 2);
    list->setMinimumWidth(list->sizeHintForColumn(0) + frame + 8);
    return list;
}

// Item i is bit i: ticks on items 0 and 6 give 1 + 64 = 65. Counting stops before bit 31, the sign
// bit.
int CheckListBits(const QListWidget& list) {
    int bits = 0;
    for (int i = 0; i < list.count() && i < 31; ++i)
        if (list.item(i)->checkState() == Qt::Checked)
            bits |= 1 << i;
    return bits;
}

// Bits without an item are ignored here; written() keeps them. In a list of seven, 385 (1 + 128 +
// 256) ticks item 0 alone.
void SetCheckListBits(QListWidget& list, int bits) {
    for (int i = 0; i < list.count(); ++i)
        list.item(i)->setCheckState(i < 31 && (bits >> i) & 1 ? Qt::Checked : Qt::Unchecked);
}

// The card keeps a reference to the dataset, which must outlive it.
TCardForm::TCardForm(FbDataset& dataset, QWidget* parent)
    : TMyForm<QDialog>(parent), m_ds(dataset) {
    InstallComboBoxLabels();
    // A card shows its fields, no more: it is as large as they ask and is not resized.
    setFixedContent(true);
}

void TCardForm::showEvent(QShowEvent* e) {
    // Every card is named the same way, whoever built its rows and whatever they hold.
    NameFormFields(this);
    TMyForm<QDialog>::showEvent(e);
}

// Only records the pair. The editor is filled by the next FormShow(), and accept() passes over a
// binding not loaded yet. The editor is not owned and must live as long as the card may load or
// write it.
void TCardForm::bind(QWidget* editor, const QString& field) {
    Binding b;
    b.editor = editor;
    b.field = field;
    m_bindings.push_back(std::move(b));
}

// For combos whose item data are decimal texts such as "0.5"; an ordinary binding looks items up
// by integer.
void TCardForm::bindDecimal(QComboBox* combo, const QString& field) {
    Binding b;
    b.editor = combo;
    b.field = field;
    b.decimal = true;
    m_bindings.push_back(std::move(b));
}

// The combo must be bound already, or the function is dropped without notice. It takes effect at
// the next load.
void TCardForm::setUnlistedText(QComboBox* combo, std::function<QString(const FbValue&)> text) {
    if (Binding* b = bindingOf(combo))
        b->unlistedText = std::move(text);
}

// Use the pointer at once: a later bind() may move the bindings.
TCardForm::Binding* TCardForm::bindingOf(QWidget* editor) {
    for (Binding& b : m_bindings)
        if (b.editor == editor)
            return &b;
    return nullptr;
}

void TCardForm::FormClose() {
    if (!m_plain)
        TMyForm<QDialog>::FormClose();
}

// The fields load with m_plain set or not. Showing again reloads them from the dataset, so edits
// not yet accepted are replaced.
void TCardForm::FormShow() {
    if (!m_plain)
        TMyForm<QDialog>::FormShow();
    for (Binding& b : m_bindings)
        load(b);
}

// Has to run before the value is put in: Qt's editors silently clamp a number or cut a text that
// does not fit. A range the card set itself is kept and only widened, so 0 to 24 with a stored 30
// becomes 0 to 30.
void TCardForm::fitToColumn(Binding& b) {
    const FbFieldInfo info = m_ds.fieldInfo(b.field);
    const bool numeric =
        info.type == FbFieldInfo::Type::Integer || info.type == FbFieldInfo::Type::Exact;
    const FbValue& v = b.stored;
    if (qobject_cast<DecimalEdit*>(b.editor)) {
        return; // its own range and scale: the validator keeps to them
    } else if (auto* s = qobject_cast<QSpinBox*>(b.editor)) {
        if (hasQtDefaultRange(*s)) {
            // Capped at INT_MAX, and the lower end is -max, so both ends fit an int.
            const int64_t max = numeric && info.scale == 0
                                    ? std::min<int64_t>(info.maxUnits, INT_MAX)
                                    : int64_t(INT_MAX);
            s->setRange(int(-max), int(max));
        }
        if (!v.isNull())
            s->setRange(std::min(s->minimum(), v.toInt()), std::max(s->maximum(), v.toInt()));
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(b.editor)) {
        if (hasQtDefaultRange(*d)) {
            // Decimals come before the range, because QDoubleSpinBox rounds its limits to the
            // decimals it has at that moment.
            if (info.type == FbFieldInfo::Type::Exact)
                d->setDecimals(info.scale);
            double max = kLargestDoubleEditorValue;
            // maxUnits counts the smallest steps of the column: 9999 units at scale 2 are 99.99.
            if (numeric)
                max = std::min(max, double(info.maxUnits) / std::pow(10.0, info.scale));
            d->setRange(-max, max);
        }
        if (!v.isNull())
            d->setRange(std::min(d->minimum(), v.toDouble()), std::max(d->maximum(), v.toDouble()));
    } else if (auto* e = qobject_cast<QLineEdit*>(b.editor)) {
        if (info.type == FbFieldInfo::Type::Text && info.charLength > 0)
            e->setMaxLength(info.charLength);
        // A stored text longer than the limit raises it, otherwise setText() would cut it.
        e->setMaxLength(std::max(e->maxLength(), int(v.toString().size())));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(b.editor)) {
        // Connected at the first load only; each further FormShow() would add another handler.
        if (info.type == FbFieldInfo::Type::Text && info.charLength > 0 && !b.loaded) {
            // A plain text has no length of its own: what goes beyond the column is cut as it
            // is typed or pasted.
            const int limit = std::max(info.charLength, int(v.toString().size()));
            connect(p, &QPlainTextEdit::textChanged, p, [p, limit] {
                const QString text = p->toPlainText();
                if (text.size() <= limit)
                    return;
                // setPlainText() emits textChanged again and puts the cursor at the start. Hence
                // the blocker, and the position saved and restored, held to the limit: with a
                // limit of 20, a cursor at 30 lands at 20.
                QSignalBlocker block(p);
                QTextCursor c = p->textCursor();
                const int at = std::min(c.position(), limit);
                p->setPlainText(text.left(limit));
                c = p->textCursor();
                c.setPosition(at);
                p->setTextCursor(c);
            });
        }
    }
}

void TCardForm::load(Binding& b) {
    QWidget* w = b.editor;
    b.stored = m_ds.field(b.field);
    fitToColumn(b);
    const FbValue& v = b.stored;
    // The first matching type wins, so DecimalEdit is asked before QLineEdit. A null shows as
    // empty where the editor allows that, otherwise as zero.
    if (auto* de = qobject_cast<DecimalEdit*>(w)) {
        if (v.isNull() && de->emptyAllowed())
            de->clear();
        else
            de->setValue(v.isNull() ? Decimal{0, de->scale()} : v.toExactDecimal());
    } else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(v.toString());
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(v.toString());
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(v.toInt());
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
        d->setValue(v.toDouble());
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(v.toInt() == 1);
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        const int index = b.decimal ? decimalComboIndex(*cb, v) : cb->findData(v.toInt());
        // A value the combo does not list is shown as it is and kept unless another is picked.
        if (index < 0) {
            const QString text = v.isNull()       ? QString()
                                 : b.unlistedText ? b.unlistedText(v)
                                                  : v.toString();
            cb->setPlaceholderText(text);
        }
        // After the placeholder: Qt makes the first item current when a placeholder is cleared
        // with none current.
        cb->setCurrentIndex(index);
    } else if (auto* l = qobject_cast<QListWidget*>(w))
        SetCheckListBits(*l, v.toInt());
    else if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
        // A null date shows today or now, but that becomes the shown value too, so an untouched
        // null stays null.
        if (qobject_cast<QDateEdit*>(w))
            dt->setDate(v.isNull() ? QDate::currentDate() : v.toDate());
        else
            dt->setDateTime(v.isNull() ? QDateTime::currentDateTime() : v.toDateTime());
    }
    // Read back from the editor, not copied from the stored value. A stored 2 leaves a check box
    // unticked, which reads as 0; on OK it still reads 0, so the 2 is kept.
    b.shown = written(b);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        b.shownIndex = cb->currentIndex();
    // Set last: during the first load fitToColumn() relies on it being false.
    b.loaded = true;
}

bool TCardForm::untouched(const Binding& b) const {
    // A combo by its item too: picking an item whose value is the one shown is still a pick.
    const auto* cb = qobject_cast<const QComboBox*>(b.editor);
    // With no item current a combo reads as 0, the same as an item whose data is 0. Picking that
    // item changes only the index, from -1 to 0, and still has to be written.
    return written(b) == b.shown && (!cb || cb->currentIndex() == b.shownIndex);
}

FbValue TCardForm::written(const Binding& b) const {
    const QWidget* w = b.editor;
    if (auto* de = qobject_cast<const DecimalEdit*>(w))
        return de->emptyAllowed() && !de->hasValue() ? FbValue() : FbValue(de->value());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return s->value();
    // Rounded to the editor's decimals, so the column gets an exact amount rather than a binary
    // fraction.
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(w))
        return Decimal::fromDouble(d->value(), d->decimals());
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->isChecked() ? 1 : 0;
    if (auto* cb = qobject_cast<const QComboBox*>(w)) {
        if (b.decimal)
            return cb->currentIndex() < 0
                       ? FbValue(Decimal{0, 0})
                       : FbValue(Decimal::fromString(cb->currentData().toString()));
        return cb->currentIndex() < 0 ? FbValue(0) : FbValue(cb->currentData().toInt());
    }
    if (auto* l = qobject_cast<const QListWidget*>(w)) {
        // Bits beyond the list's items stay as stored.
        const int mask = checkListMask(*l);
        // Stored 385 in a list of seven with items 0 and 6 ticked: 385 & ~127 = 384, and 384 | 65
        // = 449.
        return (b.stored.toInt() & ~mask) | CheckListBits(*l);
    }
    // QDateEdit derives from QDateTimeEdit and must be asked first, or a date would be written
    // with a time.
    if (auto* de = qobject_cast<const QDateEdit*>(w))
        return de->date();
    if (auto* dt = qobject_cast<const QDateTimeEdit*>(w))
        return dt->dateTime();
    return {};
}

// A failed validate() leaves the card open with nothing written. The values only go into the
// dataset's row; nothing here posts it.
void TCardForm::accept() {
    if (!validate())
        return;
    for (const Binding& b : m_bindings) {
        // isEnabledTo(this) also catches an editor inside a disabled group or page, while ignoring
        // whether the card itself is enabled.
        if (!b.loaded || !b.editor->isEnabledTo(this) || isReadOnly(b.editor))
            continue;
        if (untouched(b))
            continue; // untouched: the stored value stays, whatever the editor could show
        m_ds.setField(b.field, written(b));
    }
    writeExtra();
    TMyForm<QDialog>::accept();
}

// The function holds a reference: law must outlive it, and later changes to law are seen. A number
// outside 0 to kLawCount - 1 is answered with false.
std::function<bool(int right)> UserRights(const TUserLaw& law) {
    return [&law](int right) { return right >= 0 && right < kLawCount && law[right]; };
}
