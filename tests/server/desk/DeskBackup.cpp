// The desk's command for database backup and restore through the backup dialog's core.
#include "Desk.h"

#include "shell/DatabaseBackup.h"

namespace {

// The dialog as the desk plays it: questions answered as "answer" says, boxes recorded.
class DeskBackupView : public DatabaseBackupView {
public:
    explicit DeskBackupView(Desk& desk) : m_desk(desk) {}
    bool Confirm(const QString& text) override {
        m_desk.shown << text;
        return m_desk.answerYes;
    }
    void ShowMessage(const QString& text) override { m_desk.shown << text; }
    void SetStatus(const QString&) override {}
    void ClearMemo() override {}
    void AddLine(const QString&) override {}
    void SetProgress(int) override {}

private:
    Desk& m_desk;
};

// "backup save|<archive>|<password>" or "backup restore|<archive>|<password>": the dialog's OK;
// replies 1 when the dialog closes (saved, or restored and the program must end), 0 when it
// stays. Its questions and messages go to "shown".
QString backup(Desk& desk, const QStringList& args) {
    DeskBackupView view(desk);
    DatabaseBackup core(desk.data, view);
    const QString mode = DeskArg(args, 0);
    const QString archive = DeskArg(args, 1);
    const QString password = args.value(2);
    if (mode == QLatin1String("save"))
        return core.Backup(archive, password) ? QStringLiteral("1") : QStringLiteral("0");
    if (mode == QLatin1String("restore"))
        return core.Restore(archive, password) ? QStringLiteral("1") : QStringLiteral("0");
    throw std::runtime_error("backup save|... or backup restore|...");
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({{"backup", backup}});

} // namespace
