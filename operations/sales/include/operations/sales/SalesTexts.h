#pragma once

#include "base/Decimal.h"

#include <QString>

// Texts the sales journal shows for its values.

// An amount or a quantity without trailing zeros, as the locale writes numbers: "1 500",
// "1 500,5", "0,05" under a Russian locale.
QString ShortDecimalText(const Decimal& value);
// An amount of money as the locale writes it, with two decimals: "2 237,50", "-762,50".
QString MoneyText(const Decimal& value);

// Kinds of a sale's periods: 1 "Основное время", 2 "Продление", 3 "Сервис"; another value
// shows as its number.
QString PeriodKindName(int vid);
// Kinds of a payment row: 1 "Оплата", -1 "Возврат"; another value shows as its number.
QString PaymentKindName(int vid);
