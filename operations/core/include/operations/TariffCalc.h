#pragma once

#include "fb/FbValue.h"
#include "operations/WallTime.h"

#include <QString>
#include <cstdint>

// The pricing rules of a stay in a hall as pure functions: no database, no clock. Spans are
// whole seconds, money is exact (Decimal, sums in kopecks), and every rounding goes to the nearest
// integer with an exact half going to the even neighbour.

// num / den rounded to the nearest integer, an exact half to the even one; den must be > 0.
int64_t roundHalfEvenDiv(__int128 num, int64_t den);

// Kinds of a sale's periods.
enum PeriodVid { VidMain = 1, VidExtension = 2, VidService = 3 };

// The columns of a price-list line (tariff) that the rules read.
struct TariffLine {
    int idPrice = 0;
    int idStr = 0;
    int idNumber = 0; // hall, 0 = every hall
    QString komment;
    Decimal zena;
    int timeUseUnit = 0; // 0 per hour, anything else per day
    int timeUseCntMin = 0;
    int timeUseCntMax = 0;
    int filterDaysWeek = 0; // bit 0 Monday .. bit 6 Sunday
    int filterHourBeg = 0;
    int filterHourEnd = 0;
    int reservVid = 0; // bit kind-1
    int idx = 0;
    bool stepRound = false; // count half hours
    bool isEditCnt = false;
    bool onPeople = false;
    int minCntPeople = 0;
    int idTov = 0;
};

// Length of a stay in whole hours as tariffs are fitted: any part of an hour beyond about a
// thousandth counts as a whole hour (2:00 gives 2, 2:01 gives 3).
int64_t StayHours(WallSeconds begin, WallSeconds end);
// The hour a moment is fitted at: its whole minutes from midnight over 60, rounded (10:30 gives
// 10, 11:30 gives 12, 23:45 gives 24).
int TariffBeginHour(WallSeconds begin);
// As TariffBeginHour, but midnight is the end of the day: 0 becomes 24.
int TariffEndHour(WallSeconds end);
// Whether a line is offered for a period of the kind in the hall from begin to end.
bool TariffFits(const TariffLine& line, int idZal, int vid, WallSeconds begin, WallSeconds end);

// Whether two spans share time; touching ends do not, and the order of either span's ends does
// not matter. A span of no length overlaps nothing.
bool SpansOverlap(WallSeconds a1, WallSeconds a2, WallSeconds b1, WallSeconds b2);

// Units charged for a span, in thousandths (NUMERIC(18,3)): whole days when the line's unit is
// not per hour, else whole hours, or half hours when the line rounds to them; never below one.
int64_t TimeUnitCountMilli(int timeUseUnit, bool stepRound, WallSeconds span);
Decimal TimeUnitCount(int timeUseUnit, bool stepRound, WallSeconds span);
// Whether the card lets the count be edited for the line.
inline bool TimeUnitCountEditable(const TariffLine& line) {
    return line.isEditCnt;
}

// Clients of a period once a line is chosen: a line that is not per client resets more than one
// client to 0; a per-client line raises the count to its minimum.
int PeopleForTariff(bool onPeople, int minCntPeople, int cntPeople);
// Clients a sum is multiplied by: fewer than one counts as one.
int PeopleFactor(int cntPeople);

// price x count x (1 - discount / 100) x clients, rounded to kopecks.
Decimal PeriodSum(const Decimal& zena, const Decimal& cnt, const Decimal& discountPercent,
                  int cntPeople);
// price x quantity x (1 - discount / 100), rounded to kopecks (3 x 99.99 at 10 % gives 269.97).
Decimal GoodsLineSum(const Decimal& zena, const Decimal& cnt, const Decimal& discountPercent);
