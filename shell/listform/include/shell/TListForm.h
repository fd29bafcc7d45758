#pragma once

#include "grid/GridView.h"
#include "grid/TreeGridView.h"
#include "shell/TListController.h"
#include "shell/UMyForm.h"
#include "shell/UTQUserLaw.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <memory>

// The window of a reference book or journal: a tool bar with the list's actions over a
// read-only grid, a tab of the main window. When the rows cannot be read anew (the server went
// away) the grid keeps them under a line saying they are not current. A subclass states its table,
// statements, columns and card, and enables its actions from the user's rights in SetUserLaw.
// A tree list (groups and items) shows its rows under the row their parent field names, in a
// tree in place of the grid.
class QComboBox;
class QListWidget;

class TListForm : public TMyForm<QWidget> {
    Q_OBJECT
public:
    TListForm(FbConnection& conn, TListController::Definition def, std::vector<GridColumn> columns,
              QWidget* parent = nullptr);
    // A tree list: each row under the row whose key its parentField holds.
    TListForm(FbConnection& conn, TListController::Definition def, const QString& parentField,
              std::vector<GridColumn> columns, QWidget* parent = nullptr);

    TListController& controller() { return *m_controller; }
    FbDataset& dataset() { return m_controller->dataset(); }
    GridView* grid() const { return m_grid; }     // null for a tree list
    TreeGridView* tree() const { return m_tree; } // null for a plain list
    DatasetTreeModel* treeModel() const { return m_treeModel.get(); }
    // The line above the grid saying that the rows shown are not current (hidden otherwise).
    QLabel* staleMark() const { return m_staleMark; }
    QToolBar* toolBar() const { return m_toolBar; }

    QAction* AAdd = nullptr;     // "Добавить", Insert
    QAction* ADel = nullptr;     // "Удалить", Delete
    QAction* AMod = nullptr;     // "Изменить", F3
    QAction* ACopy = nullptr;    // "Копия"
    QAction* ARefresh = nullptr; // "Обновить"
    QAction* ACancel = nullptr;  // "Закрыть", Esc
    QAction* AHelp = nullptr;    // "Помощь", F1

    void FormShow() override;
    void FormClose() override;

    static constexpr const char* kRowsNotCurrent =
        "Данные не актуальны: список не удалось прочитать заново из базы данных";

protected:
    // Takes an action the list does not have off the tool bar and out of reach.
    void dropAction(QAction* action);
    // Opens the list's modal card for the dataset's current row; true for OK.
    virtual bool ShowCard(TListController::CardMode mode) = 0;
    // Shows a database error near the user.
    void showError(const QString& text);
    // Runs an action's handler: errors are shown, the not-current mark follows.
    void guarded(const std::function<void()>& f);

private:
    // Shows the mark above the grid while the rows could not be read anew.
    void updateStaleMark();
    std::unique_ptr<TListController> m_controller;
    FbDataset::Subscription m_staleWatch;
    QLabel* m_staleMark = nullptr;
    QToolBar* m_toolBar = nullptr;
    GridView* m_grid = nullptr;
    std::unique_ptr<DatasetModel> m_model;
    TreeGridView* m_tree = nullptr;
    std::unique_ptr<DatasetTreeModel> m_treeModel;
};

// A card: a modal dialog with OK and Cancel whose fields are bound to a list's current row.
// The fields are read when the card is shown and written into the row on OK. An editor holds any
// value its column can: spin boxes left at Qt's ranges take the column's, every range and length
// widens to the stored value, line edits take the column's length and plain texts are cut to it.
// OK writes only what the user changed: an untouched, disabled or read-only editor writes
// nothing, so a value the editor cannot show (a combo value it does not list, bits a check list
// lacks) stays as stored. When a card is shown its fields are named after their labels for
// assistive technology (NameFormFields), combo boxes included.
class TCardForm : public TMyForm<QDialog> {
    Q_OBJECT
public:
    explicit TCardForm(FbDataset& dataset, QWidget* parent = nullptr);

    // Binds an editor to a field: QLineEdit, DecimalEdit (exact numbers: money fields use it),
    // QPlainTextEdit, QSpinBox, QDoubleSpinBox, QCheckBox (1/0), QComboBox (item data is the
    // integer key), QDateEdit, QDateTimeEdit, and a check list (QListWidget of checkable items,
    // see NewCheckList).
    void bind(QWidget* editor, const QString& field);
    // A combo whose items carry exact decimal numbers as their data, written as text ("0.5").
    void bindDecimal(QComboBox* combo, const QString& field);
    // The text a combo shows, with no item current, for a stored value none of its items has;
    // by default the value itself.
    void setUnlistedText(QComboBox* combo, std::function<QString(const FbValue&)> text);
    void FormShow() override;
    void FormClose() override;
    void accept() override;

protected:
    // A plain card keeps no stored layout.
    bool m_plain = false;
    // The card's own checks before OK closes it; false keeps it open.
    virtual bool validate() { return true; }
    // After the bound fields were written: write what is not a plain binding.
    virtual void writeExtra() {}
    void showEvent(QShowEvent* e) override;
    FbDataset& m_ds;

private:
    struct Binding {
        QWidget* editor = nullptr;
        QString field;
        bool decimal = false;
        std::function<QString(const FbValue&)> unlistedText;
        FbValue stored;      // the value the card was shown with
        FbValue shown;       // what the editor held right after that value was put in it
        int shownIndex = -1; // a combo's item then
        bool loaded = false;
    };
    Binding* bindingOf(QWidget* editor);
    void fitToColumn(Binding& b);
    void load(Binding& b);
    FbValue written(const Binding& b) const;
    // True while the editor holds what it was shown with.
    bool untouched(const Binding& b) const;
    std::vector<Binding> m_bindings;
};

// A check list: one checkable item per text. Its value is the set of ticked items as one
// integer, item i being bit i.
QListWidget* NewCheckList(const QStringList& items, QWidget* parent = nullptr);
int CheckListBits(const QListWidget& list);
void SetCheckListBits(QListWidget& list, int bits);

// A list's view of the user's rights (TListController::userHasRight), read at each edit, so
// that a change of the user's own rights counts at once. The rights outlive the list.
std::function<bool(int right)> UserRights(const TUserLaw& law);
