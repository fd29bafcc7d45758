#pragma once

#include "base/Clock.h"
#include "shell/TListForm.h"

#include <QDate>

// The two shapes of the operations' lists beyond the plain list form.

// A reference book: "Добавить", "Удалить", "Изменить" (no keys of their own), "Помощь" (F1) and
// "Закрыть" (Esc); no copy and no refresh.
class ReferenceBookForm : public TListForm {
    Q_OBJECT
public:
    ReferenceBookForm(FbConnection& conn, TListController::Definition def,
                      std::vector<GridColumn> columns, QWidget* parent = nullptr);
};

// A journal of the rows dated within a period, its select taking :beg_per and :end_per.
// "Период" opens the period dialog with the window's period and on OK reads the rows of the
// chosen one; "Обновить" (F5) reads the rows of the same period anew. A reversed period lists
// nothing.
class PeriodListForm : public TListForm {
    Q_OBJECT
public:
    PeriodListForm(FbConnection& conn, TListController::Definition def,
                   std::vector<GridColumn> columns, const Clock* clock, QWidget* parent = nullptr);

    QAction* ASelectPer = nullptr; // "Период"

    QDate beg_per;
    QDate end_per;

    // Makes the dates the period; an open list reads its rows anew.
    void SetPeriod(const QDate& beg, const QDate& end);
    void ASelectPerExecute();

protected:
    QDate today() const { return Clock::now(m_clock).date(); }
    // Makes the dates the period the list reads next.
    void setPeriodParams(const QDate& beg, const QDate& end);

private:
    const Clock* m_clock;
};
