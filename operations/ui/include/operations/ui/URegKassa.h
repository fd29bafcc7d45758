#pragma once

#include "operations/ui/ListForms.h"

// "Регистр Касса": every cash movement of a period, of sales and of cash documents alike, as
// the database records them; read only. Each showing starts at today.
class TFrmRegKassa : public PeriodListForm {
    Q_OBJECT
public:
    TFrmRegKassa(FbConnection& conn, const Clock* clock = nullptr, QWidget* parent = nullptr);

    void FormShow() override;

protected:
    // The register has no card.
    bool ShowCard(TListController::CardMode) override { return false; }
};
