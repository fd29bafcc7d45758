#pragma once

#include "shell/TListController.h"

#include <QString>
#include <utility>
#include <vector>

// Report templates (SPR_REP_FORMS) without a window: the report manager's list and the captions
// of the kinds of template.

// The kinds of template (FORM_TIP) say which window prints them: 0 general (the report manager
// only), 1 sales, 2 cash documents, 3 halls, 4 shifts.
// A template of the shifts reads the shift it is for ("Код_Смены").
inline constexpr int kReportKindShifts = 4;

// "Общие", "Продажи", "Кассовые документы", "Кабинеты", "Смены"; the number itself for a kind
// the program does not know.
QString ReportKindCaption(int formTip);
// The kinds as the template card offers them: 0, 1, 2, 4, 3.
const std::vector<std::pair<int, QString>>& ReportKindCardItems();

// The report manager's list: every template by IDX and name, added, changed and deleted by
// ID_FORM (the maximum plus one for a new one).
TListController::Definition ReportFormListDefinition();
