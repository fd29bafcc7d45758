/*
 * Brings up a serial converter and the controllers behind it, switches their power output and
 * passes on their events. InitControllers runs the start-up in a fixed order: library, converter
 * search, controllers. The search calls back into OnConverterFound, which leaves the open
 * converter in CvtHandle; OpenControllers then opens the entries of KovanCtrls through it and
 * subscribes each one to OnCtrlNotify. Power commands look an entry up by address and use its
 * stored handle, so KovanCtrls has to be filled before any of this.
 */
#include "devices/UTQKovan.h"

#include "base/Clock.h"
#include "devices/ControllerImports.h"
#include "shell/ErrorReport.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"

#include <QLocale>
#include <array>
#include <cstring>

// OpenControllers hands the address of each element to the library as user data for notifications,
// so once it has run, reallocating the vector or erasing from it would leave those pointers
// dangling.
std::vector<TTQKovanCtrl> KovanCtrls;
TX_HANDLE CvtHandle = nullptr;
CtrlEventProc CtrlEventHandler;
CtrlTextProc CtrlStatusPanel;
const Clock* CtrlClock = nullptr;

namespace {

constexpr std::uint32_t kVersionGate = 0x1B03;         // 3.27: lowest byte 3, next byte 27
// One bit per kind: 2 + 4 + 32 = 38, which is 0x26.
constexpr std::uint32_t kSerialKinds = 0x26;           // the serial device kinds 1, 2 and 5
constexpr std::uint32_t kNotifyNewEventsHere = 0x4001; // new events, through this thread's queue
constexpr std::int32_t kNewEvents = 1;
constexpr TX_BOOL kTrue = -1;

void logInfo(const QString& text) {
    WriteLogKind(QLatin1Char('I'), text);
}
void logError(const QString& text) {
    WriteLogKind(QLatin1Char('E'), text);
}

// Stops at the first zero or at the end of the array, so a name that fills the array without a
// terminator is read correctly too.
QString portName(const KL_PortInfo& port) {
    std::size_t n = 0;
    while (n < std::size(port.name) && port.name[n] != 0)
        ++n;
    return QString::fromUtf16(port.name, static_cast<qsizetype>(n));
}

// Compares as int, without cutting the address to a byte: 261 does not match an entry with 5. With
// duplicates the first entry wins. The pointer is good only until KovanCtrls changes.
TTQKovanCtrl* entryWithAddress(int address) {
    for (TTQKovanCtrl& c : KovanCtrls)
        if (c.nAddr == address)
            return &c;
    return nullptr;
}

// The two switches differ only in their words and the value passed.
struct PowerWords {
    const char* failed;
    const char* sent;
    TX_BOOL on;
};

bool switchPower(int address, const PowerWords& words) {
    bool result = false;
    if (TTQKovanCtrl* c = entryWithAddress(address)) {
        const std::int32_t r = CtrlImports().TX_Ctr_SetElectroPower(c->CtrHandle, words.on);
        // Only 0 counts as success; a positive code is a failure here, unlike in LoadCtrlLibrary.
        result = r == 0;
        if (!result)
            logError(QString::fromUtf8(words.failed).arg(r));
    }
    if (result)
        logInfo(QString::fromUtf8(words.sent));
    else
        logError(QStringLiteral("Контроллер не подключен к программе"));
    return result;
}

const QString kVirtual = QStringLiteral("Оборудование виртуальное");

class KovanPowerSwitch final : public PowerSwitch {
public:
    bool PowerOn(int address) override { return CtrlPowerOn(address); }
    bool PowerOff(int address) override { return CtrlPowerOff(address); }
    bool Serves(int address) const override { return CtrlServed(address); }
};

} // namespace

void ShowCtrlStatus(const QString& text) {
    WriteLog(text);
    if (CtrlStatusPanel)
        CtrlStatusPanel(text);
}

// Stops at the first step that fails. That step has already reported its own details; the general
// text follows on the panel, in the log and in a box. What was opened before the failure stays
// open.
bool InitControllers(const CtrlTextProc& messageBox) {
    QString failure;
    if (!LoadCtrlLibrary())
        failure = QStringLiteral("Ошибка инициализации");
    else if (!FindConverters(messageBox))
        failure = QStringLiteral("Ошибка подключения к конвертеру");
    else if (!OpenControllers())
        failure = QStringLiteral("Ошибка подключения контроллеров");
    if (failure.isEmpty())
        return true;
    ShowCtrlStatus(failure);
    if (messageBox)
        messageBox(failure);
    return false;
}

bool LoadCtrlLibrary() {
    ShowCtrlStatus(QStringLiteral("Загрузка библиотеки"));
    // A leftover handle would make OnConverterFound take the converter as already open and skip
    // the ports.
    CvtHandle = nullptr;
    const std::uint32_t v = CtrlImports().TX_GetVersion();
    logInfo(QStringLiteral("Версия библиотеки %1").arg(static_cast<std::int32_t>(v)));
    // Only the two low bytes count: 0x00031B03 and 0x00021B03 both give 0x1B03 and pass,
    // 0x00031C03 does not.
    if ((v & 0xFFFF) != kVersionGate) {
        ShowCtrlStatus(QStringLiteral("Не подходящая версия SDK"));
        return false;
    }
    const std::int32_t r = CtrlImports().TX_Initialize(0);
    // Negative means failure; 1 passes like 0.
    if (r < 0) {
        ShowCtrlStatus(QStringLiteral("Инициализация Telvex.dll ошибка (%1)").arg(r));
        return false;
    }
    return true;
}

// OnConverterFound runs inside the enumeration call, so CvtHandle is settled when that returns.
// True means only that the search finished: with no device found the handle stays null, and the
// start-up then fails at the first controller it tries to open.
bool FindConverters(const CtrlTextProc& messageBox) {
    logInfo(QStringLiteral("Проверка конвертера"));
    const std::int32_t r =
        CtrlImports().KL_EnumSerialDevices(kSerialKinds, 0, 0, OnConverterFound, nullptr, 0, 2);
    logInfo(QStringLiteral("TX_EnumConverters [%1]").arg(r));
    if (r == 0 || r == 1)
        return true;
    if (messageBox)
        messageBox(QStringLiteral("Ошибка поиска конвертеров ") + QString::number(r));
    return false;
}

// The return value steers the enumeration: kTrue goes on to the next port, 0 ends it. An exception
// in the body ends it too, because result is set only right before a return.
std::int32_t OnConverterFound(const KL_PortInfo* port, const KL_DeviceInfo* info, void*) {
    // Called from inside the port library: nothing may be thrown back through it.
    std::int32_t result = 0;
    RunGuarded(
        [&] {
            const QString name = port ? portName(*port) : QString();
            ShowCtrlStatus(QStringLiteral("Найден конвертер Порт ") + name);
            if (!port || !info || name.left(3) == QLatin1String("COM"))
                return;
            if (CvtHandle) {
                result = kTrue;
                return;
            }
            TX_CvtWaitSettings wait{50, 3, nullptr, 50, 100};
            TX_CvtOpenParams params{};
            params.portType = port->portType;
            params.portName = port->name;
            params.portHandle = nullptr;
            params.cvtType = info->cvtType;
            // Two speeds are possible; a setting other than 57600, such as 0 or 115200, falls back
            // to 19200.
            params.speed = ConvertSpeed == 57600 ? 57600 : 19200;
            params.waitSettings = &wait;
            params.portFlags = 0;
            params.channel = 0;
            params.proxyCode = nullptr;
            params.serialNumber = 0;
            logInfo(QStringLiteral("Скорость обмена %1").arg(params.speed));
            const std::int32_t r = CtrlImports().TX_Cvt_Open(&CvtHandle, &params, nullptr);
            if (r == 0) {
                ShowCtrlStatus(QStringLiteral("Конвертер подключен"));
                result = kTrue;
                return;
            }
            // A failed open may have written to the handle, and a non-null value would pass for an
            // open converter.
            CvtHandle = nullptr;
            ShowCtrlStatus(QStringLiteral("Ошибка открытия конвертера на порту ") + name +
                           QStringLiteral(" / ") + QString::number(r));
        },
        QStringLiteral("OnConverterFound"));
    return result;
}

// Works through the list in order and returns at the first error: later controllers are not tried,
// earlier ones stay open and subscribed. An empty list is a success.
bool OpenControllers() {
    for (TTQKovanCtrl& c : KovanCtrls) {
        std::int32_t r =
            CtrlImports().TX_Ctr_Open(&c.CtrHandle, CvtHandle, c.nAddr, c.nSn, nullptr);
        if (r != 0) {
            ShowCtrlStatus(
                QStringLiteral("Ошибка подключения контроллера адрес %1 с/н %2. Код ошибки %3")
                    .arg(c.nAddr)
                    .arg(c.nSn)
                    .arg(r));
            return false;
        }
        // Only the write index is used below: events up to it are old, so notifications start with
        // those that come later.
        std::int32_t writeIdx = 0, readIdx = 0;
        r = CtrlImports().TX_Ctr_ReadEventIdxs(c.CtrHandle, &writeIdx, &readIdx);
        if (r != 0) {
            ShowCtrlStatus(QStringLiteral("Ошибка чтения состояния контроллера ") +
                           QString::number(r));
            return false;
        }
        const TX_CtrNotifySettings settings{
            kNotifyNewEventsHere, OnCtrlNotify, &c, static_cast<std::uint32_t>(writeIdx), 100, 0};
        r = CtrlImports().TX_Ctr_FindNotification(c.CtrHandle, &settings);
        if (r != 0) {
            ShowCtrlStatus(QStringLiteral("Ошибка подключения оповещений контроллера ") +
                           QString::number(r));
            return false;
        }
    }
    ShowCtrlStatus(QStringLiteral("Подключены контроллеры - %1").arg(KovanCtrls.size()));
    return true;
}

void OnCtrlNotify(std::int32_t kind, const void* data, void* user) {
    if (kind != kNewEvents || !data || !user)
        return;
    // Called from the library's window on this thread: nothing may be thrown back through it.
    RunGuarded(
        [&] {
            // Copied as bytes, so nothing depends on the alignment of data. The key pointer given
            // to the handler refers to this copy and is valid only during the call.
            TX_CtrNewEvents events;
            std::memcpy(&events, data, sizeof events);
            auto& ctrl = *static_cast<TTQKovanCtrl*>(user);
            const QString time = QLocale().toString(Clock::now(CtrlClock).time(), LongTimeFormat());
            ShowCtrlStatus(time + QStringLiteral(" : ") +
                           QStringLiteral("Событие nNewCount=%1 nWriteIdx=%2 nReadIdx=%3 ")
                               .arg(events.newCount)
                               .arg(events.writeIndex)
                               .arg(events.previousWriteIndex) +
                           QStringLiteral(" ") + CtrlKeyText(events.lastKey, true) +
                           QStringLiteral(" Адрес ") + QString::number(ctrl.nAddr));
            if (CtrlEventHandler)
                CtrlEventHandler(&events.lastKey, ctrl, static_cast<const TX_CtrNewEvents*>(data));
        },
        QStringLiteral("OnCtrlNotify"));
}

bool CtrlPowerOn(int address) {
    logInfo(QStringLiteral("Включение контроллера с адресом %1").arg(address));
    // Address 0 stands for virtual equipment: it succeeds without a library call, even when no
    // controller is connected.
    if (address == 0) {
        logInfo(kVirtual);
        return true;
    }
    return switchPower(address,
                       {"Ошибка включения контроллера %1", "Сигнал на включение послан", kTrue});
}

bool CtrlPowerOff(int address) {
    if (address == 0) {
        logInfo(kVirtual);
        return true;
    }
    logInfo(QStringLiteral("Выключение контроллера с адресом %1").arg(address));
    return switchPower(address,
                       {"Ошибка выключения контроллера %1", "Сигнал на выключение послан", 0});
}

// The handle is not looked at: an entry that failed to open is still served, and its power calls
// report the failure.
bool CtrlServed(int address) {
    return address == 0 || entryWithAddress(address) != nullptr;
}

QString CtrlEventText(int code) {
    // The code is the index, so the order is fixed. With fewer than 31 texts this would still
    // compile, but the last pointers would be null.
    static const std::array<const char*, 31> texts = {
        "Не определено",
        "Открыто кнопкой изнутри",
        "Ключ не найден в банке ключей",
        "Ключ найден, дверь открыта",
        "Ключ найден, доступ не разрешен",
        "Открыто оператором по сети",
        "Ключ найден, дверь заблокирована",
        "Попытка открыть заблокированную дверь кнопкой",
        "Дверь взломана",
        "Дверь оставлена открытой (timeout)",
        "Проход состоялся",
        "Сработал датчик 1",
        "Сработал датчик 2",
        "Перезагрузка контроллера",
        "Заблокирована кнопка открывания",
        "Попытка двойного прохода",
        "Дверь открыта штатно",
        "Дверь закрыта",
        "Пропало питание",
        "Включение электропитания",
        "Выключение электропитания",
        "Включение замка (триггер)",
        "Отключение замка (триггер)",
        "<>", // 23: a code without a text of its own
        "Изменение состояния Пожара",
        "Изменение состояния Охраны",
        "Неизвестный ключ",
        "Совершен вход в шлюз",
        "Заблокирован вход в шлюз (занят)",
        "Разрешен вход в шлюз",
        "Заблокирован проход (Антипассбек)",
    };
    if (code < 0 || code >= static_cast<int>(texts.size()))
        return QStringLiteral("<>");
    return QString::fromUtf8(texts[static_cast<std::size_t>(code)]);
}

// As numbers, bytes 3, 2 and 1 are used whatever the length: 39 30 7B gives 0x7B = 123 and 0x3039
// = 12345. As hexadecimal, the bytes run from the last to the first, so the same key with length 6
// gives 0000007B3039.
QString CtrlKeyText(const TX_KeyNum& key, bool asNumbers) {
    // Byte 0 is the length, the number's bytes follow it.
    std::uint8_t b[sizeof(TX_KeyNum)];
    std::memcpy(b, &key, sizeof b);
    if (asNumbers)
        return QStringLiteral("%1, %2").arg(b[3]).arg(b[1] | (b[2] << 8));
    QString text;
    // A length beyond the record is cut so that the loop stays inside b; with a length of 0 the
    // loop does not run and the text is empty.
    const std::size_t last = std::min<std::size_t>(b[0], sizeof b - 1);
    for (std::size_t i = last; i >= 1; --i)
        text += QStringLiteral("%1").arg(b[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

PowerSwitch& KovanPower() {
    static KovanPowerSwitch power;
    return power;
}
