#pragma once

#include "operations/CashDocs.h"
#include "operations/ui/ListForms.h"
#include "operations/ui/ListParts.h"
#include "shell/ULogin.h"

#include <functional>

class QMenu;

// "Кассовые документы": money put into or taken out of a desk outside sales, over a period
// (today at first). A document is changed only while live and deleted by its mark; the
// database keeps the register's movements in step.
class TFrmDocKassa : public PeriodListForm {
    Q_OBJECT
public:
    // The report templates the print menu offers: those of the cash documents.
    static constexpr int kPrintFormTip = 2;

    TFrmDocKassa(FbConnection& conn, const TUserSession& session, const Clock* clock = nullptr,
                 QWidget* parent = nullptr);

    QAction* APrint = nullptr; // "Печать", with the print menu
    QMenu* PrintMenu = nullptr;

    // The print menu of the templates of a type, built when the window is shown; "Печать" stays
    // disabled while nothing builds it.
    std::function<void(int formTip, QMenu* menu)> preparePrintList;
    // Hands the current document (0 without one) to the reports as "Код_Документа" when the
    // menu opens.
    std::function<void(int idDoc)> setPrintDocument;

    void FormShow() override;
    // "Удалить": marks the current live document deleted after the question.
    void ADelExecute();

protected:
    bool ShowCard(TListController::CardMode mode) override;

private:
    const TUserSession& m_session;
    CashDocJournal m_journal;
    ListPrint m_print;
};
