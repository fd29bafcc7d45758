#pragma once

#include <QString>
#include <array>
#include <vector>

// One entry of the rights catalogue: a right (id >= 0, under the group id_upper) or a group
// (negative id, id_upper 0).
struct TTQUserLawItem {
    int id = 0;
    QString name;
    int id_upper = 0;
    bool is_group = false;
};

constexpr int kLawCount = 100;
using TUserLaw = std::array<bool, kLawCount>;

// The catalogue in tree order: three groups, then rights 0..38 under them.
const std::vector<TTQUserLawItem>& UserLawCatalogue();
void AddLawItem(int id, int idUpper, const QString& name, bool isGroup);

// Reads a LAW text: position i+1 grants right i when it is '1'; a missing position (a shorter,
// empty or null text) grants the right.
TUserLaw LawFromText(const QString& law);
// Writes all 100 positions as '1' or '0'.
QString LawToText(const TUserLaw& law);
TUserLaw AllRights(bool granted = true);

// Rights ids used by the windows.
namespace Law {
enum : int {
    UsersView = 0,
    UsersEdit = 1,
    GoodsView = 2,
    GoodsEdit = 3,
    EquipView = 4,
    EquipEdit = 5,
    HallsView = 6,
    HallsEdit = 7,
    KassaView = 8,
    KassaEdit = 9,
    PriceView = 10,
    PriceEdit = 11,
    ReportsView = 12,
    ReportsEdit = 13,
    HallPowerOn = 14,
    HallPowerOff = 15,
    KassaReportX = 16,
    KassaReportZ = 17,
    Sales = 18,
    Cash = 19,
    Backup = 20,
    Restore = 21,
    Settings = 22,
    SalesDelete = 23,
    SalesUndelete = 24,
    CashRegister = 25,
    ShiftsView = 26,
    ShiftsEdit = 27,
    ShiftNumbers = 28,
    PaymentSums = 29,
    SalesPrice = 30,
    CashDocKassa = 31,
    CashDocDate = 32,
    SalesPast = 33,
    SalesDeletePeriod = 34,
    SalesPeriodKind = 35,
    SalesUnpaidStart = 36,
    Refund = 37,
    HallsMoveServices = 38,
};
}
