#include "shell/UMyForm.h"

#include "grid/GridView.h"
#include "grid/TreeGridView.h"
#include "registry/SettingsStore.h"

#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>

namespace {

// The children of a widget in the order the form was built: a splitter's panes and a stack's
// pages in their own order (raising a widget moves it in the plain child list), others as
// they were added.
QObjectList orderedChildren(QObject* o) {
    QObjectList out;
    QList<QWidget*> panes;
    if (auto* sp = qobject_cast<QSplitter*>(o)) {
        for (int i = 0; i < sp->count(); ++i)
            panes << sp->widget(i);
    } else if (auto* st = qobject_cast<QStackedWidget*>(o)) {
        for (int i = 0; i < st->count(); ++i)
            panes << st->widget(i);
    }
    for (QWidget* p : panes)
        out << p;
    for (QObject* c : o->children())
        if (!out.contains(c))
            out << c;
    return out;
}

template <class T> void collect(QObject* o, QList<T*>& out) {
    for (QObject* c : orderedChildren(o)) {
        // A window parented to the form (a dialog it opened) and a form shown inside it as a
        // tab keep their own components.
        if (c->isWidgetType() && static_cast<QWidget*>(c)->isWindow())
            continue;
        if (qobject_cast<QMdiSubWindow*>(c))
            continue;
        if (auto* t = qobject_cast<T*>(c))
            out << t;
        collect(c, out);
    }
}

// Components of the form itself, in component order.
template <class T> QList<T*> formComponents(QWidget* form) {
    QList<T*> out;
    collect(form, out);
    return out;
}

std::optional<int> readInt(const QSettings& s, const QString& key) {
    const QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(i) : std::nullopt;
}

std::optional<bool> readBool(const QSettings& s, const QString& key) {
    const QString t = s.value(key).toString().trimmed().toLower();
    if (t == u"1" || t == u"true")
        return true;
    if (t == u"0" || t == u"false")
        return false;
    return std::nullopt;
}

QString columnName(const QAbstractItemView* view, int column) {
    const QAbstractItemModel* m = view->model();
    if (!m)
        return {};
    const QVariant named = m->headerData(column, Qt::Horizontal, ColumnNameRole);
    if (named.isValid() && !named.toString().isEmpty())
        return named.toString();
    return m->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QHeaderView* columnHeader(QAbstractItemView* view) {
    if (auto* t = qobject_cast<QTableView*>(view))
        return t->horizontalHeader();
    if (auto* t = qobject_cast<QTreeView*>(view))
        return t->header();
    return nullptr;
}

int columnCount(QAbstractItemView* view) {
    return view->model() ? view->model()->columnCount(view->rootIndex()) : 0;
}

// The splitter's first pane is the control it resizes; a splitter with fewer than two panes
// controls nothing.
QWidget* controlledControl(QSplitter* sp) {
    return sp->count() >= 2 ? sp->widget(0) : nullptr;
}

// Bounds are stored and brought back as the window's client area, never its frame: the frame is
// known only once a window manager has framed the window, so a frame position stored and a
// client position restored would move the window by its title bar at every start.
QRect clientBounds(const QWidget* form) {
    return form->isWindow() ? form->geometry() : QRect(form->pos(), form->size());
}

void setClientBounds(QWidget* form, const QRect& r) {
    if (form->isWindow())
        form->setGeometry(r);
    else {
        form->move(r.topLeft());
        form->resize(r.size());
    }
}

// The frame around a window's client area: what the window manager gave it when it is framed
// already, else the title bar the style draws and thin edges.
QMargins frameOf(const QWidget* w) {
    const QRect g = w->geometry();
    const QRect f = w->frameGeometry();
    const QMargins framed(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                          f.bottom() - g.bottom());
    if (w->windowFlags() & Qt::FramelessWindowHint)
        return framed;
    constexpr int kEdge = 4;
    const int title = std::max(framed.top(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    if (framed.isNull())
        return QMargins(kEdge, title, kEdge, kEdge);
    return QMargins(framed.left(), title, framed.right(), framed.bottom());
}

// The screen that shows most of the client bounds; the window's own, or the primary one, when
// none shows any of it.
QScreen* screenShowing(const QWidget* w, const QRect& r) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* scr : QGuiApplication::screens()) {
        const QRect seen = scr->availableGeometry().intersected(r);
        const qint64 area = qint64(seen.width()) * seen.height();
        if (!seen.isEmpty() && area > bestArea) {
            best = scr;
            bestArea = area;
        }
    }
    if (!best)
        best = w->screen();
    return best ? best : QGuiApplication::primaryScreen();
}

// Client bounds whose frame lies within the area: no larger than the area leaves inside the
// frame, moved just as far as needed.
QRect fittedBounds(QRect r, const QMargins& frame, const QRect& area) {
    const QRect inner = area.marginsRemoved(frame);
    r.setSize(r.size().boundedTo(QSize(std::max(1, inner.width()), std::max(1, inner.height()))));
    r.moveLeft(std::clamp(r.left(), inner.left(), inner.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), inner.top(), inner.bottom() + 1 - r.height()));
    return r;
}

void centre(QWidget* form) {
    QScreen* scr = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!scr)
        return;
    // The middle of what the desktop's panels leave; halves go to the even neighbour.
    const QRect g = scr->availableGeometry();
    const int left = int(std::nearbyint(g.width() / 2.0 - form->width() / 2.0));
    const int top = int(std::nearbyint(g.height() / 2.0 - form->height() / 2.0));
    form->move(g.x() + left, g.y() + top);
}

// A grid's filling column keeps its own width, not the width it filled.
int storedWidth(QAbstractItemView* view, int column) {
    if (auto* g = qobject_cast<GridView*>(view))
        return g->storedColumnWidth(column);
    if (auto* t = qobject_cast<TreeGridView*>(view))
        return t->storedColumnWidth(column);
    return columnHeader(view)->sectionSize(column);
}

// Whether the user chose a grid column's width (fitting to the rows never changes it then).
std::optional<bool> userWidth(QAbstractItemView* view, int column) {
    if (auto* g = qobject_cast<GridView*>(view))
        return g->userWidth(column);
    if (auto* t = qobject_cast<TreeGridView*>(view))
        return t->userWidth(column);
    return std::nullopt;
}

void setUserWidth(QAbstractItemView* view, int column, bool user) {
    if (auto* g = qobject_cast<GridView*>(view))
        g->setUserWidth(column, user);
    else if (auto* t = qobject_cast<TreeGridView*>(view))
        t->setUserWidth(column, user);
}

void saveColumns(QSettings& s, QAbstractItemView* view, bool withPosition) {
    QHeaderView* h = columnHeader(view);
    const int n = columnCount(view);
    for (int k = 0; k < n && h; ++k) {
        s.beginGroup(QStringLiteral("c%1").arg(k));
        s.setValue(QStringLiteral("width"), storedWidth(view, k));
        s.setValue(QStringLiteral("visible"), !h->isSectionHidden(k));
        s.setValue(QStringLiteral("name"), columnName(view, k));
        if (const auto user = userWidth(view, k))
            s.setValue(QStringLiteral("user"), *user);
        if (withPosition)
            s.setValue(QStringLiteral("index"), h->visualIndex(k));
        s.endGroup();
    }
}

// Applies the stored columns by name. keyLimit bounds how many stored columns are read (a tree
// list reads no more keys than it has columns).
void restoreColumns(QSettings& s, QAbstractItemView* view, int keyLimit, bool withPosition) {
    QHeaderView* h = columnHeader(view);
    const int n = columnCount(view);
    if (!h)
        return;
    std::map<int, int> positions; // stored visual index -> logical column
    for (int k = 0; k < keyLimit; ++k) {
        const QString g = QStringLiteral("c%1").arg(k);
        if (!s.childGroups().contains(g))
            break;
        s.beginGroup(g);
        const QString name = s.value(QStringLiteral("name")).toString();
        if (!name.isEmpty()) {
            const auto visible = readBool(s, QStringLiteral("visible"));
            const auto width = readInt(s, QStringLiteral("width"));
            const auto index = readInt(s, QStringLiteral("index"));
            for (int col = 0; col < n; ++col) {
                if (columnName(view, col) != name)
                    continue;
                if (visible)
                    h->setSectionHidden(col, !*visible);
                if (width && *width > 0)
                    h->resizeSection(col, *width);
                if (const auto user = readBool(s, QStringLiteral("user")))
                    setUserWidth(view, col, *user);
                if (withPosition && index && *index >= 0 && *index < n)
                    positions.emplace(*index, col);
            }
        }
        s.endGroup();
    }
    for (const auto& [index, col] : positions)
        h->moveSection(h->visualIndex(col), index);
}

// The least a pane of the splitter needs along it: what it asks for itself, at least a pixel.
int paneMinimum(const QSplitter* sp, int index) {
    const QWidget* w = sp->widget(index);
    const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
    return std::max(1, sp->orientation() == Qt::Horizontal ? least.width() : least.height());
}

// A pane hidden or squeezed to nothing: the sizes the splitter has now are none the user chose.
bool paneMissing(const QSplitter* sp) {
    const QList<int> sizes = sp->sizes();
    for (int i = 0; i < sp->count(); ++i)
        if (sp->widget(i)->isHidden() || sizes.value(i) <= 0)
            return true;
    return false;
}

// The first pane's size as it is, or, while a pane is hidden, as it comes back when every pane is
// shown again: the splitter keeps each pane's share in its state, hidden or not. 0 when unknown.
int firstPaneSize(const QSplitter* sp) {
    const bool across = sp->orientation() == Qt::Horizontal;
    if (!paneMissing(sp)) {
        const QSize size = sp->widget(0)->size();
        return across ? size.width() : size.height();
    }
    QByteArray state = sp->saveState();
    QDataStream in(&state, QIODevice::ReadOnly);
    qint32 marker = 0, version = 0, count = 0;
    in >> marker >> version >> count;
    if (in.status() != QDataStream::Ok || count != sp->count() || count < 2)
        return 0;
    qint64 sum = 0;
    qint32 first = 0;
    for (int i = 0; i < count; ++i) {
        qint32 share = 0;
        in >> share;
        if (i == 0)
            first = share;
        sum += std::max(0, share);
    }
    if (in.status() != QDataStream::Ok || first <= 0 || sum <= 0)
        return 0;
    const int length =
        std::max(0, (across ? sp->width() : sp->height()) - (count - 1) * sp->handleWidth());
    return int(qint64(first) * length / sum);
}

// Gives the splitter's first pane its stored size; the other panes share the rest in their
// proportions. A splitter not laid out yet gets it when it first has a size. A stored size that
// would leave the first pane with less than it needs (stored while it was hidden) is passed over;
// one larger than this window leaves room for the other panes' least.
void applyFirstPane(QSplitter* sp, int first) {
    QList<int> sizes = sp->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    int restLeast = 0;
    for (int i = 1; i < sp->count(); ++i)
        if (!sp->widget(i)->isHidden())
            restLeast += paneMinimum(sp, i);
    first = std::min(first, total - restLeast);
    if (first < paneMinimum(sp, 0))
        return;
    const int restOld = total - sizes[0];
    const int restNew = std::max(0, total - first);
    sizes[0] = first;
    for (int i = 1; i < sizes.size(); ++i)
        sizes[i] = restOld > 0 ? int(qint64(sizes[i]) * restNew / restOld)
                               : restNew / int(sizes.size() - 1);
    sp->setSizes(sizes);
}

class PendingPane : public QObject {
public:
    PendingPane(QSplitter* sp, int first) : QObject(sp), m_first(first) {
        sp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* sp = static_cast<QSplitter*>(o);
        if (e->type() == QEvent::Resize && totalOf(sp) > 0) {
            sp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                sp, [sp, first = m_first] { applyFirstPane(sp, first); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
    static int totalOf(QSplitter* sp) {
        return sp->orientation() == Qt::Horizontal ? sp->width() : sp->height();
    }

private:
    int m_first;
};

void setFirstPane(QSplitter* sp, int first) {
    const QList<int> sizes = sp->sizes();
    if (std::accumulate(sizes.begin(), sizes.end(), 0) > 0)
        applyFirstPane(sp, first);
    else
        new PendingPane(sp, first);
}

template <class T> T* findNamed(QWidget* form, const QString& name) {
    if (name.isEmpty())
        return nullptr;
    for (T* c : formComponents<T>(form))
        if (c->objectName() == name)
            return c;
    return nullptr;
}

} // namespace

int TitleBarWidth(const QString& title) {
    // The window manager draws the title in a bold font of its own; the application's font,
    // bold and a tenth larger, stands for it. Some window managers show their three buttons
    // whatever a dialog asks, and centre the title between them and the window's icon: three
    // squares of the title bar's height on either side.
    QFont f = QApplication::font();
    f.setBold(true);
    const int text = QFontMetrics(f).horizontalAdvance(title) * 11 / 10;
    const int square = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return text + 6 * square + 32;
}

void FitWindowTitle(QWidget* window) {
    if (!window->isWindow() || window->minimumWidth() == window->maximumWidth())
        return;
    const int need = TitleBarWidth(window->windowTitle());
    if (window->width() < need)
        window->resize(std::min(need, window->maximumWidth()), window->height());
}

void FitToScreen(QWidget* window) {
    if (!window->isWindow() || (window->windowState() &
                                (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect r = window->geometry();
    QScreen* scr = screenShowing(window, r);
    if (!scr)
        return;
    const QRect fitted = fittedBounds(r, frameOf(window), scr->availableGeometry());
    if (fitted != r)
        window->setGeometry(fitted);
}

void SetDialogTitleButtons(QWidget* dialog) {
    // A dialog asked for a maximise button itself keeps what it asked for.
    const Qt::WindowFlags f = dialog->windowFlags();
    if ((f & Qt::CustomizeWindowHint) || (f & Qt::WindowMaximizeButtonHint))
        return;
    const Qt::WindowFlags wanted = (f & ~Qt::WindowMinMaxButtonsHint) | Qt::CustomizeWindowHint |
                                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint;
    if (QWindow* native = dialog->windowHandle()) {
        // Made already (a dialog being shown): the window system is told without making the
        // window anew.
        dialog->overrideWindowFlags(wanted);
        native->setFlags(wanted);
    } else {
        dialog->setWindowFlags(wanted);
    }
}

QString FormLayoutKey(const QWidget* form) {
    return QStringLiteral("Forms/") +
           QString::fromLatin1(form->metaObject()->className()).toLower();
}

namespace {

QSettings*& layoutBatch() {
    static QSettings* batch = nullptr;
    return batch;
}

} // namespace

FormLayoutBatch::FormLayoutBatch() {
    if (layoutBatch())
        return;
    m_settings = SettingsStore::open();
    layoutBatch() = m_settings.get();
}

FormLayoutBatch::~FormLayoutBatch() {
    if (!m_settings)
        return;
    layoutBatch() = nullptr;
    m_settings->sync();
}

void SaveFormLayout(QWidget* form) {
    if (QSettings* batch = layoutBatch()) {
        SaveFormLayout(form, *batch);
        return;
    }
    const std::unique_ptr<QSettings> s = SettingsStore::open();
    SaveFormLayout(form, *s);
    s->sync();
}

void RestoreFormLayout(QWidget* form) {
    RestoreFormLayout(form, *SettingsStore::open());
}

void SaveFormLayout(QWidget* form, QSettings& s) {
    s.beginGroup(FormLayoutKey(form));
    s.setValue(QStringLiteral("state"), form->isMaximized() ? 1 : 0);
    const QRect bounds = clientBounds(form);
    s.setValue(QStringLiteral("left"), bounds.x());
    s.setValue(QStringLiteral("top"), bounds.y());
    s.setValue(QStringLiteral("width"), bounds.width());
    s.setValue(QStringLiteral("height"), bounds.height());

    // Layouts of components that no longer exist go with the old subkeys.
    for (const QString& g : s.childGroups())
        s.remove(g);

    int n = 0;
    for (QSplitter* sp : formComponents<QSplitter>(form)) {
        QWidget* ctl = controlledControl(sp);
        if (!ctl)
            continue;
        const QString group = QStringLiteral("spl%1").arg(++n);
        const int first = firstPaneSize(sp);
        if (first <= 0)
            continue;
        // Across the splitter the control is as long as the splitter, shown or not.
        const bool across = sp->orientation() == Qt::Horizontal;
        s.beginGroup(group);
        s.setValue(QStringLiteral("name"), sp->objectName());
        s.setValue(QStringLiteral("left"), ctl->x());
        s.setValue(QStringLiteral("top"), ctl->y());
        s.setValue(QStringLiteral("height"), across ? sp->height() : first);
        s.setValue(QStringLiteral("width"), across ? first : sp->width());
        s.endGroup();
    }

    n = 0;
    for (QAbstractItemView* v : formComponents<QAbstractItemView>(form)) {
        if (qobject_cast<QTableView*>(v)) {
            s.beginGroup(QStringLiteral("Tview%1").arg(++n));
            s.setValue(QStringLiteral("name"), v->objectName());
            s.beginGroup(QStringLiteral("auto"));
            saveColumns(s, v, true);
            s.endGroup();
            s.endGroup();
        } else if (qobject_cast<QTreeView*>(v)) {
            s.beginGroup(QStringLiteral("Lview%1").arg(++n));
            s.setValue(QStringLiteral("name"), v->objectName());
            saveColumns(s, v, false);
            s.endGroup();
        }
    }
    s.endGroup();
}

void RestoreFormLayout(QWidget* form, QSettings& s) {
    const QString key = FormLayoutKey(form);
    s.beginGroup(key);
    const bool stored = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
    if (form->isWindow()) {
        if (!stored) {
            centre(form);
        } else if (readInt(s, QStringLiteral("state")).value_or(0) == 1) {
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
        } else {
            const auto l = readInt(s, QStringLiteral("left"));
            const auto t = readInt(s, QStringLiteral("top"));
            const auto w = readInt(s, QStringLiteral("width"));
            const auto h = readInt(s, QStringLiteral("height"));
            // Broken or missing bounds are passed over: the window opens as if shown first.
            if (l && t && w && h && *w > 0 && *h > 0)
                setClientBounds(form, QRect(*l, *t, *w, *h));
            else
                centre(form);
        }
        FitToScreen(form);
    }

    for (const QString& g : s.childGroups()) {
        s.beginGroup(g);
        const QString name = s.value(QStringLiteral("name")).toString();
        const QString kind = g.left(3);
        if (kind == u"spl") {
            auto* sp = findNamed<QSplitter>(form, name);
            const auto w = readInt(s, QStringLiteral("width"));
            const auto h = readInt(s, QStringLiteral("height"));
            if (sp && controlledControl(sp)) {
                const auto size = sp->orientation() == Qt::Horizontal ? w : h;
                if (size && *size >= 0)
                    setFirstPane(sp, *size);
            }
        } else if (kind == u"Tvi") {
            if (auto* v = findNamed<QTableView>(form, name)) {
                s.beginGroup(QStringLiteral("auto"));
                restoreColumns(s, v, std::numeric_limits<int>::max(), true);
                s.endGroup();
            }
        } else if (kind == u"Lvi") {
            if (auto* v = findNamed<QTreeView>(form, name))
                restoreColumns(s, v, columnCount(v), false);
        }
        s.endGroup();
    }
    s.endGroup();
}
