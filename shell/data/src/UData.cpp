#include "shell/UData.h"

#include "fb/FbClient.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"
#include "registry/SettingsStore.h"
#include "shell/BasaIdentity.h"
#include "shell/ErrorReport.h"
#include "shell/SoleAttachment.h"
#include "shell/StringDictionary.h"
#include "shell/StructureUpgrade.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"
#include "shell/UTQFiles.h"
#include "shell/UTQOperDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <ibase.h>

#include <algorithm>
#include <utility>

TFrmData* FrmData = nullptr;

TFrmData::TFrmData(const QString& programDir)
    : m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir) {
    // Without the database client there is no data module.
    FbLoadClient();
    jurn_period_beg = QDate::currentDate();
    jurn_period_end = jurn_period_beg;
    // The shared database helpers work on this connection and its default transaction.
    SetMainBasa(&Basa);
}

TFrmData::~TFrmData() {
    if (m_reconnectOnAction)
        ReconnectOnNextAction(false);
    RunGuarded([this] { CloseDataBase(true); });
    if (HasMainBasa() && &MainBasa() == &Basa)
        SetMainBasa(nullptr);
    if (FrmData == this)
        FrmData = nullptr;
}

FbConnectParams TFrmData::connectParams() const {
    return BasaConnectParams();
}

void TFrmData::CloseDataBase(bool commit) {
    if (!Basa.isOpen())
        return;
    try {
        Basa.close(commit);
    } catch (const std::exception& e) {
        // The attachment is released all the same; reconnecting goes on from here.
        WriteLogKind(QLatin1Char('E'),
                     QStringLiteral("Ошибка отключения от базы: %1").arg(ErrorText(e)));
    }
}

bool TFrmData::CloseDataBaseAtExit() {
    if (!Basa.isOpen())
        return true;
    // The connection broke: what waited for the commit went with it, and no retry brings it
    // back.
    if (Basa.isLost()) {
        WriteLogKind(QLatin1Char('E'),
                     QStringLiteral("Связь с базой данных потеряна: последние изменения "
                                    "(настройки, журнал действий) не сохранены"));
        CloseDataBase(false);
        return false;
    }
    for (;;) {
        try {
            Trans().commit();
            break;
        } catch (const std::exception& e) {
            const QString text = ErrorText(e);
            WriteLogKind(QLatin1Char('E'),
                         QStringLiteral("Ошибка сохранения изменений при выходе: %1").arg(text));
            const bool retry =
                m_prompts &&
                m_prompts->AskRetryCancel(
                    Dict::ProgramName,
                    QStringLiteral("Не удалось сохранить изменения в базе данных:\n%1\n\n"
                                   "Повторить? При отмене последние изменения (настройки, "
                                   "журнал действий) будут потеряны.")
                        .arg(text));
            if (!retry) {
                WriteLogKind(QLatin1Char('E'),
                             QStringLiteral("Выход без сохранения последних изменений"));
                CloseDataBase(false);
                return false;
            }
        }
    }
    CloseDataBase(true);
    return true;
}

namespace {

// The failure of a connection as the user reads it: the program's own words, and the server's
// text beneath them as details. The server's text never reaches a caption.
struct ConnectFailure {
    FbFailure failure = FbFailure::Other;
    QString message; // the reason, in the caption after its first words
    QString details; // the server's own text
};

ConnectFailure connectFailure(const std::exception& e) {
    const auto* fe = dynamic_cast<const FbError*>(&e);
    const FbFailure failure = fe ? fe->failure() : FbFailure::Other;
    const QString message = FbError::failureMessage(failure);
    return {failure, message.isEmpty() ? QStringLiteral("Ошибка подключения к базе") : message,
            ErrorDetails(e)};
}

// Failures of a database file that is there: creating one at its place cannot help.
bool databaseIsThere(FbFailure failure) {
    return failure == FbFailure::ReadOnly || failure == FbFailure::FileAccessDenied;
}

} // namespace

bool TFrmData::openConnection(const FbConnectParams& params, FbFailure* why) {
    try {
        Basa.open(params);
        Trans().ensureActive();
        return true;
    } catch (const std::exception& e) {
        const ConnectFailure failure = connectFailure(e);
        if (why)
            *why = failure.failure;
        try {
            Basa.close(false);
        } catch (...) {
        }
        const QString caption = QStringLiteral("Ошибка подключения к базе");
        const QString heading =
            failure.message == caption ? caption : caption + QLatin1Char(' ') + failure.message;
        const QString advice = FbError::failureAdvice(failure.failure);
        const QString text = advice.isEmpty() ? failure.message : failure.message + u'\n' + advice;
        // The log keeps the server's own text; the password is in neither.
        WriteLogKind(QLatin1Char('E'), heading + QLatin1Char('\n') + failure.details);
        if (m_prompts)
            m_prompts->ShowWarningDetails(heading, text, failure.details);
        return false;
    }
}

int TFrmData::OpenDataBase() {
    CloseDataBase(true);
    // The stored password could not be read (its key file was damaged and replaced): the user
    // is told so and types it again in the connection settings before anything connects.
    const BasaSettingsNotice notice = TakeBasaSettingsNotice();
    if (!notice.text.isEmpty()) {
        WriteLogKind(QLatin1Char('E'), notice.text);
        if (m_prompts)
            m_prompts->ShowWarning(kSettingsCaption, notice.text);
        if (notice.passwordLost)
            return 2;
    }
    const FbConnectParams params = connectParams();
    WriteLogKind(QLatin1Char('I'),
                 QStringLiteral("Попытка подключения к базе %1").arg(params.path));
    FbFailure why = FbFailure::Other;
    if (!openConnection(params, &why)) {
        // A database that is there but cannot be written, or not opened by the engine, is not
        // replaced by a new one.
        if (databaseIsThere(why))
            return 2;
        const bool create =
            m_prompts &&
            m_prompts->AskYesNo(QStringLiteral("Требуется подтверждение"),
                                params.path + QStringLiteral("\n\rПопытаться создать базу данных "
                                                             "по указанному пути?"));
        if (!create)
            return 2;
        if (!CreateDataBase())
            return 2;
        // The new database must really take the connection: a failure here is a failure of
        // OpenDataBase, not a success with a closed connection.
        if (!openConnection(params))
            return 2;
    }
    BasaAfterConnect();

    switch (CompareBaseVersion()) {
    case 1:
        WriteLog(QStringLiteral("Версия базы ниже чем версия программы"));
        return 3;
    case -1:
        WriteLog(QStringLiteral("Версия базы выше чем версия программы"));
        return 4;
    default:
        break;
    }
    // The connection itself is sound: when the settings cannot be read they keep their
    // defaults.
    RunGuarded([this] {
        RefreshTransaction();
        LoadConsts(&Basa);
    });
    return 0;
}

bool TFrmData::CreateDataBase(const QStringList& extraScripts) {
    const FbConnectParams params = connectParams();
    WriteLogKind(QLatin1Char('I'),
                 QStringLiteral("Попытаться создать базу данных по указанному пути"));
    const QString failure = QStringLiteral("Ошибка создания базы %1").arg(params.path);
    return RunGuarded(
        [&] {
            // Through the client API: the typed path, user and password are passed as values and
            // never become part of SQL text.
            FbConnection::createDatabase(params);
            FbConnection tmp;
            tmp.open(params);
            {
                // Declared after the connection so that it is committed before the detach: what
                // ran before an error stays in the new database.
                FbTransaction tmpTrans(tmp);
                tmpTrans.start();
                QStringList scripts{QStringLiteral("basa.sql")};
                scripts += extraScripts;
                for (const QString& name : scripts) {
                    // Only the program's own folder: a script elsewhere (the working folder, a
                    // path from the settings) is never run.
                    FbScript(tmp, tmpTrans).executeFile(QDir(m_programDir).filePath(name));
                }
                tmpTrans.commit();
            }
            tmp.close(true);
        },
        failure,
        [this, &failure](const QString&) {
            // The user is told which database failed; the reason is in the log.
            if (m_prompts)
                m_prompts->ShowError(failure);
        });
}

int TFrmData::CompareBaseVersion() {
    exe_ver = ProgramVersionNumber();
    base_ver = 0;
    try {
        FbQuery q(Basa, Trans(),
                  QStringLiteral("select gen_id(gen_ver,0) x_ver from rdb$database"));
        base_ver = q.scalar().toInt64();
    } catch (const std::exception&) {
        // A database without gen_ver has never been versioned.
        base_ver = 0;
    }
    if (base_ver == exe_ver)
        return 0;
    return base_ver < exe_ver ? 1 : -1;
}

void TFrmData::RefreshTransaction() {
    Trans().commitRetaining();
}

void TFrmData::BasaAfterConnect() {
    if (onMainCaption)
        onMainCaption(QStringLiteral("%1 %2 [%3]")
                          .arg(Dict::ProgramName, ProgramVersionText(), Basa.params().path));
}

QStringList TFrmData::AttachedUsers() {
    if (!Basa.isOpen())
        return {};
    return Basa.attachedUsers();
}

int TFrmData::ConnectUser(bool allowChangeBase) {
    TLoginEnvironment env;
    env.dialog = [this](TEnterPassModel& model, bool showChangeDb) {
        if (!loginDialog)
            return std::pair{TLoginEnvironment::DialogResult::Cancel, 0};
        return loginDialog(model, showChangeDb);
    };
    env.readLastUser = [] { return ReadRegStr(QString(), QStringLiteral("Last_User"), QString()); };
    env.writeLastUser = [](const QString& name) {
        WriteRegStr(QString(), QStringLiteral("Last_User"), name);
    };
    env.saveBasaSettings = [this] {
        const bool saved = SaveBasaSettings();
        // A damaged key file was replaced on the way (the password is stored with the new key),
        // or the settings could not be written at all: either way the user is told.
        QString text = TakeBasaSettingsNotice().text;
        if (!saved)
            text = (text.isEmpty() ? QString() : text + u'\n') +
                   QStringLiteral("Не удалось сохранить настройки подключения: при следующем "
                                  "запуске их придётся ввести снова. Проверьте права на папку "
                                  "настроек %1.")
                       .arg(SettingsStore::folder());
        if (text.isEmpty())
            return;
        WriteLogKind(QLatin1Char('E'), text);
        if (m_prompts)
            m_prompts->ShowWarning(kSettingsCaption, text);
    };
    env.loadConsts = [this] { LoadConsts(&Basa); };
    env.openKassa = [this](const QString& name) {
        if (onOpenKassa)
            onOpenKassa(name);
    };
    env.log = [](const QString& text) { WriteLogKind(QLatin1Char('I'), text); };
    env.programVersion = ProgramVersionText();
    int result = 2;
    m_loggedIn = false;
    const bool ran =
        RunGuarded([&] { result = ::ConnectUser(Basa, *this, allowChangeBase, env); }, {},
                   [this](const QString& msg) {
                       // The database failed under the login (the server went away, say): nobody is
                       // logged in, and the user gets the connection settings again.
                       User_Law = AllRights(false);
                       id_user = 0;
                       if (m_prompts)
                           m_prompts->ShowError(msg);
                   });
    m_loggedIn = ran && result == 0;
    return ran ? result : 2;
}

bool TFrmData::Reconnect(int waitMs) {
    if (!Basa.isLost())
        return Basa.isOpen();
    QElapsedTimer attempt;
    attempt.start();
    const auto failed = [this, &attempt](const QString& reason) {
        // A server that refuses at once costs nothing to ask again; one that lets the attempt
        // wait is not asked again by the next action at once.
        if (attempt.elapsed() >= kSlowAttemptMs)
            m_lastSlowFailure.start();
        // Once a loss: the quiet retries of an idle window would fill the log.
        if (!std::exchange(m_reconnectFailureLogged, true))
            WriteLogKind(QLatin1Char('E'),
                         QStringLiteral("Не удалось подключиться к базе снова: %1").arg(reason));
        return false;
    };
    if (!Basa.serverAnswers(waitMs))
        return failed(QStringLiteral("сервер %1 не отвечает").arg(Basa.params().location().host));
    try {
        Basa.reconnect();
        // The session context belongs to the attachment: the new one gets the user's again,
        // before anything is written under it.
        if (m_loggedIn)
            SetSessionContext(Basa, *this, ProgramVersionText());
    } catch (const std::exception& e) {
        // Lost again on the way: the next attempt starts over. Anything else about the
        // session context is logged; the connection itself is sound.
        if (!Basa.isOpen() || Basa.isLost())
            return failed(ErrorText(e));
        WriteLogKind(QLatin1Char('E'), ErrorText(e));
    }
    m_reconnectFailureLogged = false;
    m_lastSlowFailure.invalidate();
    const QString text = QString::fromUtf8(kReconnected);
    WriteLogKind(QLatin1Char('I'), text);
    if (onReconnected)
        onReconnected(text);
    return true;
}

void TFrmData::ReconnectOnNextAction(bool on) {
    m_reconnectOnAction = on;
    if (on)
        SetGuardedActionStart([this] {
            if (Basa.isLost() &&
                (!m_lastSlowFailure.isValid() || m_lastSlowFailure.elapsed() >= kActionRetryGapMs))
                Reconnect(kActionWaitMs);
        });
    else
        SetGuardedActionStart({});
}

void TFrmData::GetUserLaw() {
    ::GetUserLaw(Basa, *this);
}

QString TFrmData::BasaScriptPath() const {
    return QDir(m_programDir).filePath(QStringLiteral("basa.sql"));
}

namespace {

// An upgrade without a window: the statement filter of the window, failures as errors.
class PromptsUpgradeView : public StructureUpgradeView {
public:
    explicit PromptsUpgradeView(TFrmDataPrompts* prompts) : m_prompts(prompts) {}
    void SetInfo(const QString&) override {}
    void ProgressUpdate(int, int) override {}
    bool StatementAdd(const QString& sql) override { return AcceptUpgradeStatement(sql); }
    void ErrorMessage(const QString& text) override { show(text); }
    void LoadScript(const QString&) override {}
    void ShowFailure(const QString& text) override { show(text); }

private:
    void show(const QString& text) {
        if (m_prompts)
            m_prompts->ShowError(text);
    }
    TFrmDataPrompts* m_prompts;
};

} // namespace

bool TFrmData::TryUpdBDVerToProgVer() {
    namespace T = Dict::UpdateBasa;
    const ErrorShow showError = [this](const QString& text) {
        if (m_prompts)
            m_prompts->ShowError(text);
    };
    for (;;) {
        // A failed upgrade closed the connection; chosen again, it is opened again first (a
        // failure here is shown, and the connection loop offers the settings).
        if (!Basa.isOpen() && !openConnection(connectParams()))
            return false;
        SoleAttachmentCheck check;
        if (!RunGuarded([&] { check = CheckSoleAttachment(Basa); }, {}, showError))
            return false;
        if (check.result == SoleAttachmentCheck::Result::OthersAttached) {
            if (m_prompts && m_prompts->AskRetryCancel(T::ConfirmCaption, T::ExclusiveAccess))
                continue;
            return false;
        }
        if (check.result == SoleAttachmentCheck::Result::OthersUnseen) {
            const QString text = T::OthersUnseen.arg(check.user);
            WriteLogKind(QLatin1Char('E'), text);
            showError(text);
            return false;
        }

        WriteLog(T::LogUpgradeTo.arg(ProgramVersionText()));
        bool upgraded = false;
        if (updateBasaWindow) {
            upgraded = updateBasaWindow(*this);
        } else {
            PromptsUpgradeView view(m_prompts);
            upgraded = RunStructureUpgrade(Basa, Trans(), BasaScriptPath(), view);
        }
        // Only a database that reached the script's structure gets the program's version.
        if (upgraded && RunGuarded(
                            [this] {
                                if (exe_ver == 0)
                                    exe_ver = ProgramVersionNumber();
                                // An older database gets its own identity with its new
                                // structure.
                                BasaIdentity(Basa);
                                fbExecuteImmediate(Trans(),
                                                   QStringLiteral("SET GENERATOR gen_ver TO ") +
                                                       QString::number(exe_ver));
                                RefreshTransaction();
                            },
                            {}, showError))
            return true;
        RunGuarded([this] { CloseDataBase(false); });
        return false;
    }
}
