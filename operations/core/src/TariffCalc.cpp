#include "operations/TariffCalc.h"

#include <algorithm>

namespace {

int64_t hourFromMinutes(WallSeconds t) {
    return roundHalfEvenDiv(wallSecondOfDay(t) / 60, 60);
}

// A line sum from exact factors, rounded once to kopecks.
Decimal sumKop(const Decimal& zenaIn, const Decimal& cntIn, const Decimal& discIn, int people) {
    // At the columns' own scales (money 2, quantities 3, percents 2) the divisor is a fixed
    // 10^7 whatever digits a typed value carried.
    const Decimal zena = zenaIn.rescaled(2), cnt = cntIn.rescaled(3), disc = discIn.rescaled(2);
    __int128 keep = 10000 - disc.units; // (100 - discount) at scale 2
    // In kopecks: zena * cnt * keep / 100 * people * 100.
    __int128 num = __int128(zena.units) * cnt.units * keep * people;
    return Decimal{roundHalfEvenDiv(num, int64_t(10000000)), 2};
}

} // namespace

int64_t roundHalfEvenDiv(__int128 num, int64_t den) {
    bool neg = num < 0;
    __int128 a = neg ? -num : num;
    __int128 q = a / den, r = a % den;
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return int64_t(neg ? -q : q);
}

int64_t StayHours(WallSeconds begin, WallSeconds end) {
    // round(hours + 0.499) with hours = seconds / 3600, in thousandths of an hour.
    return roundHalfEvenDiv(__int128(end - begin) * 1000 + 499 * 3600, 3600 * 1000);
}

int TariffBeginHour(WallSeconds begin) {
    return int(hourFromMinutes(begin));
}

int TariffEndHour(WallSeconds end) {
    int h = int(hourFromMinutes(end));
    return h == 0 ? 24 : h;
}

bool TariffFits(const TariffLine& line, int idZal, int vid, WallSeconds begin, WallSeconds end) {
    if (line.idNumber != idZal && line.idNumber != 0)
        return false;
    if (line.timeUseCntMin > 0 && line.timeUseCntMax > 0) {
        int64_t l = StayHours(begin, end);
        if (l < line.timeUseCntMin || l > line.timeUseCntMax)
            return false;
    }
    if (!(line.filterDaysWeek & (1 << (wallDayOfWeek(begin) - 1))))
        return false;
    int hb = TariffBeginHour(begin), he = TariffEndHour(end);
    if (hb < line.filterHourBeg || hb > line.filterHourEnd || he < line.filterHourBeg ||
        he > line.filterHourEnd)
        return false;
    if (vid < 1 || vid > 3)
        return false;
    return (line.reservVid & (1 << (vid - 1))) != 0;
}

bool SpansOverlap(WallSeconds a1, WallSeconds a2, WallSeconds b1, WallSeconds b2) {
    return std::min(std::max(a1, a2), std::max(b1, b2)) >
           std::max(std::min(a1, a2), std::min(b1, b2));
}

int64_t TimeUnitCountMilli(int timeUseUnit, bool stepRound, WallSeconds span) {
    // A period entered with its ends reversed lasts as long as the right way round; it must
    // not become a negative charge.
    span = span < 0 ? -span : span;
    int64_t milli;
    if (timeUseUnit != 0)
        milli = roundHalfEvenDiv(span, kSecondsPerDay) * 1000;
    else if (stepRound)
        milli = roundHalfEvenDiv(__int128(span) * 2, kSecondsPerHour) * 500;
    else
        milli = roundHalfEvenDiv(span, kSecondsPerHour) * 1000;
    return milli == 0 ? 1000 : milli;
}

Decimal TimeUnitCount(int timeUseUnit, bool stepRound, WallSeconds span) {
    return Decimal{TimeUnitCountMilli(timeUseUnit, stepRound, span), 3};
}

int PeopleForTariff(bool onPeople, int minCntPeople, int cntPeople) {
    if (!onPeople && cntPeople > 1)
        return 0;
    if (onPeople && cntPeople < minCntPeople)
        return minCntPeople;
    return cntPeople;
}

int PeopleFactor(int cntPeople) {
    return cntPeople < 1 ? 1 : cntPeople;
}

Decimal PeriodSum(const Decimal& zena, const Decimal& cnt, const Decimal& discountPercent,
                  int cntPeople) {
    return sumKop(zena, cnt, discountPercent, PeopleFactor(cntPeople));
}

Decimal GoodsLineSum(const Decimal& zena, const Decimal& cnt, const Decimal& discountPercent) {
    return sumKop(zena, cnt, discountPercent, 1);
}
