#pragma once

#include "fb/FbConnection.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// Settings of the program: those of this workstation in the settings store (program key and
// its group "Consts") and those shared by every workstation in the table SPR_CONSTS. LoadConsts
// reads both into the program-wide values below, which stay zero, empty or false before it.

// --- Workstation settings (group "Consts") ---
extern bool ConvertExist;           // a converter is attached to this workstation
extern QString ConvertPort;         // converter port name
extern int ConvertSpeed;            // 19200 or 57600
extern int IdKassa;                 // SPR_KASSA.ID_KASSA of this workstation; 0 = no register
extern QList<int> ConverControlIds; // SPR_EQUIP.ID_EQUIP of the controllers served here

// --- Shared settings (SPR_CONSTS, kind I) ---
extern int TIME_ALARM;      // minutes before a session's planned end with the warning status
extern int TIME_STEP;       // planner time step in minutes (30 when 0)
extern int TIME_HOUR_START; // hour at which the working day starts
// Planner colours, 0x00BBGGRR; a stored 0 means the default below.
extern int COLOR_ERROR;
extern int COLOR_START;
extern int COLOR_CONTINUE;
extern int COLOR_SERVICE;
extern int COLOR_LATE;
extern int COLOR_JUST_START;
extern int COLOR_END;
extern int COLOR_OVERDUE;      // a visit past its planned end, not stopped
extern int MANAGE_TIME_ALARM;  // seconds of the warning power break
extern int MANAGE_TIME_BEFORE; // minutes before the planned start a session may be started
extern int MANAGE_TIME_AFTER;  // minutes of grace after the planned end
extern bool EXP_SHOW_COMMENT;  // show each sale's comment in the planner
// Roubles: a cash document of a larger sum is saved only after the user confirms it (a stored 0
// means the default below).
extern int CASH_SYMA_LIMIT;

constexpr int kDefaultTimeStep = 30;
constexpr int kDefaultConvertSpeed = 19200;
constexpr int kDefaultColorError = 0xFF00FF;
constexpr int kDefaultColorStart = 0x00FF00;
constexpr int kDefaultColorContinue = 0x00FFFF;
constexpr int kDefaultColorService = 0xFF0000;
constexpr int kDefaultColorLate = 0xFFFFFF;
constexpr int kDefaultColorJustStart = 0x800080;
constexpr int kDefaultColorEnd = 0x808080;
constexpr int kDefaultColorOverdue = 0x0060FF;
constexpr int kDefaultCashSymaLimit = 100000;

// --- The settings store: each call opens the key, does one thing and lets it go ---
// Values of the group "Consts"; a missing or unreadable value gives the default.
int ReadConstsInt(const QString& name, int defaultValue);
void WriteConstsInt(const QString& name, int value);
QString ReadConstsStr(const QString& name, const QString& defaultValue);
void WriteConstsStr(const QString& name, const QString& value);
// A text of a group of the program key ("" for the program key itself, "Forms/default").
QString ReadRegStr(const QString& subKey, const QString& name, const QString& defaultValue);
void WriteRegStr(const QString& subKey, const QString& name, const QString& value);

// --- SPR_CONSTS, on the given connection or the program's one, in its default transaction ---
// Kinds: 'D' date, 'F' number with fraction, 'I' integer, 'S' text; another letter is an error.
// A missing row gives 0 (D, F, I) or an empty text (S); I reads CONST_VALUE (0 when it is not
// an integer), D d_value (today when empty), F f_value, S s_value.
QVariant GetConst(const QString& name, QChar kind, FbConnection* conn = nullptr);
// Writes CONST_VALUE in the kind's canonical text ("dd.mm.yyyy", decimal with '.', decimal,
// the text). Not committed here: the next commit of the transaction makes it permanent.
void SetConst(const QString& name, const QVariant& value, QChar kind, FbConnection* conn = nullptr);

// The ids of a ConverControls text ("3;7;"): each part read as an integer, parts that are empty,
// not numbers or not above 0 skipped, a last part without ";" included; in the text's order.
QList<int> ParseConverControls(const QString& text);

// Fills the program-wide values above, in this order: the workstation settings (handing IdKassa
// to the fiscal register layer), then the shared ones from SPR_CONSTS. Database errors are
// thrown.
void LoadConsts(FbConnection* conn = nullptr);

// The fiscal register layer installs this to learn the workstation's cash desk at every
// LoadConsts (0 = no fiscal register).
void SetFiscalKassaHook(std::function<void(int idKassa)> hook);
