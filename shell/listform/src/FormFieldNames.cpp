#include "shell/FormFieldNames.h"

#include "widgets/MenuButton.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// A combo box as Qt presents it on this platform: named by its current entry, which is all a
// screen reader hears of a combo box here (the bridge offers no value, text or selection of
// one, and announces a new entry as a new name), and labelled by the label that leads to it,
// wherever the form placed that label (Qt looks for it only among the combo's siblings). A
// combo without such a label gives the name a window set on it as its description. The list
// and, for an editable combo, its line edit are its children; "showMenu" and "press" open or
// close the list.
class ComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Value:
            return entry();
        case QAccessible::Description: {
            const QString own = QAccessibleWidget::text(t);
            if (own.isEmpty() && !label())
                return widget()->accessibleName();
            return own;
        }
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto rels = QAccessibleWidget::relations(match);
        if (!(match & QAccessible::Label))
            return rels;
        QLabel* own = label();
        if (!own)
            return rels;
        for (const auto& r : rels)
            if (r.first->object() == own && (r.second & QAccessible::Label))
                return rels;
        rels.append({QAccessible::queryAccessibleInterface(own), QAccessible::Label});
        return rels;
    }
    int childCount() const override { return combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (combo()->isEditable() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!combo()->isEditable())
            return nullptr;
        const QLineEdit* edit = combo()->lineEdit();
        return QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y) ? child(1)
                                                                                   : nullptr;
    }
    // An editable combo keeps the keyboard focus itself; its line edit is what has it.
    QAccessibleInterface* focusChild() const override {
        return combo()->isEditable() ? child(1) : nullptr;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& name) const override {
        if (name == showMenuAction() || name == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return {};
    }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QString entry() const {
        return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
    }
    // The label of the window whose buddy the combo is.
    QLabel* label() const {
        for (QLabel* l : widget()->window()->findChildren<QLabel*>())
            if (l->buddy() == widget())
                return l;
        return nullptr;
    }
};

QAccessibleInterface* comboBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        if (auto* combo = qobject_cast<QComboBox*>(object))
            return new ComboBoxAccessible(combo);
    return nullptr;
}

QWidget* editorInLayout(QLayout* layout);

// The widget itself when it is an editor, else the first editor inside it, in the order of its
// layout.
QWidget* firstEditor(QWidget* w) {
    if (IsFormEditor(w))
        return w;
    if (QLayout* l = w->layout())
        if (QWidget* e = editorInLayout(l))
            return e;
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (QWidget* e = firstEditor(child))
            return e;
    return nullptr;
}

QWidget* editorIn(QLayoutItem* item) {
    if (!item)
        return nullptr;
    if (QWidget* w = item->widget())
        return firstEditor(w);
    if (QLayout* l = item->layout())
        return editorInLayout(l);
    return nullptr;
}

QWidget* editorInLayout(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* e = editorIn(layout->itemAt(i)))
            return e;
    return nullptr;
}

// The editors under a widget, not counting an editor's own parts (a spin box's line edit).
void collectEditors(QWidget* w, QList<QWidget*>& out) {
    if (IsFormEditor(w)) {
        out.append(w);
        return;
    }
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collectEditors(child, out);
}

void nameOnce(QWidget* editor, const QString& name) {
    if (!name.isEmpty() && editor->accessibleName().isEmpty())
        editor->setAccessibleName(name);
}

} // namespace

bool IsFormEditor(const QWidget* w) {
    if (!w || qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSlider*>(w);
}

void InstallComboBoxLabels() {
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void NameFormFields(QWidget* root) {
    if (!root)
        return;
    QSet<QWidget*> labelled;
    for (QFormLayout* form : root->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
            auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
            if (!label)
                continue;
            QWidget* editor = editorIn(form->itemAt(row, QFormLayout::FieldRole));
            if (!editor)
                continue;
            // The label leads to the editor, not to a row around it: its mnemonic focuses the
            // editor and assistive technology finds the editor labelled by it.
            label->setBuddy(editor);
            nameOnce(editor, WithoutMnemonic(label->text()));
            labelled.insert(editor);
        }
    }
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            QList<QWidget*> editors;
            collectEditors(tabs->widget(i), editors);
            if (editors.size() == 1 && !labelled.contains(editors.first()))
                nameOnce(editors.first(), WithoutMnemonic(tabs->tabText(i)));
        }
    }
}
