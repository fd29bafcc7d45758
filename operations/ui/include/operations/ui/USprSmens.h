#pragma once

#include "operations/ui/ListParts.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

#include <QVariant>
#include <functional>

class QMenu;

// "Смены": the cashiers' shifts. "Новая" opens the next shift, which then is the current shift
// that new documents carry; a shift is never changed or deleted here.
class TFrmSprSmens : public TListForm {
    Q_OBJECT
public:
    // The report templates the print menu offers: those of the shifts.
    static constexpr int kPrintFormTip = 4;
    static constexpr const char* kNewSmenaQuestion = "Открыть новую смену?";

    TFrmSprSmens(FbConnection& conn, const TUserSession& session, QWidget* parent = nullptr);

    QAction* APrint = nullptr; // "Печать", with the print menu
    QMenu* PrintMenu = nullptr;

    // After a new shift was committed: the main window rereads the current shift.
    std::function<void()> onNewSmena;
    // The print menu of the templates of a type, built when the window is shown; "Печать" stays
    // disabled while nothing builds it.
    std::function<void(int formTip, QMenu* menu)> preparePrintList;
    // Hands the current shift (0 without one) to the reports as "Код_Смены" when the menu opens.
    std::function<void(int idSmena)> setPrintSmena;

    void FormShow() override;
    void SetUserLaw() override;
    // "Новая": asks, then inserts and posts the shift without a card.
    void AAddExecute();

protected:
    // A shift has no card: the row is posted as inserted.
    bool ShowCard(TListController::CardMode) override { return true; }

private:
    const TUserSession& m_session;
    ListPrint m_print;
};
