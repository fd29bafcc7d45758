/*
 * Turns a tariff line into a period's values, checks the values entered for a period, and words
 * the result of a save as a refusal. The checks can gather several refusals in one list, while a
 * save gives one result. Both use the same text and flag for a taken time and for a past start.
 */
#include "operations/sales/PeriodCardRules.h"

#include "operations/Rights.h"
#include "operations/sales/PeriodSave.h"
#include "operations/sales/SaleOperations.h"

PeriodTariffValues ApplyTariffLine(const TariffLine& line, bool keepPrice, const Decimal& zena,
                                   int people, WallSeconds span) {
    PeriodTariffValues v;
    // With keepPrice the price passed in stays, while people and count are still worked out from
    // the line.
    v.zena = keepPrice ? zena : line.zena;
    v.peopleEditable = line.onPeople;
    v.people = PeopleForTariff(line.onPeople, line.minCntPeople, people);
    v.cnt = TimeUnitCount(line.timeUseUnit, line.stepRound, span);
    v.cntEditable = TimeUnitCountEditable(line);
    return v;
}

std::vector<PeriodRefusal> PeriodOkRefusals(const PeriodOkInput& in) {
    std::vector<PeriodRefusal> out;
    const bool both = in.begin.isValid() && in.end.isValid();
    if (both && toWallSeconds(in.end) <= toWallSeconds(in.begin))
        out.push_back({QString::fromUtf8(PeriodCardTexts::kBadInterval), false});
    // An empty start counts as the earliest moment: always in the past.
    const WallSeconds start = both ? toWallSeconds(in.begin) : 0;
    // A past start ends the checks here: the time is not looked up, and count and tariff go
    // unmentioned. A bad interval found above stays first in the list.
    if (!in.mayPlanPast && in.begEnabled && toWallSeconds(in.now) > start) {
        out.push_back({QString::fromUtf8(SaleTexts::kNoPastPlanning), true});
        return out;
    }
    if (in.timeFree && !in.timeFree())
        out.push_back({QString::fromUtf8(kTimeTaken), false});
    // Zero passes. A negative count hides a missing tariff, as only one of the two is reported.
    if (in.cnt < Decimal{0, 0})
        out.push_back({QString::fromUtf8(PeriodCardTexts::kNegativeCount), false});
    else if (in.tariff == 0)
        out.push_back({QString::fromUtf8(PeriodCardTexts::kNoTariff), false});
    return out;
}

PeriodRefusal PeriodSaveRefusal(PeriodSaveResult result) {
    switch (result) {
    case PeriodSaveResult::Saved:
        break;
    case PeriodSaveResult::TimeTaken:
        return {QString::fromUtf8(kTimeTaken), false};
    case PeriodSaveResult::NoPlannedEnd:
        return {QString::fromUtf8(kNoPlannedEnd), false};
    case PeriodSaveResult::PastStart:
        return {QString::fromUtf8(SaleTexts::kNoPastPlanning), true};
    case PeriodSaveResult::KindChanged:
        return {QString::fromUtf8(RightTexts::kNoPeriodKind), true};
    case PeriodSaveResult::PriceChanged:
        return {QString::fromUtf8(RightTexts::kNoPrice), true};
    case PeriodSaveResult::ShiftChanged:
        return {QString::fromUtf8(RightTexts::kNoShiftNumber), true};
    }
    return {};
}
