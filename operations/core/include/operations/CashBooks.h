#pragma once

#include "operations/ReferenceUse.h"
#include "shell/TListController.h"

#include <QString>
#include <utility>
#include <vector>

// The two reference books the cash documents name, without their windows: income and expense
// items (SPR_STAT) and counterparties (SPR_PRED). Both take the table's maximum key plus one and
// are governed by no right.

// Kinds of an item and of a cash document: money in or out.
enum CashKind : int { kCashIncome = 1, kCashExpense = -1 };

// "Приход" for 1, "Расход" for -1; a kind this version does not know shows its number.
QString CashKindCaption(int vid);
// The kinds the cards offer, in their order.
const std::vector<std::pair<int, QString>>& CashKindCaptions();

// Items in the order of IDX, then by name; VID_MOVE is shown but never written.
TListController::Definition IncomeItemListDefinition();
// Counterparties by name; ID_GROUP is written as it was set, no window edits it.
TListController::Definition CounterpartyListDefinition();

// What keeps an item or a counterparty from being deleted: the cash documents that name it
// (marked deleted ones too) and their movements in the cash register.
const std::vector<ReferenceUse>& IncomeItemUses();
const std::vector<ReferenceUse>& CounterpartyUses();
