#pragma once

#include "devices/PowerSwitch.h"
#include "kanlo.h"
#include "telvex.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class Clock;

// The power unit: the controller library started on this workstation, its converter and the
// controllers served here, the power output switched by bus address, and the texts of
// notifications and events. Everything runs on the interface thread; the unit shows nothing
// itself: status lines go to CtrlStatusPanel and message boxes to the hook its caller gives.

// One controller served here.
struct TTQKovanCtrl {
    TX_HANDLE CtrHandle = nullptr;        // from TX_Ctr_Open; null until opened
    std::uint8_t nAddr = 0;               // bus address on the converter line
    std::uint16_t nSn = 0;                // factory number
    std::int32_t LastTimeOpenCommand = 0; // cleared by the event display on a pass
};

// Where new-event notifications go: the key number copied from the notification, the
// controller's entry and the library's notification data (valid during the call only).
using CtrlEventProc =
    std::function<void(const TX_KeyNum* key, TTQKovanCtrl& ctrl, const TX_CtrNewEvents* events)>;
// A status panel or a message box: where a text is shown.
using CtrlTextProc = std::function<void(const QString& text)>;

// The controllers served here, in the order of the workstation's list. The library keeps the
// address of each entry as the user data of its notifications, so the array is sized before
// the controllers open and never resized after.
extern std::vector<TTQKovanCtrl> KovanCtrls;
// The open converter; null when none.
extern TX_HANDLE CvtHandle;
// The event display, or none.
extern CtrlEventProc CtrlEventHandler;
// Where ShowCtrlStatus writes besides the log, or none.
extern CtrlTextProc CtrlStatusPanel;
// The clock of the notification lines; null: the system clock.
extern const Clock* CtrlClock;

// Loads the library, finds the converter, opens the controllers, stopping at the first step
// that fails; that step's text goes to the status and to the message box. True when all ran.
bool InitControllers(const CtrlTextProc& messageBox = {});
// The library's version gate (3.27) and TX_Initialize; true when both pass.
bool LoadCtrlLibrary();
// Offers the serial devices to OnConverterFound; true when the search ran (with or without a
// converter opened), else a message box with the search's result.
bool FindConverters(const CtrlTextProc& messageBox = {});
// Opens each entry of KovanCtrls, reads its event indexes and asks for its notifications; true
// when every entry did. A failure stops the loop; the entries opened before it stay open.
bool OpenControllers();
// The port library's enumeration callback: opens the first offered device whose port name
// does not begin with "COM" while no converter is open. -1 (true) or 0 (false).
std::int32_t OnConverterFound(const KL_PortInfo* port, const KL_DeviceInfo* info, void* user);
// The notification callback (user data: the controller's entry): a new-events notification
// gives a status line and goes on to CtrlEventHandler; other kinds are ignored.
void OnCtrlNotify(std::int32_t kind, const void* data, void* user);
// Switch the power output of the first entry with the bus address; address 0 is equipment
// without a controller and succeeds at once. Every step is logged; false when no entry has the
// address or the library refused.
bool CtrlPowerOn(int address);
bool CtrlPowerOff(int address);
// Whether the address is 0 or one of the controllers of this workstation's list (opened or
// not): the controllers whose power only this workstation can switch.
bool CtrlServed(int address);
// A plain log line, and the text in CtrlStatusPanel when one is set.
void ShowCtrlStatus(const QString& text);
// The text of an event type code (TX_CtrEventType); "<>" for a code without one.
QString CtrlEventText(int code);
// A key number as two numbers "byte 3, bytes 1-2 as a 16-bit value", or else as hexadecimal
// digits from the last byte down to the first.
QString CtrlKeyText(const TX_KeyNum& key, bool asNumbers);

// CtrlPowerOn and CtrlPowerOff as a PowerSwitch.
PowerSwitch& KovanPower();
