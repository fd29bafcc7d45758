/*
 * Keeps the text typed for an incremental search and marks it in the current cell. The view passes
 * its key events to keyPress(), which builds the text and calls back into the view's own find
 * function to move the current item. GridSearchDelegate reads the same text while painting, so
 * changes to it are followed by a viewport update.
 */
#include "grid/GridSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

// Accepting the ShortcutOverride makes Qt deliver Escape or Backspace as a key press instead of
// firing a shortcut. Without a search text the shortcuts keep working.
bool GridSearch::takesShortcut(QEvent* e) const {
    if (e->type() != QEvent::ShortcutOverride || m_text.isEmpty())
        return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Escape || key == Qt::Key_Backspace;
}

void GridSearch::end() {
    if (m_text.isEmpty())
        return;
    m_text.clear();
    m_view->viewport()->update();
}

// True means the key was used up; on false the caller handles it as usual.
bool GridSearch::keyPress(QKeyEvent* e, const Find& find) {
    if (e->key() == Qt::Key_Escape && !m_text.isEmpty()) {
        end();
        e->accept();
        return true;
    }
    if (e->key() == Qt::Key_Backspace && !m_text.isEmpty()) {
        m_text.chop(1);
        // Searches from the first row, since a shorter text may match further up.
        if (!m_text.isEmpty())
            find(m_text, true);
        m_view->viewport()->update();
        e->accept();
        return true;
    }
    const QString typed = e->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable) {
        const QString wanted = m_text + typed;
        // The text grows just on a match: after "ab", an "x" that finds nothing leaves "ab", yet
        // the key is still consumed.
        if (find(wanted, false))
            m_text = wanted;
        m_view->viewport()->update();
        e->accept();
        return true;
    }
    // Other keys, such as the arrows, end the search.
    end();
    return false;
}

GridSearchDelegate::GridSearchDelegate(QAbstractItemView* view, const GridSearch& search)
    : QStyledItemDelegate(view), m_view(view), m_search(search) {}

void GridSearchDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyledItemDelegate::paint(p, option, index);
    const QString typed = m_search.text();
    if (typed.isEmpty() || index != m_view->currentIndex())
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    textRect.adjust(margin, 0, -margin, 0);
    const QFontMetrics fm(opt.font);
    const QString marked = opt.text.left(typed.size());
    int x = textRect.left();
    // QRect::right() is the last pixel inside, hence the + 1: for pixels 10 to 109 and a text 30
    // wide, x is 80.
    if (opt.displayAlignment & Qt::AlignRight)
        x = textRect.right() + 1 - fm.horizontalAdvance(opt.text);
    else if (opt.displayAlignment & Qt::AlignHCenter)
        x = textRect.center().x() - fm.horizontalAdvance(opt.text) / 2;
    const QRect r(x, textRect.top(), fm.horizontalAdvance(marked), textRect.height());
    p->save();
    // The selection's colours swapped, so the mark stands out on the selected row.
    p->fillRect(r, opt.palette.color(QPalette::HighlightedText));
    p->setPen(opt.palette.color(QPalette::Highlight));
    p->setFont(opt.font);
    p->drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter), marked);
    p->restore();
}
