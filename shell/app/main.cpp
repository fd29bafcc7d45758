#include "devices/FiscalSetup.h"
#include "devices/SharedKKM.h"
#include "operations/ReportExchange.h"
#include "operations/sales/ui/JurnReservPayments.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "operations/ui/UReports.h"
#include "operations/ui/USprKassa.h"
#include "operations/ui/USprSmens.h"
#include "registry/SettingsStore.h"
#include "shell/ConnectionLoop.h"
#include "shell/ErrorReport.h"
#include "shell/MessagePump.h"
#include "shell/ReportWordFunctions.h"
#include "shell/SingleInstance.h"
#include "shell/UAdminDBBackup.h"
#include "shell/UData.h"
#include "shell/UEnterPass.h"
#include "shell/UJurnReg.h"
#include "shell/ULog.h"
#include "shell/UMain.h"
#include "shell/UMyForm.h"
#include "shell/USplash.h"
#include "shell/USprSotr.h"
#include "shell/UStartupDialogs.h"
#include "shell/UTQFiles.h"
#include "shell/UUpdateBasa.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdlib>
#include <memory>

namespace {

// On the very first start (no database configured, none at the default place) the program
// builds a demo database there, so that it can be tried at once.
void CreateDemoBaseOnFirstStart(TFrmData& data, TFrmSplash& splash) {
    if (SettingsStore::contains(QString(), QStringLiteral("Path")))
        return;
    const QFileInfo path(BasaSettings().Path);
    if (BasaSettings().Path.isEmpty() || path.exists())
        return;
    QDir().mkpath(path.absolutePath());
    splash.SetInfo(QStringLiteral("Создание демонстрационной базы данных ..."));
    WriteLogKind(QLatin1Char('I'),
                 QStringLiteral("Создание демонстрационной базы %1").arg(BasaSettings().Path));
    if (data.CreateDataBase({QStringLiteral("demo.sql")}))
        // The demo starts with the program's own templates, taken in as a user imports them.
        RunGuarded(
            [&data] {
                FbConnection conn;
                conn.open(BasaConnectParams());
                InstallShippedReports(conn,
                                      QDir(data.programDir()).filePath(QStringLiteral("reports")));
                conn.close(true);
            },
            QStringLiteral("Шаблоны отчетов демонстрационной базы"));
    splash.SetInfo(QStringLiteral("Подключение к базе ..."));
}

} // namespace

int main(int argc, char* argv[]) {
    StartLog();
    QApplication app(argc, argv);
    MessagePump messagePump; // the controller library's windows on this thread
    // The program speaks Russian: dates, numbers and Qt's own buttons ("Да", "Нет", "Отмена")
    // follow, also on a machine whose locale was never set.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    SetLogMessageHandler(
        [](const QString& text) { QMessageBox::warning(nullptr, QString(), text); });

    auto splash = std::make_unique<TFrmSplash>();
    splash->CentreOnScreen();
    splash->ShowFaded();
    QApplication::processEvents();

    // Held until the process ends.
    SingleInstance instance;
    if (!instance.acquire()) {
        QMessageBox::warning(splash.get(), QStringLiteral("Селвант. Бриндова"),
                             QStringLiteral("Программа уже запущена"));
        return 0;
    }

    splash->SetInfo(QStringLiteral("Подключение к базе ..."));

    std::unique_ptr<TFrmData> data;
    try {
        data = std::make_unique<TFrmData>();
    } catch (const std::exception& e) {
        const QString cls = ErrorClassName(e);
        const QString msg = ErrorText(e);
        WriteLogKind(QLatin1Char('E'), cls + QStringLiteral(" ошибка с сообщением : ") + msg);
        QMessageBox::critical(splash.get(), QStringLiteral("Селвант. Бриндова"),
                              QStringLiteral("Не установлен драйвер базы данных Firebird\n") +
                                  QStringLiteral("%1 ошибка с сообщением: %2").arg(cls, msg));
        return 1;
    }
    FrmData = data.get();
    // When the process ends without unwinding (the display went away, say), the database
    // client's own exit handler shuts the embedded engine down; with the program's attachment
    // still open it can spin there. Detach first: every change is already committed.
    std::atexit([] {
        if (FrmData) {
            try {
                FrmData->Basa.close(true);
            } catch (...) {
            }
        }
    });
    TMessageBoxPrompts prompts(splash.get());
    data->setPrompts(&prompts);
    data->loginDialog = &TFrmEnterPass::Run;
    data->updateBasaWindow = [&splash](TFrmData& d) {
        return TFrmUpdateBasa::Run(d, splash.get());
    };
    InstallFiscalLayer(nullptr);
    data->onOpenKassa = [&data](const QString& user) { KKMOpenKassa(user, data->Basa); };

    LoadBasaSettings();
    CreateDemoBaseOnFirstStart(*data, *splash);

    TStartupLoopSteps steps(*data, splash.get());
    ConnectionLoopResult loop;
    // The loop's own steps report their failures; anything else ends the program here, with
    // its reason, rather than without a word.
    if (!RunGuarded([&] { loop = RunConnectionLoop(steps); }, {},
                    [&splash](const QString& text) {
                        QMessageBox::critical(splash.get(), QStringLiteral("Селвант. Бриндова"),
                                              text);
                    }))
        return 1;
    if (loop.quit)
        return 0;

    splash.reset();
    data->setPrompts(nullptr);
    // The main window takes the caption from the data module itself.
    auto* mainForm = new TFrmMain;
    mainForm->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window closes the fiscal register after the tabs; a restore ends the
    // program without it.
    mainForm->KKMCloseKassa = [] { KKMCloseKassa(); };
    mainForm->SetTabForm(QStringLiteral("ASprUsers"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmSprSotr(data->Basa, *data);
        w->onOwnRightsChanged = [mainForm] { mainForm->SetUserLaw(); };
        return w;
    });
    mainForm->SetTabForm(QStringLiteral("ASprKassa"),
                         [&data]() -> QWidget* { return new TFrmSprKassa(data->Basa, *data); });
    // The sales journal takes the lists' colours from the main window and follows their changes;
    // its print menu offers the sales templates for the current sale; its payments go through
    // the workstation's fiscal register.
    mainForm->SetTabForm(QStringLiteral("AJurnReserv"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmJurnReserv(data->Basa, *data);
        AttachPayments(*w, *data);
        w->preparePrintList = mainForm->PrintListFiller();
        w->setPrintDocument = mainForm->PrintContextSetter(TReportContextValue::Document);
        w->ApplyTableStyle(mainForm->TableStyle(), mainForm->cxStyleDelete());
        QObject::connect(mainForm, &TFrmMain::StylesChanged, w,
                         [w, mainForm](const GridStyle& style) {
                             w->ApplyTableStyle(style, mainForm->cxStyleDelete());
                         });
        return w;
    });
    mainForm->SetTabForm(QStringLiteral("ASprSmens"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmSprSmens(data->Basa, *data);
        w->onNewSmena = [mainForm] { mainForm->GetCurrentSmena(); };
        w->preparePrintList = mainForm->PrintListFiller();
        w->setPrintSmena = mainForm->PrintContextSetter(TReportContextValue::Smena);
        return w;
    });
    mainForm->SetTabForm(QStringLiteral("AAdmMonitor"), [&data]() -> QWidget* {
        return new TFrmJurnReg(data->Basa, {data->jurn_period_beg, data->jurn_period_end});
    });
    mainForm->RegMonitorJournal = [&data, mainForm](const TRegMonitorFilter& filter) {
        ShowJurnRegModal(data->Basa, {data->jurn_period_beg, data->jurn_period_end}, filter,
                         mainForm);
    };
    mainForm->SetTabForm(QStringLiteral("ASprReports"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmReports(data->Basa, *data);
        w->designReport = [mainForm](FbDataset& row) { mainForm->DesignReport(row); };
        w->runReport = [mainForm](FbDataset& row) { mainForm->RunReport(row); };
        w->releaseReport = [mainForm] { mainForm->DataSetDesign = nullptr; };
        return w;
    });
    mainForm->SetOperation(QStringLiteral("AAdmBackupDB"), [&data, mainForm] {
        TFrmAdminDBBackup dlg(*data, mainForm);
        dlg.exec();
    });
    // Restored: the main window ends the program, whose database was replaced under it.
    mainForm->SetRestoreDialog([&data, mainForm] {
        TFrmAdminDBBackup dlg(*data, mainForm);
        dlg.is_backup = false;
        return dlg.exec() == QDialog::Accepted;
    });
    // ПРОПИСЬ, РУБЛЬ, КОПЕЙКА and COMMIT, the last committing the shared transaction.
    mainForm->RegisterReportFunctions = [&data](TFrmMain& m) {
        brindova::words::registerReportWordFunctions(m.frxReport1(),
                                                     [&data] { data->RefreshTransaction(); });
    };
    mainForm->show();
    const int rc = app.exec();
    // A driver object still held (its closing failed, or a restore ended the program) goes
    // while the application still exists.
    SharedKKM().reset();
    data->onMainCaption = nullptr;
    return rc;
}
