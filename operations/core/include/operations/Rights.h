#pragma once

#include "shell/TListController.h"
#include "shell/UTQUserLaw.h"

// What an operation says when the user lacks the right it needs. The windows disable what a user
// may not do, as a convenience; the operations themselves refuse it all the same, since a field's
// or a button's state is no guard of the data (a disabled start field keeps the value it was
// given, a hidden action still runs).
namespace RightTexts {
inline constexpr const char* kNoPeriodKind = "У вас нет права изменять вид периода";
inline constexpr const char* kNoPrice = "У вас нет права изменять цену";
inline constexpr const char* kNoShiftNumber = "У вас нет права изменять номер смены в документах";
inline constexpr const char* kNoRefund = "У вас нет права на возврат";
inline constexpr const char* kNoPaymentSum = "У вас нет права изменять сумму платежа";
inline constexpr const char* kNoCashDocKassa = "У вас нет права изменять кассу документа";
inline constexpr const char* kNoCashDocDate = "У вас нет права изменять дату платежа";
inline constexpr const char* kNoReportX = "У вас нет права снимать X отчет";
inline constexpr const char* kNoReportZ = "У вас нет права снимать Z отчет";
inline constexpr const char* kNoPowerOn = "У вас нет права включать питание кабинета";
inline constexpr const char* kNoPowerOff = "У вас нет права выключать питание кабинета";
inline constexpr const char* kNoHallMove = "У вас нет права перемещать кабинеты между группами";
// The reference books' edit rights: adding, changing, copying and deleting their rows.
inline constexpr const char* kNoGoodsEdit = "У вас нет права изменять справочник товаров и услуг";
inline constexpr const char* kNoEquipEdit = "У вас нет права изменять справочник оборудования";
inline constexpr const char* kNoHallsEdit = "У вас нет права изменять справочник кабинетов";
inline constexpr const char* kNoKassaEdit = "У вас нет права изменять справочник касс";
inline constexpr const char* kNoPriceEdit = "У вас нет права изменять прайс листы";
inline constexpr const char* kNoReportsEdit = "У вас нет права изменять отчеты";
inline constexpr const char* kNoShiftsEdit = "У вас нет права изменять смены";
} // namespace RightTexts

// The list's rows are added, changed, copied and deleted only by a user with the right; one
// without it is told the text.
inline void RequireEditRight(TListController::Definition& list, int right, const char* text) {
    list.editRight = right;
    list.noEditRightText = QString::fromUtf8(text);
}
