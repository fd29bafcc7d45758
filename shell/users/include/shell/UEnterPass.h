#pragma once

#include "shell/ULogin.h"
#include "shell/UMyForm.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Авторизация": the login dialog. OK closes it only with a matching password;
// "Сменить базу данных" closes it with its own result.
class TFrmEnterPass : public TMyForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int ChangeDatabaseResult = 2;

    TFrmEnterPass(TEnterPassModel& model, QWidget* parent = nullptr);

    bool VisibleChangeDB = true;
    int chosenUserId() const;

    QComboBox* CmbUser = nullptr;
    QLineEdit* EPass = nullptr;
    QLabel* LPasswordError = nullptr;
    QPushButton* btnChangeDatabase = nullptr;

    void FormShow() override;
    void accept() override;
    void changePassword();

    // Shows the dialog as ConnectUser needs it.
    static std::pair<TLoginEnvironment::DialogResult, int> Run(TEnterPassModel& model,
                                                               bool showChangeDb);

private:
    void fitToContents();
    TEnterPassModel& m_model;
};

// "Смена пароля" of the user it names.
class TFrmReplacePass : public TMyForm<QDialog> {
    Q_OBJECT
public:
    TFrmReplacePass(TEnterPassModel& model, int idSotr, const QString& name,
                    QWidget* parent = nullptr);
    QLineEdit* EPass_Old = nullptr;
    QLineEdit* EPass_New1 = nullptr;
    QLineEdit* EPass_New2 = nullptr;
    void accept() override;
    // Shows a message, and a database error; tests replace them.
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> error;

private:
    TEnterPassModel& m_model;
    int m_id;
};
