#pragma once

#include "shell/TListForm.h"
#include "shell/UUserLog.h"

#include <QDate>
#include <QHash>

class QLabel;

// The period a new journal window starts with (the data module's, today).
struct TJurnPeriod {
    QDate beg;
    QDate end;
};

// "Журнал регистрации": the user actions of a period, read-only. Opened from the main window it
// is a tab with every action; opened for one object it shows modally only that object's rows,
// whatever period is chosen.
class TFrmJurnReg : public TListForm {
    Q_OBJECT
public:
    TFrmJurnReg(FbConnection& conn, const TJurnPeriod& startPeriod, QWidget* parent = nullptr);

    // The query's three lines; the condition of one object is appended to the second.
    static const char* const kSpisokLines[3];
    static constexpr const char* kAllActions = "Все движения за период";

    QLabel* LInfo = nullptr;
    QAction* APeriod = nullptr; // "Период"
    // "Обновить" is ARefresh: the same row stays current. "Закрыть" (Esc) is ACancel.
    FbDataset& QSpisok() { return dataset(); }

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
    void APeriodExecute();

signals:
    void closed();

protected:
    // The journal has no card.
    bool ShowCard(TListController::CardMode) override { return false; }

private:
    static std::vector<GridColumn> columns(const TFrmJurnReg* journal);
    QString kindText(const FbValue& vid) const;
    void setPeriodParams();

    TJurnPeriod m_startPeriod;
    QHash<int, QString> m_kinds; // the "Событие" column's list
};

// The journal for one object, modally: what the main window's RegMonitorJournal runs.
void ShowJurnRegModal(FbConnection& conn, const TJurnPeriod& startPeriod,
                      const TRegMonitorFilter& filter, QWidget* parent = nullptr);
