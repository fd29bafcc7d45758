#pragma once

#include "operations/RegisterReports.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

class QComboBox;
class QLineEdit;

// "Справочник касс": cash desks, and the X and Z reports of this workstation's register.
class TFrmSprKassa : public TListForm {
    Q_OBJECT
public:
    TFrmSprKassa(FbConnection& conn, const TUserSession& session, QWidget* parent = nullptr);

    QAction* AXReport = nullptr; // "X отчет"
    QAction* AZReport = nullptr; // "Z отчет"
    // Tells the user how a report went, and asks before a Z report (Yes/No, No by default);
    // message boxes unless a test answers instead.
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;

    static constexpr const char* kNoRegister = kNoRegisterText;
    static constexpr const char* kRegisterNotOpen = kRegisterNotOpenText;

    void SetUserLaw() override;

protected:
    bool ShowCard(TListController::CardMode mode) override;

private:
    // Runs a report of this workstation's register and says how it went.
    void runReport(FiscalReport report);
    FbConnection& m_conn;
    const TUserSession& m_session;
};

// "Касса": the desk's name and register kind.
class TFrmEKassa : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmEKassa(FbDataset& dataset, QWidget* parent = nullptr);
    QLineEdit* EName = nullptr;
    QComboBox* CmbKkm = nullptr;
};
