#pragma once

#include "grid/GridView.h"
#include "shell/UMyForm.h"
#include "shell/UUserLog.h"

#include <QDate>
#include <QHash>
#include <QWidget>
#include <memory>

class FbConnection;
class FbDataset;
class QAction;
class QLabel;
class QToolBar;

// The period a new journal window starts with (the data module's, today).
struct TJurnPeriod {
    QDate beg;
    QDate end;
};

// "Журнал регистрации": the user actions of a period, read-only. Opened from the main window it
// is a tab with every action; opened for one object it shows modally only that object's rows,
// whatever period is chosen.
class TFrmJurnReg : public TMyForm<QWidget> {
    Q_OBJECT
public:
    TFrmJurnReg(FbConnection& conn, const TJurnPeriod& startPeriod, QWidget* parent = nullptr);
    ~TFrmJurnReg() override;

    // The query's three lines; the condition of one object is appended to the second.
    static const char* const kSpisokLines[3];
    static constexpr const char* kAllActions = "Все движения за период";

    QLabel* LInfo = nullptr;
    QAction* ARefresh = nullptr; // "Обновить"
    QAction* APeriod = nullptr;  // "Период"
    QAction* AClose = nullptr;   // "Закрыть", Esc
    GridView* grid() const { return m_grid; }
    QToolBar* toolBar() const { return m_toolBar; }
    FbDataset& QSpisok() { return *m_spisok; }

    // The period shown.
    QDate beg_per;
    QDate end_per;

    // Limits the journal to one object: the information label takes the filter's caption and
    // the query its condition, whose ids are bound as parameters. Before the window is shown.
    void SetFilter(const TRegMonitorFilter& filter);
    // Shows the window modally until it is closed; the caller frees it.
    void ShowModal();

    void FormShow() override;
    void FormClose() override;

    void ARefreshExecute();
    void APeriodExecute();

signals:
    void closed();

private:
    void openSpisok();
    void guarded(const std::function<void()>& f);
    QString kindText(const FbValue& vid) const;

    FbConnection& m_conn;
    TJurnPeriod m_startPeriod;
    std::unique_ptr<FbDataset> m_spisok;
    std::unique_ptr<DatasetModel> m_model;
    QToolBar* m_toolBar = nullptr;
    GridView* m_grid = nullptr;
    QHash<int, QString> m_kinds; // the "Событие" column's list
    bool m_modal = false;
};

// The journal for one object, modally: what the main window's RegMonitorJournal runs.
void ShowJurnRegModal(FbConnection& conn, const TJurnPeriod& startPeriod,
                      const TRegMonitorFilter& filter, QWidget* parent = nullptr);
