#pragma once

#include "base/Decimal.h"
#include "operations/TariffCalc.h"
#include "operations/sales/PeriodSave.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

// What the period card works out and checks, without its editors.

// The period's price, count and clients once a tariff line is chosen, and which of their
// editors the line lets the user change.
struct PeriodTariffValues {
    Decimal zena;   // ZENA_PRICE
    Decimal cnt;    // CNT_PRICE
    int people = 0; // CNT_PEOPLE
    bool peopleEditable = false;
    bool cntEditable = false;
};

// Applies the chosen line to the period: its price, unless keepPrice (the period's own tariff
// as it was when the card opened, the first time it comes round); the clients by the line's
// per-client rule; the units of the span by the line's unit and rounding.
PeriodTariffValues ApplyTariffLine(const TariffLine& line, bool keepPrice, const Decimal& zena,
                                   int people, WallSeconds span);

// The card's checks on OK, in their order. Each refusal is shown; the card stays open when any
// was found.
struct PeriodRefusal {
    QString text;
    bool errorBox = false; // an error box rather than a plain message
    friend bool operator==(const PeriodRefusal&, const PeriodRefusal&) = default;
};

struct PeriodOkInput {
    QDateTime begin; // invalid when the editor is empty
    QDateTime end;
    bool begEnabled = true;   // the start may still be changed
    bool mayPlanPast = false; // right 33
    QDateTime now;
    std::function<bool()> timeFree; // the free-time test of the span
    Decimal cnt;
    int tariff = 0; // the chosen tariff line, 0 for none
};

// What the card shows when the period's save refused it (never called with Saved).
PeriodRefusal PeriodSaveRefusal(PeriodSaveResult result);

// 1. the end not after the start: "Неправильно задан интервал бронирования", the checks go on;
// 2. without right 33, an enabled start in the past: the error, and no further check;
// 3. the span not free: "Время занято", the checks go on;
// 4. a count below 0: "Количество не может быть < 0"; else no tariff: "Не выбран тариф".
std::vector<PeriodRefusal> PeriodOkRefusals(const PeriodOkInput& in);

namespace PeriodCardTexts {
inline constexpr const char* kBadInterval = "Неправильно задан интервал бронирования";
inline constexpr const char* kNegativeCount = "Количество не может быть < 0";
inline constexpr const char* kNoTariff = "Не выбран тариф";
} // namespace PeriodCardTexts
