#pragma once

#include "operations/sales/SessionControl.h"

#include <functional>
#include <memory>

class PowerSwitch;
class TFrmJurnReserv;

// What session control takes from its surroundings. Anything left empty is done by the journal
// itself: message boxes, Yes/No questions, and the interface thread sleeping through the
// warning break; without a status line the overdue visits left to another workstation are shown
// in the open-visits panel only.
struct SessionServices {
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> error;
    std::function<bool(const QString&)> ask;
    std::function<void(int ms)> sleep;
    std::function<void(const QString&)> status; // the main window's status line
};

// Attaches session control to the journal's actions "Старт", "Стоп", "Продлить", "Сервис" and
// AStopAuto (the current sale), with the period card for extensions and service periods, and
// the warning break and automatic stops to every pass of the open-visits panel. The hall power
// goes through the switch given (the workstation's controllers in the program). The operations
// live as long as the window.
std::shared_ptr<SessionControl> AttachSessionControl(TFrmJurnReserv& journal, PowerSwitch& power,
                                                     SessionServices services = {});
