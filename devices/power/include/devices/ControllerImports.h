#pragma once

#include "kanlo.h"
#include "telvex.h"

#include <cstdint>
#include <functional>

// The functions the program imports from the controller library and the port library, by name.
// Every call of the power unit and of the event display goes through this table, which holds
// the real exports (so the program does not start without both libraries); a test swaps an
// entry for a fake to reach what no emulated line gives (another library version, a port named
// "COM3", a failing search or read) and puts the table back afterwards.
struct ControllerImports {
    std::function<std::uint32_t()> TX_GetVersion = ::TX_GetVersion;
    std::function<std::int32_t(std::uint32_t)> TX_Initialize = ::TX_Initialize;
    std::function<std::int32_t(TX_HANDLE*, const TX_CvtOpenParams*, TX_CvtInfo*)> TX_Cvt_Open =
        ::TX_Cvt_Open;
    std::function<std::int32_t(TX_HANDLE*, TX_HANDLE, std::uint8_t, std::uint16_t, TX_CtrInfo*)>
        TX_Ctr_Open = ::TX_Ctr_Open;
    std::function<std::int32_t(TX_HANDLE, const TX_CtrNotifySettings*)> TX_Ctr_FindNotification =
        ::TX_Ctr_FindNotification;
    std::function<std::int32_t(TX_HANDLE, std::int32_t*, std::int32_t*)> TX_Ctr_ReadEventIdxs =
        ::TX_Ctr_ReadEventIdxs;
    std::function<std::int32_t(TX_HANDLE, std::int32_t, TX_CtrEvent*, std::int32_t, TX_ProgressProc,
                               void*)>
        TX_Ctr_ReadEvents = ::TX_Ctr_ReadEvents;
    std::function<std::int32_t(TX_HANDLE, const std::uint8_t*, TX_KeyNum*)>
        TX_Ctr_DecodeUnkKeyEvent = ::TX_Ctr_DecodeUnkKeyEvent;
    std::function<std::int32_t(TX_HANDLE, TX_BOOL)> TX_Ctr_SetElectroPower =
        ::TX_Ctr_SetElectroPower;
    std::function<std::int32_t(std::uint32_t, std::intptr_t, std::intptr_t, KL_EnumDeviceProc,
                               void*, std::intptr_t, std::uint32_t)>
        KL_EnumSerialDevices = ::KL_EnumSerialDevices;
};

// The table the program calls through.
ControllerImports& CtrlImports();
