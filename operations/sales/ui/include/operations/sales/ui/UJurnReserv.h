#pragma once

#include "grid/GridView.h"
#include "operations/sales/SalesJournal.h"
#include "shell/ULogin.h"
#include "shell/UMyForm.h"

#include <QHash>
#include <functional>
#include <memory>

class DayPlanner;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

// "Продажи": the sales journal. One day at a time: a day planner with a row per hall and an item
// per sale, the same sales as a list, the periods, extra goods and payments of the current sale,
// and the open visits of the whole club with their time left. The data and rules are the
// SalesJournal's; the window lays them out and runs its actions.
//
// Operations built elsewhere (sale creation, payments, session control) attach their handlers
// to the actions through SetOperation; an action without one is shown and disabled.
class TFrmJurnReserv : public TMyForm<QWidget> {
    Q_OBJECT
public:
    TFrmJurnReserv(FbConnection& conn, const TUserSession& session, const Clock* clock = nullptr,
                   QWidget* parent = nullptr);
    ~TFrmJurnReserv() override;

    SalesJournal& journal() { return *m_journal; }
    // The logged-in user whose rights the operations check.
    const TUserSession& session() const { return m_session; }
    FbDataset& QDocExp() { return m_journal->QDocExp(); }
    FbDataset& QDocExpTimes() { return m_journal->QDocExpTimes(); }
    FbDataset& QDocExpCnt() { return m_journal->QDocExpCnt(); }
    FbDataset& QDocPlat() { return m_journal->QDocPlat(); }
    QDate CurrentDate() const { return m_journal->CurrentDate(); }
    std::vector<int> ArrZal() const { return m_journal->ArrZal(); }
    // The open-visits panel as last rebuilt, and the pass's warning and stop lists.
    const VisitPass& LastVisitPass() const { return m_journal->lastVisitPass(); }

    // --- Components ---
    QToolBar* ToolBar1 = nullptr;
    QTabWidget* cxPageControl1 = nullptr; // "Загрузка", "Список продаж"
    DayPlanner* Planner1 = nullptr;
    GridView* TVDocs2 = nullptr;
    QTabWidget* cxPageControl2 = nullptr; // "Периоды", "Дополнительные товары / услуги", "Платежи"
    QLineEdit* EZalName = nullptr; // the strip of the periods page
    QLineEdit* EDateTimeBeg = nullptr;
    QLineEdit* EDateTimeEnd = nullptr;
    GridView* TVTimes2 = nullptr;
    GridView* TVCnt2 = nullptr;
    GridView* TVPLat = nullptr;
    GridView* TVVisits = nullptr; // over dxMemData1
    MemTableModel* dxMemData1 = nullptr;
    QPushButton* BVisitClose = nullptr;
    QToolButton* BPrint = nullptr;
    QMenu* PMShared = nullptr;
    QTimer* Timer1 = nullptr; // 60000 ms, off while a refresh or a pass runs

    // --- Actions (ActionManager1) ---
    QAction* AClose = nullptr;
    QAction* AAdd = nullptr;
    QAction* ADel = nullptr;
    QAction* AMod = nullptr;
    QAction* ARefresh = nullptr;
    QAction* AHelp = nullptr;
    QAction* APrev = nullptr;
    QAction* ANextDay = nullptr;
    QAction* APlatAdd = nullptr;
    QAction* APlatDel = nullptr;
    QAction* APlatMod = nullptr;
    QAction* ARsh = nullptr;
    QAction* AStart = nullptr;
    QAction* AStop = nullptr;
    QAction* AContinue = nullptr;
    QAction* APay = nullptr;
    QAction* AService = nullptr;
    QAction* ARefreshItems = nullptr;
    QAction* AToday = nullptr;
    QAction* ATimesAdd = nullptr;
    QAction* ATimesDel = nullptr;
    QAction* ATimesMod = nullptr;
    QAction* ACntAdd = nullptr;
    QAction* ACntDel = nullptr;
    QAction* ACntMod = nullptr;
    QAction* ASetDate = nullptr;
    QAction* APlatReturn = nullptr;
    QAction* AVisitClose = nullptr;
    QAction* AStopAuto = nullptr;
    QAction* AMonitor = nullptr;
    // Every action, in the order of the action list.
    QList<QAction*> Actions() const;

    // Attaches an operation to an action (or takes it away with an empty one); the action is
    // enabled while it has one and the user's rights allow it. Errors the operation throws are
    // shown. "ATimesAdd" has no operation and stays disabled.
    void SetOperation(QAction* action, std::function<void()> operation);
    bool HasOperation(QAction* action) const;
    // Runs the operation attached to the action, as other parts of the journal run one from
    // code (session control's "Расчет" after an extension): whether the action is shown or
    // enabled does not matter, that gates only the user's trigger. Errors reach the caller.
    // Nothing happens for an action without an operation.
    void RunOperation(QAction* action);

    // --- Seams of the main window ---
    // Fills the print menu with the report templates of a type (1: sales).
    std::function<void(int formType, QMenu* menu)> preparePrintList;
    // Stores the document the report printing hands to a report ("Код_Документа").
    std::function<void(int idDoc)> setPrintDocument;

    // The operations other parts of the journal call.
    void ARefreshExecute();      // refresh of the day
    void ARefreshItemsExecute(); // colour pass of the planner, and the pass of the panel
    void RefreshZals();          // the pass of the open-visits panel

    // The main window's table colours and font, and the text colour of deleted rows.
    void ApplyTableStyle(const GridStyle& style, const QColor& deletedText);

    // Reads the shared settings the journal uses: the program's loaded settings unless set
    // otherwise.
    std::function<SalesSettings()> readSettings;
    // Runs at the end of every pass of the open-visits panel with the pass's warning and stop
    // lists (session control warns and stops there).
    std::function<void(const VisitPass&)> afterVisitPass;

    void FormShow() override;
    void FormClose() override;
    void SetUserLaw() override;

private:
    void buildActions();
    void buildLayout();
    void buildGrids();
    // Whether the user's trigger runs the action: it has an operation and the rights allow it.
    bool actionAllowed(QAction* action) const;
    void updateActionStates();
    // Shows the day and, when it is the day of the present moment, scrolls the planner to it.
    void changeDay(const QDate& date);
    void showNowInPlanner();
    // The journal day that holds the present moment (at night, the day before's).
    QDate businessToday() const;
    void colourItems(SalesJournal::SaleStatesFrom from); // the colour pass without the panel's
    void updateStrip();
    void updateDetailVisibility(bool itemFocused);
    void showError(const QString& text);
    bool guarded(const std::function<void()>& f);

    const TUserSession& m_session;
    std::unique_ptr<SalesJournal> m_journal;
    std::unique_ptr<DatasetModel> m_docsModel, m_timesModel, m_cntModel, m_platModel;
    QHash<QAction*, std::function<void()>> m_operations;
    QHash<QAction*, const char*> m_categories;
    QSplitter* m_topSplitter = nullptr;
    QSplitter* m_bottomSplitter = nullptr;
    FbDataset::Subscription m_stripFollow;
    QColor m_deletedText = QColor(Qt::gray);
    QColor m_captionBackground; // the button face behind an unselected item's caption
};

// The shared settings of the journal as the program loaded them (TIME_STEP, TIME_HOUR_START,
// TIME_ALARM, MANAGE_TIME_BEFORE, MANAGE_TIME_AFTER, MANAGE_TIME_ALARM, EXP_SHOW_COMMENT and the
// colours).
SalesSettings SalesSettingsFromConsts();
