#pragma once

#include "FbTestDb.h"
#include "shell/TListController.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A reference book's list without its window, over a scratch database built from the program's
// structure: the test fills in the card and every question is answered yes. What the list
// committed is read back through a second attachment, as another workstation would see it.
class ScriptedList {
public:
    explicit ScriptedList(TListController::Definition def);

    // The list of a user who holds every right (list().userHasRight says otherwise).
    TListController& list() { return *m_list; }
    FbTestDb& db() { return m_db; }
    // Fills in the card of the next add, change or copy (OK is pressed after it).
    std::function<void(FbDataset&)> card;
    // The errors the list showed.
    QStringList errors;

    // The columns of the row with the key, as another attachment reads them, joined with '|';
    // empty when there is no such row.
    QString stored(const QStringList& columns, int key) const;

private:
    FbTestDb m_db;
    std::unique_ptr<TListController> m_list;
};

// What another workstation reads: the first column of every row of the select, as text.
QStringList CommittedRows(const FbTestDb& db, const QString& sql,
                          const std::vector<std::pair<QString, FbValue>>& params = {});

// What another workstation reads of a whole table: every row with every column, its values
// joined with '|', the rows sorted and one a line. Equal before and after: nothing was stored.
QString CommittedTable(const FbTestDb& db, const QString& table);
