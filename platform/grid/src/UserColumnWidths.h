#pragma once

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QObject>
#include <QSet>

// The columns of a grid's header whose width the user set, for the grid and the tree alike: a
// width that changes between a press and a release of the left button on the header (an edge
// dragged or double-clicked) is the user's, and the grid marks others itself (the header menu's
// best fit, a stored layout). Owned by the header, whose presses it watches.
class UserColumnWidths : public QObject {
public:
    explicit UserColumnWidths(QHeaderView* header) : QObject(header) {
        header->viewport()->installEventFilter(this);
    }

    // A mouse button is down on the header: a width changing now is the user's.
    bool resizing() const { return m_resizing; }
    bool contains(int column) const { return m_columns.contains(column); }
    void set(int column, bool user) {
        if (user)
            m_columns.insert(column);
        else
            m_columns.remove(column);
    }
    void clear() { m_columns.clear(); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        const auto type = e->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            m_resizing = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        else if (type == QEvent::MouseButtonRelease)
            m_resizing = false;
        return false;
    }

private:
    QSet<int> m_columns;
    bool m_resizing = false;
};
