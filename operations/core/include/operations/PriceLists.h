#pragma once

#include "operations/ReferenceUse.h"
#include "shell/TListController.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The price lists reference book (SPR_PRICE_ZAG) and its lines, the tariffs the engine reads
// (SPR_PRICE_CNT), without their window: the lists' statements, the defaults of a new row and
// of a copied line, and the captions of the lines' coded columns.

// Price-list headers, newest validity first: added, changed and deleted by ID_PRICE.
TListController::Definition PriceListHeaderDefinition();
// The lines of the price list bound as the select's parameter ID_PRICE, by IDX and ID_STR: every
// column written, changed and deleted by the old (ID_PRICE, ID_STR); a new line's ID_STR is the
// largest of its price list plus one.
TListController::Definition PriceListLineDefinition();
// The name of the lines' select parameter that follows the current header.
inline constexpr const char* kPriceLinesParam = "ID_PRICE";

// What keeps a price list from being deleted: the sales whose periods were priced by it. Its own
// lines go with it.
const std::vector<ReferenceUse>& PriceListUses();

// A new header is valid today only and has no comment.
void SetNewPriceListDefaults(FbDataset& header, const QDate& today);
// A new line belongs to the price list and starts with order, hall (every hall), rounding (whole
// hours), editable count, per-client price and minimum clients all 0.
void SetNewPriceLineDefaults(FbDataset& line, int idPrice);
// A copied line keeps the source's values but its service, rounding step and night count.
void ClearCopiedPriceLine(FbDataset& line);
// The save's own check of a line about to be posted (the lines' list runs it before every post):
// a price below 0 that the post brings is refused with "Цена не может быть отрицательной", and
// hours whose start is after their end (a line the engine never offers) with kPriceHoursReversed.
void CheckPriceLine(const FbDataset& line);
// The start and end hours.
inline constexpr const char* kPriceHoursReversed =
    "Время начала (%1 ч) позже окончания (%2 ч): такая строка не подойдет ни одному сеансу";

// Coded columns: the value and its caption, as the lines grid and the line card show them.
using CodeCaptions = std::vector<std::pair<int, QString>>;
const CodeCaptions& PriceUnitListCaptions(); // "Час" 0, "Сутки" 1, "Период" 2
const CodeCaptions& PriceUnitCardCaptions(); // "В час" 0, "Весь период" 2
// The rounding step (0 whole hours, 0.5 half hours) as text and caption.
using StepCaptions = std::vector<std::pair<QString, QString>>;
const StepCaptions& PriceStepListCaptions(); // "0": "Нет", "0.5": "30 мин."
const StepCaptions& PriceStepCardCaptions(); // "0": "Не округлять", "0.5": "До 30 минут"
// Bit sets, item i being bit i.
const QStringList& WeekDayShortNames();   // "Пн" ... "Вс"
const QStringList& WeekDayNames();        // "Понедельник" ... "Воскресенье"
const QStringList& PlacementShortNames(); // "Осн", "Про", "Серв"
const QStringList& PlacementNames(); // "Основное", "Продление", "Сервис"

// The caption of a coded value; a value without one shows as the number itself.
QString CodeCaption(const CodeCaptions& captions, int value);
// The caption of a rounding step; a step without one shows as the number itself.
QString StepCaption(const StepCaptions& captions, const FbValue& step);
// The ticked names of a bit set, in order, separated by ", "; empty for null or 0.
QString BitSetCaption(const QStringList& names, const FbValue& bits);
