#pragma once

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

    void SetUserLaw() override;

protected:
    bool ShowCard(TListController::CardMode mode) override;

private:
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
