/*
 * Joins the start-up's connection loop to the data module and to dialogs. TStartupLoopSteps
 * forwards opening, upgrading, logging in and closing to one TFrmData, and keeps no connection
 * state of its own. The version question and the settings dialog are the two steps it does not
 * forward inline. TMessageBoxPrompts covers the other direction, the questions and messages the
 * data module raises.
 */
#pragma once

#include "shell/ConnectionLoop.h"
#include "shell/UData.h"

class QWidget;

// The data module's questions and messages as message boxes.
class TMessageBoxPrompts : public TFrmDataPrompts {
public:
    explicit TMessageBoxPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void ShowWarning(const QString& caption, const QString& text) override;
    void ShowWarningDetails(const QString& caption, const QString& text,
                            const QString& details) override;
    bool AskYesNo(const QString& caption, const QString& text) override;
    void ShowError(const QString& text) override;
    bool AskRetryCancel(const QString& caption, const QString& text) override;

private:
    QWidget* m_parent;
};

// The connection loop of the start-up answered by the data module and the start-up dialogs.
class TStartupLoopSteps : public ConnectionLoopSteps {
public:
    explicit TStartupLoopSteps(TFrmData& data, QWidget* parent = nullptr)
        : m_data(data), m_parent(parent) {}

    int OpenDataBase() override { return m_data.OpenDataBase(); }
    // Read afresh on each call, so a version the module changes between steps is seen here.
    qint64 BaseVersion() const override { return m_data.base_ver; }
    bool TryUpdBDVerToProgVer() override { return m_data.TryUpdBDVerToProgVer(); }
    int AskOldVersionAction(bool baseOlder) override;
    void RollbackAndClose() override { m_data.CloseDataBase(false); }
    int ConnectUser(bool allowChangeBase) override { return m_data.ConnectUser(allowChangeBase); }
    bool ShowSetupUser() override;

private:
    // Held by reference, so the data module must outlive this object.
    TFrmData& m_data;
    QWidget* m_parent;
};
