#pragma once

#include "devices/FiscalRegisterLayer.h"
#include "shell/UTQUserLaw.h"

#include <QString>
#include <functional>

class FbConnection;

// The X and Z reports of this workstation's fiscal register as the user takes them from the cash
// desks list: whatever row is current there, the layer knows only the register opened at login
// for the workstation's own desk, so every question and message names that desk.

inline constexpr const char* kNoRegisterText =
    "На этом рабочем месте нет фискального регистратора: в настройках программы не выбрана "
    "касса с фискальным регистратором";
inline constexpr const char* kRegisterNotOpenText =
    "Фискальный регистратор этого рабочего места не подключен";
// The Z report closes the register's shift and cannot be undone: asked first, No by default.
inline constexpr const char* kZReportQuestion = "Снять Z отчет?";

enum class RegisterReportResult {
    Taken,
    NoRight,    // right 16 (X) or 17 (Z) missing: the register is not touched
    NoRegister, // no register expected on this workstation
    NotOpen,    // expected, but its driver did not open
    Declined,   // the Z report's question answered No
    Failed,     // the register refused on the way and has told why itself
};

// What the report asks of the user and tells him; the window answers with message boxes.
struct RegisterReportUi {
    // A Yes/No question whose default is No; true for Yes.
    std::function<bool(const QString& question)> ask;
    std::function<void(const QString& text)> message;
};

// The name of the workstation's own desk (the layer's desk), as the cash desks list shows it;
// "касса № N" for a desk without a row, empty without a desk.
QString RegisterDeskName(FbConnection& conn, const FiscalRegisterLayer& layer);

// Takes the report on the layer's register when the user holds its right and the register is
// there; a Z report only once the user has confirmed it. The user is told how it went, with the
// desk it ran on (the register's own failures it has told already).
RegisterReportResult TakeRegisterReport(FbConnection& conn, FiscalRegisterLayer& layer,
                                        FiscalReport report, const TUserLaw& law,
                                        const RegisterReportUi& ui);

// The question before a Z report on the desk.
QString ZReportQuestion(const QString& desk);
// What the user is told of a report on the desk; empty when nothing is to be said (the register
// has told already, or the user declined).
QString RegisterReportMessage(FiscalReport report, RegisterReportResult result,
                              const QString& desk);
