#pragma once

#include "operations/ReferenceUse.h"
#include "shell/TListController.h"

#include <QList>
#include <QString>
#include <utility>
#include <vector>

// The goods and services reference book (SPR_TOV), a tree by ID_UPPER, without its window: the
// list's statements, the defaults of a new item, the check before a delete, and the user action
// rows that record every insert, change and delete of an item.

// Every item by name: all fifteen columns written and changed by the old ID_TOV, deleted by it,
// re-read by ID_TOV.
TListController::Definition GoodsListDefinition();

// A new item under the parent (0 at the top): goods, shown, department 1, no time-use or
// penalty settings.
void SetNewGoodsDefaults(FbDataset& item, int idUpper);
// True when some item names this one as its parent (a group that still has items).
bool GoodsHasChildren(FbConnection& conn, int idTov);
// What keeps an item or a group from being deleted: the items under it, the sales with a goods
// line of it (marked deleted ones too), the tariff lines with it as their service and the items
// with it as their penalty item.
const std::vector<ReferenceUse>& GoodsUses();
// The save's own check of an item about to be posted (the list runs it before every post): a
// sale price below 0 that the post brings is refused with "Цена не может быть отрицательной",
// and an empty one (a new item whose price was never typed) with kGoodsPriceRequired: it would
// show blank and sell at 0,00. 0 typed is a price.
void CheckGoodsItem(const FbDataset& item);
inline constexpr const char* kGoodsPriceRequired = "Укажите цену продажи (0, если бесплатно)";
// What a sale can carry: every item shown (not hidden) that is no group of others, by name.
inline constexpr const char* kGoodsForSaleSql =
    "select * from SPR_TOV t where t.is_hide = 0 and not exists (select 1 from SPR_TOV c "
    "where c.id_upper = t.id_tov) order by t.NAME";

// Kinds of an item (VID) as the list shows them; a kind outside the five shows as its number.
QString GoodsKindCaption(int vid);
// The kinds the card offers: "Товар" 0, "Услуга" 1.
const std::vector<std::pair<int, QString>>& GoodsKindCardCaptions();

// User action codes of an item.
inline constexpr int kGoodsLogInsert = 2001;
inline constexpr int kGoodsLogChange = 2002;
inline constexpr int kGoodsLogDelete = 2003;
// Writes the user action row of a change of an item (insert 2001, change 2002, delete 2003)
// with its ID_TOV and NAME, not committed: the list's commit takes it with the change.
void WriteGoodsLog(FbConnection& conn, TListController::Change change,
                   const TListController::Row& item);
// The codes and caption of the change monitor of an item.
QList<int> GoodsMonitorCodes();
QString GoodsMonitorCaption(const QString& name);
