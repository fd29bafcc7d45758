#pragma once

#include "base/Clock.h"
#include "grid/GridView.h"
#include "shell/CurrentSmena.h"
#include "shell/ErrorReport.h"
#include "shell/UMainActions.h"
#include "shell/UMainPrint.h"
#include "shell/UMyForm.h"
#include "shell/UUserLog.h"
#include "shell/vrMDITab.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class FbDataset;
class QLabel;
class QMenu;
struct TTQKovanCtrl;
struct TX_CtrNewEvents;
struct TX_KeyNum;

namespace brindova::report {
class ReportDesigner;
class ReportEngine;
} // namespace brindova::report
class QMdiArea;
class QStatusBar;
class QTimer;
class Ribbon;

// Status panel 0: the current shift, drawn by the window itself, red once the shift is older
// than a day. It shows nothing while there is no shift or the shift has no start.
class TSmenaPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    explicit TSmenaPanel(QWidget* parent = nullptr);
    void setSmena(const CurrentSmena& smena);
    // The clock that says whether the shift is older than a day; null: the system clock.
    void setClock(const Clock* clock) { m_clock = clock; }
    // What the panel draws now (empty when nothing) and whether in red.
    QString shownText() const;
    bool shownRed() const;
    // The panel's own text, as GetCurrentSmena sets it; not drawn.
    QString text;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CurrentSmena m_smena;
    const Clock* m_clock = nullptr;
};

// The program's frame window: the ribbon from which the reference books, journals and
// administration dialogs open, the tab strip of the open windows, and the status bar with the
// current shift. It enables its actions from the user's rights, keeps the current shift and
// checks it for the sales, and closing it ends the program.
class TFrmMain : public TMyForm<QMainWindow> {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // --- What other windows use ---
    FbDataset* DataSetDesign = nullptr; // the report template being designed; not owned
    int Smena_Id = 0;
    QString Smena_Sotr;
    QDateTime Smena_DateTime; // invalid when the shift row is missing

    Ribbon* Ribbon1 = nullptr;
    TvrMDITab* vrMDITab1 = nullptr;
    QMdiArea* MdiArea = nullptr;
    // The status bar: panel 0 the shift line (who opened the shift), panel 1 the status lines
    // (ShowStatus), and at its right end the logged-in user.
    QStatusBar* SBInfo = nullptr;
    TSmenaPanel* SBInfoPanel0 = nullptr;
    QLabel* SBInfoPanel1 = nullptr;
    QLabel* SBInfoUser = nullptr;

    // Table colours and font of the lists (cxStyleEvent, cxStyleOdd, cxStyleSelect), and the
    // grey text of deleted sales (cxStyleDelete).
    GridStyle TableStyle() const { return m_tableStyle; }
    QColor cxStyleDelete() const { return QColor(Qt::gray); }

    QAction* Action(const QString& name) const { return m_actions.value(name); }

    // Reads the current shift and writes its line into status panel 0. Database errors are
    // thrown to the caller.
    void GetCurrentSmena();
    // Reads the current shift; true when it began at most one day ago. Thrown as above.
    bool SmenaIsCorrect();
    // The clock of the shift check and of the shift panel; null: the system clock. Not owned.
    void setClock(const Clock* clock);
    const Clock* clock() const { return m_clock; }
    // Shows a status line (controller events and their errors) in the status bar.
    void ShowStatus(const QString& text);
    // Enables the actions from the logged-in user's rights (and the open windows' actions from
    // theirs), and shows who is logged in.
    void SetUserLaw() override;
    void SetUserLaw(const TUserLaw& law);
    // Shows the logged-in user in his own panel of the status bar.
    void ShowUser(const QString& name, const QString& fullName);
    // The user-action journal, modally, for one object: its codes, the caption of its
    // information label, a document row id and a header object id (0 for none).
    void RegMonitorShow(const QList<int>& codes, const QString& caption, int rowId, int headerId);
    // The same for any filter (a range of codes, say).
    void RegMonitorShow(const TRegMonitorFilter& filter);
    // Applies the table style stored under "Forms/default"; missing values leave theirs.
    void AStyleRefreshExecute();
    // Refuses while other users are attached or tabs are open; otherwise runs the restore
    // dialog and, when it restored, ends the program at once.
    void AAdmRestoreDBExecute();
    // Closes every tab, the first one first; each window stores its layout.
    void CloseAllTabs();

    // --- Printing (UMainPrint.cpp): one report object for every print, its designer, the
    // report variables and the print menus of the lists. ---

    brindova::report::ReportEngine& frxReport1() const;
    // What the next print is for; the lists set it when their print menu opens.
    TReportContext ReportContext;
    // The variables of a template of the kind, after it was loaded (SetReportVariables).
    void AddVarInReport(int kind);
    // Fills the menu with the templates of the kind, in their order, favourites marked; a click
    // prints the template. Errors are shown.
    void MPreparePrintList(int kind, QMenu* menu);
    // Prints the template: its variables, the stamp at the foot of each page, the preview; then
    // the shared transaction is committed. A template deleted meanwhile prints nothing; errors
    // are shown and logged.
    void APrintExecute(int idForm);
    // The report manager's commands on its current row: the designer with the row's template
    // (kept shut when the template cannot be read), or the preview without the stamp.
    void DesignReport(FbDataset& row);
    void RunReport(FbDataset& row);
    // The designer's open and save commands on DataSetDesign; the save posts the row through
    // the list's path (apply, refresh, commit) and throws when that fails.
    bool frxDesigner1LoadReport(brindova::report::ReportEngine& engine);
    bool frxDesigner1SaveReport(const QString& xml);
    // For the lists' print seams: the menu filler, and the setter of one context value.
    std::function<void(int kind, QMenu* menu)> PrintListFiller();
    std::function<void(int id)> PrintContextSetter(TReportContextValue which);
    // How the preview and the designer are shown: modally, unless a test looks instead.
    std::function<void(brindova::report::ReportEngine&, const QString& title)> ShowReport;
    std::function<void(brindova::report::ReportDesigner&)> ExecDesigner;

    // --- Seams: the pieces built elsewhere plug in here; an action without its piece stays
    // disabled. ---

    // A reference book or journal: the action opens its window as a tab under the action's
    // title through OpenForm.
    void SetTabForm(const QString& action, TvrMDITab::FormFactory create);
    template <class T> void SetTabForm(const QString& action) {
        SetTabForm(action, [] { return new T; });
    }
    // Any other operation (modal dialogs, help).
    void SetOperation(const QString& action, std::function<void()> operation);
    bool HasOperation(const QString& action) const;
    // The backup dialog in restore mode: true when it closed with OK (the database restored).
    void SetRestoreDialog(std::function<bool()> dialog);
    // The settings dialog: true when it closed with OK; the settings are loaded again then
    // (LoadConsts) and the table style applied.
    void SetSettingsDialog(std::function<bool()> dialog);
    // The user-action journal for one object (its condition built by RegMonitorCondition).
    std::function<void(const TRegMonitorFilter&)> RegMonitorJournal;
    // Run once at the first showing, after the rights: the workstation's controllers (the
    // program's is ConnectWorkstationControllers). Then the power unit's status goes to
    // ShowStatus and, when the workstation serves controllers, their new events to
    // OnControllerEvents.
    std::function<void(TFrmMain&)> ConnectControllers;
    // Run once at the first showing: the report functions.
    std::function<void(TFrmMain&)> RegisterReportFunctions;
    // Run on close after the tabs: the fiscal register's close.
    std::function<void()> KKMCloseKassa;
    // How the program ends after a restore: the event loop is left without closing windows.
    std::function<void()> Terminate;
    // Plain messages (refusals, errors); a message box unless set otherwise.
    std::function<void(const QString&)> ShowMessage;
    // Who is attached to the database (the restore refuses with two or more).
    std::function<QStringList()> AttachedUsers;
    // Run once the database is reached again after a lost connection, before the open lists
    // are read anew: work the outage left undone (printed payments without their rows).
    std::function<void()> AfterReconnect;

    // --- A server that went away and came back ---

    // Every few seconds while nothing else runs (no action under way, no modal dialog): a lost
    // connection is made again, quietly; after a reconnection the open lists are read anew.
    // Actions attach again themselves when they start.
    void RetryConnection();
    // After a reconnection: reads every open list anew (the data of the connection, then each
    // open window's "Обновить", which redraws what it draws from them) and the current shift.
    void RereadOpenLists();
    QTimer* ReconnectTimer = nullptr;
    static constexpr int kReconnectRetryMs = 5000;
    // How long an idle retry waits for the server's address: the window must not freeze.
    static constexpr int kIdleWaitMs = 250;

    // --- Controller events (UMainEvents.cpp) ---

    // A controller's new events: at most five are read, after the shared transaction was
    // committed, and each is written to the log and to the status bar; a larger burst is left
    // unread. Nothing is thrown: errors are logged with kind 'E' and shown in the status.
    void OnControllerEvents(const TX_KeyNum* key, TTQKovanCtrl& ctrl, const TX_CtrNewEvents* data);

signals:
    // The table style changed; open lists apply it.
    void StylesChanged(const GridStyle& style);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void buildActions();
    void buildRibbon();
    // Points the power unit's status and event handler at this window (UMainEvents.cpp).
    void InstallControllerEvents();
    void UninstallControllerEvents();
    void runAction(const QString& name);
    void updateActionStates();
    // The data module reconnected: told once, the lists read anew as soon as nothing runs.
    void afterReconnect(const QString& text);
    bool idle() const;
    void initPrinting();
    void loadReportRow(const QString& body, int kind);
    // The report manager's row loaded, then `use` inside one run of the data source; errors
    // shown with the template's name.
    void useReportRow(FbDataset& row, const QString& context,
                      const std::function<void(const QString& name)>& use);
    ErrorShow reportErrorShow(const QString& name);

    QHash<QString, QAction*> m_actions;
    QHash<QString, std::function<void()>> m_operations;
    std::function<bool()> m_restoreDialog;
    std::function<bool()> m_settingsDialog;
    const Clock* m_clock = nullptr;
    TUserLaw m_law{};
    GridStyle m_tableStyle;
    bool m_firstShown = false;
    bool m_controllerEvents = false; // the power unit's hooks point here
    bool m_terminated = false;
    bool m_rereadPending = false;
    std::unique_ptr<TReportDataSource> m_reportSource;
    std::unique_ptr<brindova::report::ReportEngine> m_report;
};

// The one main window of the program (set while it exists).
extern TFrmMain* FrmMain;

// The program's ConnectControllers: the power unit's start-up with its status in the status bar
// and its message boxes through ShowMessage; a database error is logged and shown in the status.
void ConnectWorkstationControllers(TFrmMain& main);
