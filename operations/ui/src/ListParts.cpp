/*
 * Parts shared by the list windows and cards: column descriptions, sample based column widths, the
 * print menu, moving a tree row under another, and card rows and buttons. The column makers all go
 * through one helper and differ in alignment and in the formatter they pass. The print part has
 * two phases: its constructor makes a disabled button, and fill, called once the window is shown,
 * builds the menu and enables it.
 */
#include "operations/ui/ListParts.h"

#include "grid/DatasetTreeModel.h"
#include "grid/GridView.h"
#include "shell/ErrorReport.h"
#include "shell/TListForm.h"
#include "shell/UTQConvert.h"
#include "widgets/MenuButton.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

GridColumn column(const char* field, const char* caption, Qt::Alignment alignment,
                  std::function<QString(const FbValue&)> format = {}) {
    return {QString::fromLatin1(field), QString::fromUtf8(caption), alignment, std::move(format)};
}

} // namespace

GridColumn TextColumn(const char* field, const char* caption) {
    return column(field, caption, kLeft);
}

GridColumn NumberColumn(const char* field, const char* caption) {
    return column(field, caption, kRight);
}

GridColumn MoneyColumn(const char* field, const char* caption) {
    // A null gives an empty cell, while a stored zero is still printed as an amount with two
    // decimals.
    return column(field, caption, kRight, [](const FbValue& v) {
        return v.isNull() ? QString() : v.toDecimal(2).toLocaleString(QLocale(), 2);
    });
}

GridColumn DateColumn(const char* field, const char* caption) {
    return column(field, caption, kLeft, [](const FbValue& v) {
        return v.isNull() ? QString() : DateToStrDMY(v.toDate());
    });
}

GridColumn MomentColumn(const char* field, const char* caption) {
    return column(field, caption, kLeft, [](const FbValue& v) {
        return v.isNull() ? QString() : DateTimeToStrShort(v.toDateTime());
    });
}

GridColumn CaptionColumn(const char* field, const char* caption,
                         std::function<QString(int)> captionOf) {
    // The caption function is captured by value because the formatter is kept in the column and
    // runs long after this call has returned.
    return column(field, caption, kLeft, [captionOf](const FbValue& v) {
        return v.isNull() ? QString() : captionOf(v.toInt());
    });
}

GridColumn CheckColumn(const char* field, const char* caption) {
    GridColumn c = column(field, caption, Qt::AlignCenter);
    c.checkBox = true;
    return c;
}

void SetSampleWidths(GridView& grid, const QStringList& samples) {
    constexpr int kCellPadding = 16;
    // Samples match columns by position. An empty sample leaves its column's width alone, and so
    // does a list that ends early. A text 84 pixels wide gives a column of 84 + 16 = 100.
    for (int c = 0; c < int(samples.size()); ++c)
        if (!samples[c].isEmpty())
            grid.setDesignWidth(c, grid.fontMetrics().horizontalAdvance(samples[c]) + kCellPadding);
}

ListPrint::ListPrint(TListForm& list, QString keyField, std::function<void(int key)> handKey)
    : m_list(list) {
    m_menu = new QMenu(&list);
    m_action = new MenuButtonAction(QStringLiteral("Печать"), m_menu, &list);
    m_action->setEnabled(false);
    auto hand = [&list, keyField = std::move(keyField), handKey = std::move(handKey)] {
        // Read at the moment the menu opens, so the key follows the row that is current then;
        // without a current row the key is 0.
        const FbValue key =
            list.controller().hasCurrentRow() ? list.dataset().field(keyField) : FbValue(0);
        handKey(key.toInt());
    };
    QObject::connect(m_menu, &QMenu::aboutToShow, &list, hand);
    // A template chosen without the menu popping up (a screen reader's "press" on it) prints for
    // the current row as well: the menu tells of the choice before the template's own handler.
    QObject::connect(m_menu, &QMenu::triggered, &list, hand);
}

void ListPrint::fill(int formTip, const std::function<void(int, QMenu*)>& prepare,
                     const std::function<void(const QString&)>& show) {
    m_menu->clear();
    if (prepare)
        RunGuarded([&] { prepare(formTip, m_menu); }, m_list.windowTitle(), show);
    // Depends on a builder having been given, not on how many templates it put into the menu.
    m_action->setEnabled(bool(prepare));
}

bool MoveUnderTarget(TListForm& list, const QString& keyField, const QVariant& draggedKey,
                     const QVariant& targetKey) {
    FbDataset& ds = list.dataset();
    const FbValue target = FbValue::fromVariant(targetKey);
    // The order of the two searches matters. The target is located first, just to learn its row;
    // the dragged row comes last because the field read and the change below name no row and work
    // on the current one.
    if (!ds.locate(keyField, target))
        return false;
    const int targetRow = ds.currentRow();
    if (!ds.locate(keyField, FbValue::fromVariant(draggedKey)))
        return false;
    // The tree model decides whether the target may take the row; a list without a tree refuses
    // every move.
    if (!list.treeModel() || !list.treeModel()->canMoveUnder(ds.currentRow(), targetRow))
        return false;
    // Already there, so nothing is written: a row with ID_UPPER 3 dropped onto 3 again returns
    // false.
    if (ds.field(QStringLiteral("ID_UPPER")) == target)
        return false;
    return list.controller().changeFields({{QStringLiteral("ID_UPPER"), target}});
}

void AddCardRow(TCardForm& card, QFormLayout& form, const char* caption, QWidget* editor,
                const char* field) {
    form.addRow(QString::fromUtf8(caption), editor);
    card.bind(editor, QString::fromLatin1(field));
}

void AddCardButtons(QDialog& card, QFormLayout& form) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &card);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // QDialog's accept and reject are virtual, so a card that overrides them still gets its own
    // version called from these buttons.
    QObject::connect(box, &QDialogButtonBox::accepted, &card, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &card, &QDialog::reject);
    form.addRow(box);
}
