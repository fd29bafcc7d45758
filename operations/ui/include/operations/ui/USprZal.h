#pragma once

#include "operations/ui/ListParts.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

#include <QVariant>
#include <functional>

class PowerSwitch;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QSpinBox;

// "Кабинеты": the tree of halls with the controllers feeding them. Halls are added beside or
// under the current one, lifted to the top or dropped onto another hall to go under it (while
// "Разрешать перемещение между группами" is ticked), and their power is switched on (with a
// reason) and off by hand, each switch logged. Changing the tree needs right 7, moving halls by
// drag and drop right 38, switching the power on right 14 and off right 15.
class TFrmSprZal : public TListForm {
    Q_OBJECT
public:
    // The report templates the print menu offers: those of the halls.
    static constexpr int kPrintFormTip = 3;

    // power switches the halls' controllers; without one "Включить" and "Выключить" stay
    // disabled.
    TFrmSprZal(FbConnection& conn, const TUserSession& session, PowerSwitch* power,
               QWidget* parent = nullptr);

    QAction* AGotoUpper = nullptr;   // "Наверх"
    QAction* AZalAdd = nullptr;      // "Добавить": a hall beside the current one
    QAction* AZalAddChild = nullptr; // "Доб. в...": a hall under the current one
    QAction* AZalMod = nullptr;      // "Изменить"
    QAction* AZalDel = nullptr;      // "Удалить"
    QAction* APrint = nullptr;       // "Печать", with the print menu
    QAction* ASetOn = nullptr;       // "Включить"
    QAction* ASetOff = nullptr;      // "Выключить"
    QAction* ARefreshGraf = nullptr; // "Обновить" (no button)
    QAction* AClose = nullptr;       // "Закрыть", Esc
    QMenu* PrintMenu = nullptr;
    QCheckBox* CbMoveGroups = nullptr; // "Разрешать перемещение между группами"

    // The print menu of the templates of a type, built when the window is shown; "Печать" stays
    // disabled while nothing builds it.
    std::function<void(int formTip, QMenu* menu)> preparePrintList;
    // Hands the current hall (0 without one) to the reports when the menu opens.
    std::function<void(int idZal)> setPrintZal;

    void FormShow() override;
    void SetUserLaw() override;

    void AGotoUpperExecute();
    void ASetOnExecute();
    void ASetOffExecute();
    // A hall dropped onto another goes under it; a drop onto the hall itself or one of its
    // sub-halls is refused and writes nothing.
    void moveHall(const QVariant& draggedKey, const QVariant& targetKey);

protected:
    bool ShowCard(TListController::CardMode mode) override;

private:
    void addUnder(int idUpper);
    void inform(const char* text);
    int currentInt(const char* field);

    FbConnection& m_conn;
    const TUserSession& m_session;
    PowerSwitch* m_power;
    ListPrint m_print;
    int m_newParent = 0; // ID_UPPER of the hall being added
};

// "Кабинет": a hall's name, number, controller, cleaning time and order.
class TFrmESprZal : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprZal(FbDataset& dataset, QWidget* parent = nullptr);
    QLineEdit* EName = nullptr;    // "Наименование"
    QLineEdit* ECode = nullptr;    // "Код", read only
    QComboBox* CmbEquip = nullptr; // "Оборудование": "" 0, then the controllers by name
    QSpinBox* ETimeService = nullptr; // "Длительность уборки"
    QSpinBox* EIdx = nullptr;         // "Порядок"

    // Fills the controllers before the fields are read.
    void FormShow() override;
};
