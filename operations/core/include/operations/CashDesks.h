#pragma once

#include "operations/ReferenceUse.h"
#include "shell/TListController.h"

#include <QString>
#include <utility>
#include <vector>

// The cash desks reference book (SPR_KASSA) without its window: the list's statements and the
// captions of a desk's fiscal register kind.

// The cash desks list: every desk by name, added, changed and deleted by its key ID_KASSA.
TListController::Definition CashDeskListDefinition();
// What keeps a desk from being deleted: the payments and cash documents on it (marked deleted
// ones too) and its movements in the cash register.
const std::vector<ReferenceUse>& CashDeskUses();

// Captions of a cash desk's fiscal register kind, as the list shows them and as the card
// offers them (three differ). The list shows the number itself for a kind it does not know.
QString KassaKindListCaption(int isKkm);
const std::vector<std::pair<int, QString>>& KassaKindCardCaptions();
