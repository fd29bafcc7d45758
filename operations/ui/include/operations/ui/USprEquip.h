#pragma once

#include "shell/TListForm.h"
#include "shell/ULogin.h"

class QLineEdit;
class QSpinBox;

// "Оборудование": the controllers that switch the halls' power, by name. Changing them needs
// right 5. After every change the list is read anew. Deleting a controller leaves the halls it
// fed without one.
class TFrmSprEquip : public TListForm {
    Q_OBJECT
public:
    TFrmSprEquip(FbConnection& conn, const TUserSession& session, QWidget* parent = nullptr);

    QAction* AClose = nullptr; // "Закрыть", Esc

    void SetUserLaw() override;

protected:
    bool ShowCard(TListController::CardMode mode) override;

private:
    const TUserSession& m_session;
};

// "Оборудование": a controller's name, bus address and factory number.
class TFrmESprEquip : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprEquip(FbDataset& dataset, QWidget* parent = nullptr);
    QLineEdit* EName = nullptr;   // "Наименование"
    QSpinBox* EAddress = nullptr; // "Сетевой адрес"
    QSpinBox* ESn = nullptr;      // "Заводской номер"
};
