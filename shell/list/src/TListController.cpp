/*
 * Takes each change of a list row from the first check to the commit. add, change and copy put the
 * dataset into an editing state and hand it to runCard, which goes round between card, post and
 * commitOrUndo until the row is committed, the user cancels or the row cannot be entered again.
 * changeFields and remove have no card and reach commitOrUndo directly. Posting only caches a
 * change in the dataset; applyUpdates writes it, inside a savepoint shared with the afterApply
 * hook.
 */
#include "shell/TListController.h"

#include "fb/FbKeys.h"
#include "fb/FbNames.h"
#include "fb/FbTableSql.h"
#include "shell/StringDictionary.h"
#include "shell/ULog.h"

TListController::TListController(FbConnection& conn, Definition def, Ui ui)
    : m_conn(conn), m_def(std::move(def)), m_ui(std::move(ui)),
      m_ds(std::make_unique<FbDataset>(conn)) {
    // Table, field and generator names become part of SQL text and cannot be bound as parameters,
    // so they are checked up front; the optional ones only when given.
    fbRequireIdentifier(m_def.table);
    fbRequireIdentifier(m_def.keyField);
    if (!m_def.keyTable.isEmpty())
        fbRequireIdentifier(m_def.keyTable);
    if (!m_def.keyScopeField.isEmpty())
        fbRequireIdentifier(m_def.keyScopeField);
    if (!m_def.keyGenerator.isEmpty())
        fbRequireIdentifier(m_def.keyGenerator);
    m_ds->setSelectSql(m_def.selectSql);
    m_ds->setInsertSql(m_def.insertSql);
    m_ds->setModifySql(m_def.modifySql);
    m_ds->setDeleteSql(m_def.deleteSql);
    m_ds->setRefreshSql(m_def.refreshSql);
    // The hooks are looked up when the event happens, so the window may assign them after
    // construction.
    m_ds->onNewRecord = [this](FbDataset& d) {
        if (onNewRecord)
            onNewRecord(d);
    };
    m_ds->beforePost = [this](FbDataset& d) {
        if (beforePost)
            beforePost(d);
        // The key is drawn last, once the list's own check has let the row through, so a refused
        // post uses up none. A changed row keeps its key.
        if (d.state() == FbDataset::State::Insert)
            d.setField(m_def.keyField, newKey());
    };
}

void TListController::open() {
    m_ds->open();
}

void TListController::refresh() {
    m_ds->reopen(m_def.keyField);
}

bool TListController::mayChange(int right) {
    if (right < 0 || (userHasRight && userHasRight(right)))
        return true;
    if (m_ui.showError)
        m_ui.showError(m_def.noEditRightText.isEmpty()
                           ? QStringLiteral("У вас нет права изменять этот список")
                           : m_def.noEditRightText);
    return false;
}

bool TListController::hasCurrentRow() const {
    return m_ds->isOpen() && m_ds->currentRow() >= 0;
}

FbValue TListController::newKey() {
    if (!m_def.keyGenerator.isEmpty())
        return fbGetNextId(m_conn, m_def.keyGenerator);
    // The scope value is read from the row being posted, so that field must be filled before the
    // post. The generator, when there is one, ignores the scope.
    FbKeyFilter scope;
    if (!m_def.keyScopeField.isEmpty())
        scope = {m_def.keyScopeField, m_ds->field(m_def.keyScopeField)};
    return fbGetMaxIdNext(m_conn, m_def.keyTable.isEmpty() ? m_def.table : m_def.keyTable, scope,
                          m_def.keyField);
}

TListController::Row TListController::currentValues() const {
    return m_ds->rowValues();
}

bool TListController::commitOrUndo(Change change, const Row& deleted) {
    try {
        // The hook's writes and the change stand or fall together.
        FbSavepoint unit(m_ds->transaction(), QStringLiteral("LIST_APPLY"));
        m_ds->applyUpdates();
        // Reread before the hook runs, so that it gets the values as the database stored them.
        m_ds->refreshRow();
        if (afterApply)
            afterApply(change, change == Change::Delete ? deleted : currentValues());
        // Reached only when the write and the hook both succeeded. The commit retains the
        // transaction, so the list stays open.
        unit.release();
        m_ds->transaction().commitRetaining();
        return true;
    } catch (const FbError& e) {
        // The text is asked for before the updates are cancelled, while currentValues() still
        // holds the refused row.
        QString text;
        if (refusalText)
            text = refusalText(change, change == Change::Delete ? deleted : currentValues(), e);
        // The failed write left nothing in the transaction; show the rows as the database
        // has them now.
        try {
            m_ds->cancelUpdates();
            refresh();
        } catch (...) {
        }
        showRefusal(e, text);
        return false;
    }
}

void TListController::showRefusal(const FbError& e, const QString& text) {
    const QString shown = text.isEmpty() ? e.text() : text;
    if (e.isLockConflict())
        WriteLogKind(QLatin1Char('E'), m_def.table + QStringLiteral(": ") + shown);
    if (m_ui.showError)
        m_ui.showError(shown);
}

// A refused post leaves the row in its editing state, so the same card can be shown over it again.
// On Cancel the row is still being edited, and runCard is the one to drop it.
bool TListController::showCardAndPost(CardMode mode) {
    try {
        bool ok = m_ui.showCard && m_ui.showCard(mode);
        while (ok) {
            try {
                m_ds->post();
                return true;
            } catch (const FbError& e) {
                showRefusal(e);
                ok = m_ui.showCard(mode); // the card opens again with what was typed
            }
        }
        return false;
    } catch (...) {
        m_ds->cancel(); // never leave a half-edited row behind
        throw;
    }
}

bool TListController::enterAgain(CardMode mode, const Row& typed, const FbValue& changedKey) {
    return m_ds->enterAgain(mode != CardMode::Change, m_def.keyField, changedKey, typed);
}

// Each round is one card and one attempt to commit. Say a new row draws key 8 and another
// workstation commits 8 first: the apply fails, the typed values go back into a new row, and the
// next post draws 9.
bool TListController::runCard(CardMode mode, const FbValue& returnKey) {
    const FbValue changedKey = mode == CardMode::Change ? m_ds->field(m_def.keyField) : FbValue();
    for (;;) {
        if (!showCardAndPost(mode)) {
            m_ds->cancel();
            // Inserting moved off the row the user was on; this goes back to it. A change passes a
            // null key because it never left its row.
            if (!returnKey.isNull())
                m_ds->locate(m_def.keyField, returnKey);
            return false;
        }
        // Copied now, because a failed commitOrUndo cancels the updates and rereads the list,
        // losing what was typed.
        const Row typed = currentValues();
        if (commitOrUndo(mode == CardMode::Change ? Change::Modify : Change::Insert))
            break;
        if (!enterAgain(mode, typed, changedKey))
            return false;
    }
    if (afterCardPosted)
        afterCardPosted(*m_ds, mode);
    return true;
}

// Needs only an open dataset, not a current row, so the first row of an empty list can be added;
// there is then no key to return to.
bool TListController::add() {
    if (!m_ds->isOpen() || !mayEdit())
        return false;
    FbValue key = hasCurrentRow() ? m_ds->field(m_def.keyField) : FbValue();
    m_ds->insert();
    return runCard(CardMode::Add, key);
}

bool TListController::change() {
    if (!hasCurrentRow() || !mayEdit())
        return false;
    if (!refreshCurrent())
        return false;
    m_ds->edit();
    return runCard(CardMode::Change, FbValue());
}

bool TListController::changeFields(const Row& values, std::optional<int> right) {
    // The right is checked before the row is reread, so a refused user causes no query. Passing -1
    // gets through mayChange without a check.
    if (!hasCurrentRow() || !mayChange(right.value_or(m_def.editRight)) || !refreshCurrent())
        return false;
    m_ds->edit();
    try {
        for (auto it = values.begin(); it != values.end(); ++it)
            m_ds->setField(it.key(), it.value());
        m_ds->post();
    } catch (const FbError& e) {
        m_ds->cancel();
        showRefusal(e);
        return false;
    } catch (...) {
        m_ds->cancel();
        throw;
    }
    return commitOrUndo(Change::Modify);
}

bool TListController::refreshCurrent() {
    // A list without a refresh statement is edited from the values it has already loaded.
    if (m_def.refreshSql.isEmpty() || m_ds->refreshRow())
        return true;
    if (m_ui.showError)
        m_ui.showError(QString::fromUtf8(FbDataset::kRowChangedElsewhere));
    refresh();
    return false;
}

bool TListController::copy() {
    if (!hasCurrentRow() || !mayEdit())
        return false;
    FbValue key = m_ds->field(m_def.keyField);
    m_ds->insertCopy();
    try {
        // The copied key is cleared before the hook runs; the post then draws a new one, as for an
        // added row.
        m_ds->setField(m_def.keyField, FbValue());
        if (onCopyRecord)
            onCopyRecord(*m_ds);
    } catch (...) {
        m_ds->cancel();
        throw;
    }
    return runCard(CardMode::Copy, key);
}

bool TListController::remove() {
    // The right first: a user without it learns nothing of the list's own checks.
    if (!hasCurrentRow() || !mayEdit())
        return false;
    if (canDelete && !canDelete(*m_ds))
        return false;
    const QString question = deleteQuestion ? deleteQuestion(*m_ds) : Dict::DeleteQuestion;
    // Without a way to ask, nothing is deleted.
    if (!m_ui.ask || !m_ui.ask(question))
        return false;
    // Kept before the removal, since the current row is no longer this one afterwards, while the
    // hooks still need the deleted values.
    const Row deleted = currentValues();
    m_ds->remove();
    return commitOrUndo(Change::Delete, deleted);
}

// keyColumns must not be empty, because its last entry becomes the key field.
TListController::Definition TableListDefinition(const QString& table, const QStringList& keyColumns,
                                                const QStringList& columns,
                                                const QString& selectSql) {
    QStringList byNewKey;
    // Two key columns A and B give "A = :A and B = :B", which rereads a row by its present key
    // values.
    for (const QString& k : keyColumns)
        byNewKey << QStringLiteral("%1 = :%1").arg(k);
    TListController::Definition d;
    d.table = table;
    d.keyField = keyColumns.last();
    d.selectSql = selectSql;
    d.insertSql = fbInsertSql(table, columns);
    d.modifySql = fbModifySql(table, columns, keyColumns);
    d.deleteSql = fbDeleteSql(table, keyColumns);
    d.refreshSql = QStringLiteral("select * from %1 where %2")
                       .arg(table, byNewKey.join(QStringLiteral(" and ")));
    return d;
}
