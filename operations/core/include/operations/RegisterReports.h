#pragma once

#include "devices/FiscalRegisterLayer.h"
#include "shell/UTQUserLaw.h"

#include <QString>

// The X and Z reports of this workstation's fiscal register as the user takes them from the cash
// desks list: whatever row is current there, the layer knows only the register opened at login.

inline constexpr const char* kNoRegisterText =
    "На этом рабочем месте нет фискального регистратора: в настройках программы не выбрана "
    "касса с фискальным регистратором";
inline constexpr const char* kRegisterNotOpenText =
    "Фискальный регистратор этого рабочего места не подключен";

enum class RegisterReportResult {
    Taken,
    NoRight,    // right 16 (X) or 17 (Z) missing: the register is not touched
    NoRegister, // no register expected on this workstation
    NotOpen,    // expected, but its driver did not open
    Failed,     // the register refused on the way and has told why itself
};

// Takes the report on the layer's register when the user holds its right.
RegisterReportResult TakeRegisterReport(FiscalRegisterLayer& layer, FiscalReport report,
                                        const TUserLaw& law);
// What the user is told of it; empty when the register has told already.
QString RegisterReportMessage(FiscalReport report, RegisterReportResult result);
