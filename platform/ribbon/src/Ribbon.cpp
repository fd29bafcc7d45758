/*
 * Builds a tabbed ribbon in which each tab shows a tool bar of groups and each group holds large
 * buttons driven by actions. Callers add a page first, then groups by page index, then buttons
 * through the returned group. The tab bar holds the current page, and its change signal moves the
 * stacked pages along. Buttons follow their actions: when an action changes, the button fetches
 * the text again and wraps it again.
 */
#include "ribbon/Ribbon.h"

#include <QAction>
#include <QActionEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int kLargeIcon = 32;
// A large button is about as wide as two icons before its caption goes onto two lines.
constexpr int kMaxLineWidth = 72;
} // namespace

// ---------------------------------------------------------------------------------------------

RibbonButton::RibbonButton(QAction* action, QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(kLargeIcon, kLargeIcon));
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setDefaultAction(action);
    syncText();
}

// The limit decides whether to split, not how wide the result may be. At 8 pixels a character and
// a limit of 72, "Insert Page Break" (136) splits into 48 and 80 or into 88 and 40; the first wins
// with 80, though that still exceeds 72. Text without a space comes back whole, and on a tie the
// earlier split stays.
QString RibbonButton::wrapCaption(const QString& text, const QFontMetrics& fm, int maxLineWidth) {
    if (fm.horizontalAdvance(text) <= maxLineWidth)
        return text;
    QString best = text;
    int bestWidth = fm.horizontalAdvance(text);
    for (int i = text.indexOf(QLatin1Char(' ')); i >= 0;
         i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const QString a = text.left(i);
        const QString b = text.mid(i + 1);
        const int w = qMax(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
        if (w < bestWidth) {
            bestWidth = w;
            best = a + QLatin1Char('\n') + b;
        }
    }
    return best;
}

void RibbonButton::actionEvent(QActionEvent* e) {
    QToolButton::actionEvent(e);
    // The base button copies the action's text back on every change of the action.
    if (e->type() == QEvent::ActionChanged && e->action() == defaultAction())
        syncText();
}

void RibbonButton::syncText() {
    if (QAction* a = defaultAction()) {
        QString text = a->iconText();
        // iconText() falls back to the action's text with its mnemonic marks stripped, so an
        // ampersand left here is literal. Doubling it stops the button from reading it as a
        // shortcut mark.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        const QString wrapped = wrapCaption(text, fontMetrics(), kMaxLineWidth);
        if (wrapped != QToolButton::text())
            setText(wrapped);
    }
}

// ---------------------------------------------------------------------------------------------

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 0);
    box->setSpacing(0);
    m_row = new QWidget(this);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The stretch gives spare height to the button row, so the caption keeps its natural height at
    // the bottom.
    box->addWidget(m_row, 1);
    m_caption = new QLabel(caption, this);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    box->addWidget(m_caption);
    setObjectName(caption);
}

QString RibbonGroup::caption() const {
    return m_caption->text();
}

// The action must not be null, as its object name is read here. That name is copied once, so set
// it before this call.
RibbonButton* RibbonGroup::addLargeButton(QAction* action) {
    auto* b = new RibbonButton(action, m_row);
    b->setObjectName(QStringLiteral("btn_") + action->objectName());
    static_cast<QHBoxLayout*>(m_row->layout())->addWidget(b);
    m_buttons.append(b);
    return b;
}

// ---------------------------------------------------------------------------------------------

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_pages = new QStackedWidget(this);
    m_pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->addWidget(m_tabs);
    box->addWidget(m_pages);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// One index serves the tab, the stacked page, m_bars and m_groups, so all four must grow together.
// The tab comes last because adding the first one makes it current and signals the stack, which
// must already hold the page.
int Ribbon::addPage(const QString& caption) {
    auto* bar = new QToolBar(caption, m_pages);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(kLargeIcon, kLargeIcon));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_pages->addWidget(bar);
    m_bars.append(bar);
    m_groups.append(QList<RibbonGroup*>());
    return m_tabs->addTab(caption);
}

// Returns null for an unknown page. A separator goes in only before the second and later groups.
RibbonGroup* Ribbon::addGroup(int page, const QString& caption) {
    if (page < 0 || page >= m_bars.size())
        return nullptr;
    QToolBar* bar = m_bars[page];
    if (!m_groups[page].isEmpty())
        bar->addSeparator();
    auto* group = new RibbonGroup(caption, bar);
    bar->addWidget(group);
    m_groups[page].append(group);
    return group;
}

int Ribbon::pageCount() const {
    return m_tabs->count();
}

QString Ribbon::pageCaption(int page) const {
    return m_tabs->tabText(page);
}

QList<RibbonGroup*> Ribbon::groups(int page) const {
    return page >= 0 && page < m_groups.size() ? m_groups[page] : QList<RibbonGroup*>{};
}

// Searches all pages, not just the current one, and returns the first match in page, group and
// button order.
RibbonButton* Ribbon::buttonFor(const QAction* action) const {
    for (const auto& page : m_groups)
        for (RibbonGroup* g : page)
            for (RibbonButton* b : g->buttons())
                if (b->defaultAction() == action)
                    return b;
    return nullptr;
}

int Ribbon::currentPage() const {
    return m_tabs->currentIndex();
}

// Goes through the tab bar so that tab and page change together.
void Ribbon::setCurrentPage(int page) {
    m_tabs->setCurrentIndex(page);
}

void Ribbon::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    // Stored before the signal, so a slot that calls caption() sees the new value.
    m_caption = caption;
    emit captionChanged(caption);
}
