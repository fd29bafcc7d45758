#pragma once

#include "shell/TListForm.h"
#include "shell/ULogin.h"

#include <QList>
#include <functional>

class DecimalEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// "Справочник услуг": the tree of goods and services that sales carry. Every insert, change
// (a move by drag and drop too) and delete of an item writes its user action row, committed
// with the change. Changing the tree needs right 3.
class TFrmSprTov : public TListForm {
    Q_OBJECT
public:
    TFrmSprTov(FbConnection& conn, const TUserSession& session, QWidget* parent = nullptr);

    QAction* AAddChild = nullptr;   // "Доб. в ...": a new item under the current one
    QAction* ATovMonitor = nullptr; // "Монитор": the user actions on the current item
    QAction* AClose = nullptr;      // "Закрыть", Esc

    // The user action journal for one object (the main window's RegMonitorShow): codes,
    // caption, row id, header id.
    std::function<void(const QList<int>& codes, const QString& caption, int rowId, int headerId)>
        regMonitorShow;

    void SetUserLaw() override;
    // An item dropped onto another goes under it, never under itself or its own items; refused
    // without the right.
    void moveItem(const QVariant& draggedKey, const QVariant& targetKey);

protected:
    bool ShowCard(TListController::CardMode mode) override;

private:
    void addUnder(int idUpper);

    const TUserSession& m_session;
    int m_newParent = 0; // ID_UPPER of the item being added
};

// "Товар / услуга": an item's name, unit, price, comment, kind and whether it is hidden. A
// negative price is the list's save to refuse (CheckGoodsItem); the card then opens again.
class TFrmESprTov : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprTov(FbDataset& dataset, QWidget* parent = nullptr);
    QLineEdit* EName = nullptr;         // "Наименование"
    QLineEdit* EUnit = nullptr;         // "Единица"
    DecimalEdit* EZena = nullptr;       // "Цена продажи"
    QPlainTextEdit* EKomment = nullptr; // "Комментарий"
    QComboBox* CmbVid = nullptr;        // "Вид": "Товар" 0, "Услуга" 1
    QCheckBox* CbHide = nullptr;        // "Скрыт"
};
