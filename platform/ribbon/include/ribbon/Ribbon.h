#pragma once

#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QAction;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolBar;

// A large ribbon button: the action's icon at 32 pixels with its text under it. A caption of
// several words that would make the button wide is shown on two lines; the action keeps its text.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    explicit RibbonButton(QAction* action, QWidget* parent = nullptr);

    // The caption as shown: the text split at the space that gives the shortest longer line
    // when the whole text is wider than maxLineWidth pixels.
    static QString wrapCaption(const QString& text, const QFontMetrics& fm, int maxLineWidth);

protected:
    void actionEvent(QActionEvent* e) override;

private:
    void syncText();
};

// One group of a ribbon page: its buttons side by side with the group caption under them.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGroup(const QString& caption, QWidget* parent = nullptr);

    QString caption() const;
    RibbonButton* addLargeButton(QAction* action);
    QList<RibbonButton*> buttons() const { return m_buttons; }

private:
    QWidget* m_row = nullptr;
    QLabel* m_caption = nullptr;
    QList<RibbonButton*> m_buttons;
};

// The ribbon: a tab bar whose pages are tool bars of groups. Its caption is the title of the
// window that carries it (the ribbon stands where a title bar would).
class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);

    int addPage(const QString& caption);
    RibbonGroup* addGroup(int page, const QString& caption);

    int pageCount() const;
    QString pageCaption(int page) const;
    QList<RibbonGroup*> groups(int page) const;
    // The button that shows the action, or none.
    RibbonButton* buttonFor(const QAction* action) const;

    int currentPage() const;
    void setCurrentPage(int page);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    QTabBar* tabBar() const { return m_tabs; }

signals:
    void captionChanged(const QString& caption);

private:
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QList<QToolBar*> m_bars;
    QList<QList<RibbonGroup*>> m_groups;
    QString m_caption;
};
