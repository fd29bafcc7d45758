/*
 * Drives a list controller with callbacks in place of its window and reads back what it stored.
 * The constructor builds the database, wires the callbacks and opens the list; the test then works
 * through the controller. The three readers each open a second attachment, so changes still
 * uncommitted on the first stay invisible to them.
 */
#include "ScriptedList.h"

#include "fb/FbQuery.h"

ScriptedList::ScriptedList(TListController::Definition def) {
    m_db.loadStructure();
    TListController::Ui ui;
    // With no card set the dataset stays as it was opened, and returning true still counts as OK.
    ui.showCard = [this](TListController::CardMode) {
        if (card)
            card(m_list->dataset());
        return true;
    };
    ui.ask = [](const QString&) { return true; };
    ui.showError = [this](const QString& e) { errors << e; };
    m_list = std::make_unique<TListController>(m_db.conn(), std::move(def), std::move(ui));
    // The user holds every right unless the test takes them away.
    m_list->userHasRight = [](int) { return true; };
    m_list->open();
}

QString ScriptedList::stored(const QStringList& columns, int key) const {
    const TListController::Definition& def = m_list->definition();
    auto other = m_db.attachAgain();
    FbQuery q(*other, QStringLiteral("select %1 from %2 where %3 = :KEY")
                          .arg(columns.join(QStringLiteral(", ")), def.table, def.keyField));
    q.setParam(QStringLiteral("KEY"), key);
    q.exec();
    if (!q.next())
        return {};
    // The values keep the order of the columns asked for, so two empty columns read as a single
    // '|'.
    QStringList values;
    for (int i = 0; i < int(columns.size()); ++i)
        values << q.value(i).toString();
    return values.join(u'|');
}

QStringList CommittedRows(const FbTestDb& db, const QString& sql,
                          const std::vector<std::pair<QString, FbValue>>& params) {
    auto other = db.attachAgain();
    FbQuery q(*other, sql);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    q.exec();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

QString CommittedTable(const FbTestDb& db, const QString& table) {
    auto other = db.attachAgain();
    FbQuery q(*other, QStringLiteral("select * from %1").arg(table));
    q.exec();
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values << q.value(i).toString();
        rows << values.join(u'|');
    }
    // The select has no order by, so the rows are sorted to make two readings comparable.
    rows.sort();
    return rows.join(u'\n');
}
