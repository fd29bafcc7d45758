#pragma once

#include "fb/FbConnection.h"
#include "shell/ULogin.h"

#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// The questions and messages the data module shows while it connects. The program answers
// with message boxes; tests answer with scripted replies.
class TFrmDataPrompts {
public:
    virtual ~TFrmDataPrompts() = default;
    virtual void ShowWarning(const QString& caption, const QString& text) = 0;
    // A warning whose details (the server's own text) the user may open; without a box of its
    // own the details follow the text.
    virtual void ShowWarningDetails(const QString& caption, const QString& text,
                                    const QString& details) {
        ShowWarning(caption, details.isEmpty() ? text : text + QLatin1Char('\n') + details);
    }
    // A Yes/No question: true for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
    // A confirmation with Retry and Cancel: true for Retry.
    virtual bool AskRetryCancel(const QString& caption, const QString& text) = 0;
};

// The data module: the program's one database connection `Basa`, its shared transaction
// (read committed, record versions, no wait) and the logged-in user (id_user, user_level,
// User_Name, User_Full_Name, User_Law of TUserSession).
class TFrmData : public TUserSession {
public:
    static constexpr int LawCount = kLawCount;

    // programDir is where basa.sql (and the demo data) are read from: the program's own folder
    // unless a test names another. Throws when the database client cannot be used.
    explicit TFrmData(const QString& programDir = {});
    // Commits an active shared transaction and closes the connection.
    ~TFrmData();
    TFrmData(const TFrmData&) = delete;
    TFrmData& operator=(const TFrmData&) = delete;

    void setPrompts(TFrmDataPrompts* prompts) { m_prompts = prompts; }
    QString programDir() const { return m_programDir; }

    FbConnection Basa;
    FbTransaction& Trans() { return Basa.defaultTransaction(); }

    qint64 exe_ver = 0;
    qint64 base_ver = 0;
    QDate jurn_period_beg;
    QDate jurn_period_end;

    // 0 connected with equal versions (transaction active), 2 not connected, 3 connected and
    // the database structure is older than the program, 4 connected and it is newer.
    int OpenDataBase();
    // Ends an active shared transaction (commit or rollback), then closes an open connection.
    // A detach that fails (the server gone) is logged: the connection counts as closed.
    void CloseDataBase(bool commit);
    // Closes the connection as the program ends: what waits for the next commit (settings,
    // user-action rows) is committed first. A failing commit is logged and shown with Retry and
    // Cancel; Cancel ends without it, the user told so. True when everything was committed.
    bool CloseDataBaseAtExit();
    // Fills exe_ver and base_ver: 0 equal, 1 database older, -1 database newer.
    int CompareBaseVersion();
    // Commits the shared transaction and keeps it open.
    void RefreshTransaction();
    // Runs after every successful connect; tells the main window (when it listens) its caption.
    void BasaAfterConnect();
    std::function<void(const QString& caption)> onMainCaption;

    // Names of the users attached to the database, one entry per user attachment.
    QStringList AttachedUsers();

    // Logs a user in: 0 logged in, 1 cancelled, 2 change the database.
    int ConnectUser(bool allowChangeBase);
    // Reloads the logged-in user's rights, level and names.
    void GetUserLaw();
    // The login dialog (the program shows its window; tests answer for it).
    std::function<std::pair<TLoginEnvironment::DialogResult, int>(TEnterPassModel&, bool)>
        loginDialog;
    // Opens this workstation's fiscal register for the user who logged in.
    std::function<void(const QString& userName)> onOpenKassa;
    // Brings the database structure to basa.sql's and stamps the program's version into
    // gen_ver once this is the only attachment (else asks Retry or Cancel); true on success.
    // A failed upgrade rolls back and closes the connection; a closed connection is opened
    // again first.
    bool TryUpdBDVerToProgVer();
    // The upgrade window: shown while it runs one upgrade of this data module's database; true
    // when the upgrade succeeded. Unset, the upgrade runs without a window and its failures
    // reach the prompts.
    std::function<bool(TFrmData&)> updateBasaWindow;
    // The structure script of the program's folder.
    QString BasaScriptPath() const;

    // Creates a new database at the configured connection and fills it from basa.sql and then
    // each further script named (all from the program's folder). Messages as OpenDataBase's.
    bool CreateDataBase(const QStringList& extraScripts = {});

    // --- A server that went away and came back ---

    // The connection to the server broke and has not been made again yet: every database
    // action fails at once, and nothing of the work in flight at the break was committed.
    bool ConnectionLost() const { return Basa.isLost(); }
    // After a loss: attaches again with the settings the connection was made with (first
    // waiting at most waitMs for the server's address to answer), starts the shared
    // transaction again, gives the new attachment the logged-in user's session context, logs it
    // and calls onReconnected. Nothing is shown here; a failure is logged once a loss. True
    // when the connection is usable afterwards (whether or not it had been lost).
    bool Reconnect(int waitMs = kActionWaitMs);
    // Told once after each reconnection, with the text for the user: the main window reads its
    // open lists anew and shows it.
    std::function<void(const QString& text)> onReconnected;
    static constexpr const char* kReconnected = "Связь с сервером базы данных восстановлена";
    // How long the start of an action waits for the server's address; an idle retry waits less.
    static constexpr int kActionWaitMs = 1000;
    // From now on every action (an outermost RunGuarded) starts with Reconnect when the
    // connection was lost, unless an attempt that waited for an absent server failed less than
    // kActionRetryGapMs ago: actions that follow each other (a timer's, a burst of controller
    // events) then fail at once rather than each waiting again. Off before the program ends.
    void ReconnectOnNextAction(bool on);
    static constexpr int kActionRetryGapMs = 3000;
    static constexpr int kSlowAttemptMs = 200;

    // The caption of the messages about the stored connection settings.
    static inline const QString kSettingsCaption = QStringLiteral("Настройки подключения");

private:
    FbConnectParams connectParams() const;
    // Opens the connection and starts the shared transaction; on failure the connection is
    // closed again, the reason logged and shown as a warning, and told in why.
    bool openConnection(const FbConnectParams& params, FbFailure* why = nullptr);

    QString m_programDir;
    TFrmDataPrompts* m_prompts = nullptr;
    bool m_loggedIn = false; // the session context of a user is set on the attachment
    bool m_reconnectFailureLogged = false;
    // Since the last failed attempt that had to wait for the server; invalid when there is none.
    QElapsedTimer m_lastSlowFailure;
    bool m_reconnectOnAction = false;
};

// The one data module of the program (set while it exists).
extern TFrmData* FrmData;
