#pragma once

#include "devices/UTQKovan.h"

#include <QString>
#include <functional>
#include <vector>

// Which controllers this workstation serves, and the start-up of the power unit.

// One controller of the workstation's list, as SPR_EQUIP holds it (zeros and an empty name for
// an id without a row).
struct TWorkstationCtrl {
    int sn = 0;
    int adres = 0;
    int id_equip = 0;
    QString Name;
};

// The controllers of the workstation's list (ConverControls), in its order; empty when the
// workstation has no converter.
extern std::vector<TWorkstationCtrl> WorkstationCtrls;

// How the start-up reaches the user: the unit has no widgets.
struct ControllerStartUi {
    CtrlTextProc statusPanel;              // the status panel written while connecting
    CtrlTextProc messageBox;               // the start-up's message boxes
    std::function<void()> processMessages; // lets the window draw before the library blocks
};

// Run once at the first showing of the main window: without a converter or controllers on this
// workstation nothing starts (true); otherwise the entries are read from SPR_EQUIP and the
// library, converter and controllers started with InitControllers, whose result is returned.
// Database errors are thrown.
bool ConnectControllers(const ControllerStartUi& ui = {});
