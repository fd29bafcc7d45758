#include "base/NumericLocale.h"
#include "devices/FiscalSetup.h"
#include "devices/SharedKKM.h"
#include "devices/UTQKovan.h"
#include "fb/FbClient.h"
#include "operations/ReportExchange.h"
#include "operations/sales/ui/JurnReservPayments.h"
#include "operations/sales/ui/JurnReservSales.h"
#include "operations/sales/ui/JurnReservSessions.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "operations/ui/UDocKassa.h"
#include "operations/ui/URegKassa.h"
#include "operations/ui/UReports.h"
#include "operations/ui/USprEquip.h"
#include "operations/ui/USprKassa.h"
#include "operations/ui/USprPred.h"
#include "operations/ui/USprPrice.h"
#include "operations/ui/USprSmens.h"
#include "operations/ui/USprStat.h"
#include "operations/ui/USprTov.h"
#include "operations/ui/USprZal.h"
#include "registry/SettingsStore.h"
#include "shell/ConnectionLoop.h"
#include "shell/ErrorReport.h"
#include "shell/FormFieldNames.h"
#include "shell/LocalizePacks.h"
#include "shell/MessagePump.h"
#include "shell/ProgramEnd.h"
#include "shell/ReportWordFunctions.h"
#include "shell/SingleInstance.h"
#include "shell/StringDictionary.h"
#include "shell/UAbout.h"
#include "shell/UAdminDBBackup.h"
#include "shell/UData.h"
#include "shell/UEnterPass.h"
#include "shell/UJurnReg.h"
#include "shell/ULog.h"
#include "shell/UMain.h"
#include "shell/UMainIcons.h"
#include "shell/UMyForm.h"
#include "shell/UProgramLook.h"
#include "shell/USplash.h"
#include "shell/USprConst.h"
#include "shell/USprSotr.h"
#include "shell/UStartupDialogs.h"
#include "shell/UTQFiles.h"
#include "shell/UUpdateBasa.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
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

// Shows the window above the others, as it was before it was minimised, and the dialog open
// over it above that.
void BringToFront(QWidget* window) {
    for (QWidget* w : {window, QApplication::activeModalWidget()}) {
        if (!w || !w->isVisible())
            continue;
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // QApplication took the desk's locale for the C library; numbers in files keep their point.
    useLocaleFreeNumbers();
    // One look from the first message box on: icons, title bars, windows within the screen.
    TProgramLook look;
    // Logging out, shutting down or `kill` end the program as closing its main window does;
    // watched before the database client is loaded, which handles SIGINT and SIGTERM too.
    TProgramEnd ending;
    const bool signalsWatched = ending.watchSignals();
    // The program speaks Russian, Qt's dialogs and the grids too.
    LocalizePacks();
    // Every window carries the program's icon, the first message box included.
    QApplication::setWindowIcon(MainIcon(QStringLiteral("app")));
    // A screen reader hears each combo box's entry and its label.
    InstallComboBoxLabels();

    // What a later copy brings forward: the main window once it exists, the splash until then,
    // and the dialog open over either.
    QPointer<QWidget> frontWindow;
    // One copy per user session. A second one brings the running copy forward and ends before
    // it shows a window of its own or starts a log. The lock is held until the process ends.
    SingleInstance instance;
    const bool locked = instance.acquire();
    if (!locked && instance.heldByAnother()) {
        instance.askRunningCopy();
        QMessageBox::warning(nullptr, Dict::ProgramName, QStringLiteral("Программа уже запущена"));
        return 0;
    }

    StartLog();
    if (!signalsWatched)
        WriteLogKind(QLatin1Char('E'), QStringLiteral("Сигналы завершения не перехвачены"));
    MessagePump messagePump; // the controller library's windows on this thread
    SetLogMessageHandler(
        [](const QString& text) { QMessageBox::warning(nullptr, QString(), text); });

    auto splash = std::make_unique<TFrmSplash>();
    frontWindow = splash.get();
    if (locked) {
        if (!instance.listen([&frontWindow] {
                WriteLogKind(QLatin1Char('I'),
                             QStringLiteral("Попытка запуска второй копии программы"));
                BringToFront(frontWindow);
            }))
            WriteLogKind(QLatin1Char('E'), instance.failure());
    }
    splash->CentreOnScreen();
    splash->ShowFaded();
    QApplication::processEvents();

    if (!locked) {
        // No other copy runs; the lock could not be made. Said, and the program goes on.
        WriteLogKind(QLatin1Char('E'), instance.failure());
        QMessageBox::warning(splash.get(), Dict::ProgramName,
                             instance.failure() +
                                 QStringLiteral("\nЗапуск второй копии программы не будет "
                                                "обнаружен."));
    }

    // Without a settings folder the program would silently remember nothing.
    if (const QString problem = SettingsFolderProblem(); !problem.isEmpty()) {
        WriteLogKind(QLatin1Char('E'), problem);
        QMessageBox::warning(splash.get(), Dict::ProgramName,
                             problem + QStringLiteral("\nПрограмма не сможет запомнить "
                                                      "настройки и положение окон."));
    }

    splash->SetInfo(QStringLiteral("Подключение к базе ..."));

    std::unique_ptr<TFrmData> data;
    try {
        data = std::make_unique<TFrmData>();
    } catch (const std::exception& e) {
        const QString cls = ErrorClassName(e);
        const QString msg = ErrorText(e);
        WriteLogKind(QLatin1Char('E'), ErrorClassText(e));
        QMessageBox::critical(splash.get(), Dict::ProgramName,
                              QStringLiteral("Не установлен драйвер базы данных Firebird\n") +
                                  QStringLiteral("%1 ошибка с сообщением: %2").arg(cls, msg));
        return 1;
    }
    FrmData = data.get();
    // The program ends on signals itself; the engine keeps the attachment until then.
    RunGuarded([] { FbDeclineSignalShutdown(); }, QStringLiteral("Сигналы завершения"));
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
                        QMessageBox::critical(splash.get(), Dict::ProgramName, text);
                    }))
        return 1;
    if (loop.quit || ending.requested())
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
    mainForm->SetTabForm(QStringLiteral("ASprPrice"),
                         [&data]() -> QWidget* { return new TFrmSprPrice(data->Basa, *data); });
    // The goods' change monitor is the main window's journal for one object.
    mainForm->SetTabForm(QStringLiteral("ASprTov"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmSprTov(data->Basa, *data);
        w->regMonitorShow = [mainForm](const QList<int>& codes, const QString& caption, int rowId,
                                       int headerId) {
            mainForm->RegMonitorShow(codes, caption, rowId, headerId);
        };
        return w;
    });
    // Halls switch their power through this workstation's controllers; their print menu offers
    // the halls' templates for the current hall.
    mainForm->SetTabForm(QStringLiteral("ASprKabs"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmSprZal(data->Basa, *data, &KovanPower());
        w->preparePrintList = mainForm->PrintListFiller();
        w->setPrintZal = mainForm->PrintContextSetter(TReportContextValue::Zal);
        return w;
    });
    mainForm->SetTabForm(QStringLiteral("ASprEquipments"),
                         [&data]() -> QWidget* { return new TFrmSprEquip(data->Basa, *data); });
    // The sales journal takes the lists' colours from the main window and follows their changes;
    // its print menu offers the sales templates for the current sale; its sales are made and
    // kept with the main window's shift check and action journal; its payments go through the
    // workstation's fiscal register; its visits switch the halls' power through the workstation's
    // controllers, and the overdue visits it leaves to another workstation's controllers are
    // named in the status bar.
    mainForm->SetTabForm(QStringLiteral("AJurnReserv"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmJurnReserv(data->Basa, *data);
        SaleServices sales;
        sales.smenaIsCorrect = [mainForm] { return mainForm->SmenaIsCorrect(); };
        sales.regMonitorShow = [mainForm](const TRegMonitorFilter& f) {
            mainForm->RegMonitorShow(f);
        };
        AttachSaleOperations(*w, sales);
        AttachPayments(*w, *data);
        SessionServices sessions;
        sessions.status = [mainForm](const QString& text) { mainForm->ShowStatus(text); };
        AttachSessionControl(*w, KovanPower(), sessions);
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
    // Cash: the items and counterparties the documents name, the documents with the cash
    // templates' print menu for the current document, and the register of every movement.
    mainForm->SetTabForm(QStringLiteral("AStat"),
                         [&data]() -> QWidget* { return new TFrmSprStat(data->Basa); });
    mainForm->SetTabForm(QStringLiteral("ASprPred"),
                         [&data]() -> QWidget* { return new TFrmSprPred(data->Basa); });
    mainForm->SetTabForm(QStringLiteral("AJurnKassa"), [&data, mainForm]() -> QWidget* {
        auto* w = new TFrmDocKassa(data->Basa, *data, mainForm->clock());
        w->preparePrintList = mainForm->PrintListFiller();
        w->setPrintDocument = mainForm->PrintContextSetter(TReportContextValue::Document);
        return w;
    });
    mainForm->SetTabForm(QStringLiteral("ARegKassa"), [&data, mainForm]() -> QWidget* {
        return new TFrmRegKassa(data->Basa, mainForm->clock());
    });
    // The settings dialog on the program's connection; on OK the main window loads the settings
    // again and applies the table style.
    mainForm->SetSettingsDialog(
        [&data, mainForm] { return TFrmSprConst::Execute(&data->Basa, mainForm); });
    mainForm->SetOperation(QStringLiteral("AAbout"),
                           [&data, mainForm] { TFrmAbout::Execute(&data->Basa, mainForm); });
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
        w->setPrintSmena = mainForm->PrintContextSetter(TReportContextValue::Smena);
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
    // The controllers of this workstation start at the first showing; their events reach the
    // window through the message pump above.
    mainForm->ConnectControllers = ConnectWorkstationControllers;
    // ПРОПИСЬ, РУБЛЬ, КОПЕЙКА and COMMIT, the last committing the shared transaction.
    mainForm->RegisterReportFunctions = [&data](TFrmMain& m) {
        brindova::words::registerReportWordFunctions(m.frxReport1(),
                                                     [&data] { data->RefreshTransaction(); });
    };
    ending.setMainWindow(mainForm);
    frontWindow = mainForm;
    mainForm->show();
    WriteLogKind(QLatin1Char('I'), QStringLiteral("Главное окно открыто"));
    // Payments whose receipts were printed while their rows could not be stored (the server
    // went away, the program ended) are written now, once, and the cashier is told.
    ReplayPrintedPaymentsShown(data->Basa, mainForm);
    // And so once the server is reached again after it went away.
    mainForm->AfterReconnect = [&data, mainForm] {
        ReplayPrintedPaymentsShown(data->Basa, mainForm);
    };
    const int rc = app.exec();
    // What waits for the next commit is committed before the program detaches; a failure is
    // shown with Retry and Cancel.
    TMessageBoxPrompts exitPrompts;
    data->setPrompts(&exitPrompts);
    data->CloseDataBaseAtExit();
    data->setPrompts(nullptr);
    // A driver object still held (its closing failed, or a restore ended the program) goes
    // while the application still exists.
    SharedKKM().reset();
    data->onMainCaption = nullptr;
    return rc;
}
