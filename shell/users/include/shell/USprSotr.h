#pragma once

#include "shell/TListForm.h"
#include "shell/ULogin.h"
#include "shell/UTQUserLaw.h"
#include "shell/UserList.h"

#include <QTreeWidget>

class QLineEdit;
class QSpinBox;
class QTabWidget;

class TFrmESprSotr;

// "Справочник сотрудников": the users of the program and their rights. No two users share a
// name, the last holder of right 1 keeps it and stays, and the logged-in user is not deleted:
// said before the card closes or the question is asked, and checked again by the save
// (CheckUsersChange) in the transaction of the write.
class TFrmSprSotr : public TListForm {
    Q_OBJECT
public:
    // session: the logged-in user, whose own rights are reloaded when his card changes them;
    // onOwnRightsChanged lets the main window re-apply its actions.
    TFrmSprSotr(FbConnection& conn, TUserSession& session, QWidget* parent = nullptr);
    std::function<void()> onOwnRightsChanged;
    // Shows why an action is refused; tests replace it.
    std::function<void(const QString&)> message;

    static constexpr const char* kLastEditorDelete = UserListTexts::kLastEditorDelete;
    static constexpr const char* kOwnDelete = UserListTexts::kOwnDelete;

    void FormShow() override;
    void SetUserLaw() override;

protected:
    bool ShowCard(TListController::CardMode mode) override;
    // Shows the card modally; tests fill it in instead.
    virtual int execCard(TFrmESprSotr& card);

private:
    TUserSession& m_session;
    FbConnection& m_conn;
};

// "Пользователь": the user's card with his rights tree.
class TFrmESprSotr : public TCardForm {
    Q_OBJECT
public:
    TFrmESprSotr(FbDataset& dataset, QWidget* parent = nullptr);

    TUserLaw LawArray = AllRights(true);
    std::vector<TTQUserLawItem> LawArrNew;
    // Shows why OK is refused; tests replace it.
    std::function<void(const QString&)> message;

    static constexpr const char* kEmptyName = "Введите наименование пользователя";
    static constexpr const char* kLastEditorRight = UserListTexts::kLastEditorRight;

    void FormShow() override;
    // "Полные" and "Убрать все".
    void BitBtn3Click();
    void BitBtn4Click();
    // The rights as the tree shows them (a mixed group counts as its rights say).
    TUserLaw lawFromTree() const;
    QTreeWidget* tree() const { return VSTLaws; }
    QLineEdit* passwordEdit() const { return m_pass; }

protected:
    bool validate() override;
    void writeExtra() override;

private:
    void buildTree();
    void fitTreeToRights();
    void setAll(bool checked);
    QTabWidget* m_pages = nullptr;
    QTreeWidget* VSTLaws = nullptr;
    QLineEdit* m_pass = nullptr;
    QLineEdit* m_name = nullptr;
    bool m_toggling = false;
};
