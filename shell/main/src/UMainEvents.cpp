// The main window's side of the workstation's controllers: their start-up at the first showing,
// and the display of their new events in the log and the status bar.
#include "shell/UMain.h"

#include "devices/ControllerImports.h"
#include "devices/UTQWorkstation.h"
#include "shell/ErrorReport.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace {

// At most this many events are read per notification, into a buffer of this size.
constexpr int kMaxEvents = 5;

// "<class> ошибка с сообщением : <message>" of what the running handler caught.
QString caughtText() {
    // Rethrows the exception being handled to sort it by type, so this may be called only from
    // inside a catch block; with no exception in flight, throw; ends the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return ErrorClassText(e);
    } catch (...) {
        return QString::fromUtf8(kUnknownErrorText);
    }
}

// Builds the text and, for two event types, does more than format: a passage changes the
// controller's record and an unknown key calls the library with its handle. Call it once for each
// event read.
QString eventLine(const TX_CtrEvent& event, TTQKovanCtrl& ctrl) {
    QString line = QStringLiteral("Адрес ") + QString::number(ctrl.nAddr);
    switch (event.eventType) {
    case CtrEvButtonOpen:
        return line + QStringLiteral(" [Открыто кнопкой]");
    case CtrEvPassage:
        // The passage has taken place, so the time of the last open command is cleared here, as
        // part of making the line.
        ctrl.LastTimeOpenCommand = 0;
        return line + QStringLiteral(" [Проход состоялся]");
    case CtrEvPowerOn:
        return line + QStringLiteral(" [Питание включено]");
    case CtrEvPowerOff:
        return line + QStringLiteral(" [Питание выключено]");
    case CtrEvUnknownKey: {
        // Zeroed first, so the text is made from defined bytes even where the decoding call writes
        // none.
        TX_KeyNum key{};
        CtrlImports().TX_Ctr_DecodeUnkKeyEvent(ctrl.CtrHandle, event.bytes, &key);
        return line + QStringLiteral(" Неизвестный ключ ") + CtrlKeyText(key, true);
    }
    default:
        return line + QStringLiteral(" не обработано событие [") + CtrlEventText(event.eventType) +
               QStringLiteral("]");
    }
}

} // namespace

// Refreshes the data view first, then reads the new events from the controller's ring and writes
// one log line and one status text per event. A failure in one stage is reported and does not stop
// the later ones.
void TFrmMain::OnControllerEvents(const TX_KeyNum*, TTQKovanCtrl& ctrl,
                                  const TX_CtrNewEvents* data) {
    if (!data)
        return;
    TX_CtrNewEvents events;
    // A local copy keeps the count and the indexes the same through all the calls below.
    std::memcpy(&events, data, sizeof events);
    // The buffer has room for kMaxEvents records. A larger count leaves here, before the refresh
    // and before any read.
    if (events.newCount > kMaxEvents)
        return;
    const auto show = [this](const QString& text) {
        ShowStatus(DateTimeToStrShort(Clock::now(m_clock)) + QStringLiteral(" : ") + text);
    };
    const auto showError = [&show](const QString& text) {
        WriteLogKind(QLatin1Char('E'), text);
        show(text);
    };

    // A failed refresh is logged and shown, and the events are still read afterwards.
    try {
        if (FrmData)
            FrmData->RefreshTransaction();
        else
            RefreshBasa();
    } catch (...) {
        showError(caughtText());
    }
    // A notification without new events has done its work with the refresh above.
    if (events.newCount <= 0)
        return;

    // The library reads no further than the ring's last record: a batch that goes past it is
    // read in two, its end from the first new event, then its start from record 0.
    const std::int32_t count = events.newCount;
    // A write index below the previous one means the batch wrapped. With previous index 98, write
    // index 2 and 4 new events, the tail is 4 - 2 = 2, so the parts are 2 records from 98 and 2
    // from 0. The clamp keeps both parts between 0 and count. Without a wrap the tail is the whole
    // count and the second part is empty.
    const std::int32_t tail = events.writeIndex < events.previousWriteIndex
                                  ? std::clamp(count - events.writeIndex, 0, count)
                                  : count;
    TX_CtrEvent buffer[kMaxEvents];
    std::memset(buffer, 0, sizeof buffer);
    std::int32_t read = 0;
    std::int32_t failure = 0;
    const struct {
        std::int32_t start, count;
    } parts[] = {{events.previousWriteIndex, tail}, {0, count - tail}};
    for (const auto& part : parts) {
        if (part.count <= 0)
            continue;
        // The second part is stored right behind the first, which keeps the events in order of
        // time. read grows only after a successful call, so the loop below does not touch records
        // that were not delivered.
        failure = CtrlImports().TX_Ctr_ReadEvents(ctrl.CtrHandle, part.start, buffer + read,
                                                  part.count, nullptr, nullptr);
        if (failure != 0)
            break;
        read += part.count;
    }

    for (std::int32_t i = 0; i < read; ++i) {
        // Each event has its own guard, so one that throws is reported and the next is still
        // handled.
        try {
            const QString line = eventLine(buffer[i], ctrl);
            WriteLog(line);
            show(line);
        } catch (...) {
            showError(caughtText() + QStringLiteral(" Паника"));
        }
    }
    // Reported last, after the lines of the events that did arrive before the failure.
    if (failure != 0)
        showError(QStringLiteral("Ошибка чтения событий контроллера ") + QString::number(failure));
}

// The handlers hold this window's pointer, so UninstallControllerEvents must run before the window
// is destroyed.
void TFrmMain::InstallControllerEvents() {
    CtrlStatusPanel = [this](const QString& text) { ShowStatus(text); };
    // With no controllers on the workstation the event handler stays empty, while the status panel
    // is connected all the same.
    if (WorkstationCtrls.empty())
        CtrlEventHandler = nullptr;
    else
        CtrlEventHandler = [this](const TX_KeyNum* key, TTQKovanCtrl& ctrl,
                                  const TX_CtrNewEvents* data) {
            OnControllerEvents(key, ctrl, data);
        };
    m_controllerEvents = true;
}

void TFrmMain::UninstallControllerEvents() {
    // A window that did not install the handlers leaves the shared ones as they are.
    if (!m_controllerEvents)
        return;
    CtrlStatusPanel = nullptr;
    CtrlEventHandler = nullptr;
    m_controllerEvents = false;
}

// Passes the main window's services to the start-up as callbacks. They refer to main and to the
// local ui, so both must live until RunGuarded returns.
void ConnectWorkstationControllers(TFrmMain& main) {
    ControllerStartUi ui;
    ui.statusPanel = [&main](const QString& text) { main.ShowStatus(text); };
    ui.messageBox = [&main](const QString& text) {
        if (main.ShowMessage)
            main.ShowMessage(text);
    };
    // Handles waiting events during the connection, so the window can repaint. Other handlers of
    // the program may therefore run in the middle of the start-up.
    ui.processMessages = [] { QCoreApplication::processEvents(); };
    RunGuarded([&ui] { ConnectControllers(ui); }, QStringLiteral("Подключение контроллеров"),
               [&main](const QString& text) { main.ShowStatus(text); });
}
