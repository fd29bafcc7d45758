#pragma once

#include "operations/sales/SaleOperations.h"

#include <functional>
#include <memory>

class TFrmJurnReserv;

// What the creation and upkeep of sales take from the main window. Anything left empty is done
// by the journal itself: the current shift read on its connection, the user action journal
// opened over it, message boxes and Yes/No questions.
struct SaleServices {
    std::function<bool()> smenaIsCorrect;                         // TFrmMain::SmenaIsCorrect
    std::function<void(const TRegMonitorFilter&)> regMonitorShow; // TFrmMain::RegMonitorShow
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> error;
    std::function<bool(const QString&)> ask;
};

// Attaches the creation and upkeep of sales to the journal's actions "Добавить", "Изменить",
// "Удалить", "Расчет", "Монитор" and those of the periods and goods pages, with the header,
// period and goods line cards. A new sale comes from the list page, or from the cells selected
// in one hall of the planner. The operations live as long as the window.
std::shared_ptr<SaleOperations> AttachSaleOperations(TFrmJurnReserv& journal,
                                                     SaleServices services = {});
