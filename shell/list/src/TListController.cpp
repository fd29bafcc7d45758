#include "shell/TListController.h"

#include "fb/FbKeys.h"
#include "fb/FbNames.h"
#include "shell/StringDictionary.h"

TListController::TListController(FbConnection& conn, Definition def, Ui ui)
    : m_conn(conn), m_def(std::move(def)), m_ui(std::move(ui)),
      m_ds(std::make_unique<FbDataset>(conn)) {
    fbRequireIdentifier(m_def.table);
    fbRequireIdentifier(m_def.keyField);
    if (!m_def.keyScopeField.isEmpty())
        fbRequireIdentifier(m_def.keyScopeField);
    if (!m_def.keyGenerator.isEmpty())
        fbRequireIdentifier(m_def.keyGenerator);
    m_ds->setSelectSql(m_def.selectSql);
    m_ds->setInsertSql(m_def.insertSql);
    m_ds->setModifySql(m_def.modifySql);
    m_ds->setDeleteSql(m_def.deleteSql);
    m_ds->setRefreshSql(m_def.refreshSql);
    m_ds->onNewRecord = [this](FbDataset& d) {
        if (onNewRecord)
            onNewRecord(d);
    };
    m_ds->beforePost = [this](FbDataset& d) {
        if (beforePost)
            beforePost(d);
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

bool TListController::hasCurrentRow() const {
    return m_ds->isOpen() && m_ds->currentRow() >= 0;
}

FbValue TListController::newKey() {
    if (!m_def.keyGenerator.isEmpty())
        return fbGetNextId(m_conn, m_def.keyGenerator);
    FbKeyFilter scope;
    if (!m_def.keyScopeField.isEmpty())
        scope = {m_def.keyScopeField, m_ds->field(m_def.keyScopeField)};
    return fbGetMaxIdNext(m_conn, m_def.table, scope, m_def.keyField);
}

bool TListController::commitOrUndo() {
    try {
        m_ds->applyAndCommit();
        return true;
    } catch (const FbError& e) {
        // The failed write left nothing in the transaction; show the rows as the database
        // has them now.
        try {
            m_ds->cancelUpdates();
            refresh();
        } catch (...) {
        }
        if (m_ui.showError)
            m_ui.showError(e.text());
        return false;
    }
}

bool TListController::runCard(CardMode mode, const FbValue& returnKey) {
    bool ok = false;
    try {
        ok = m_ui.showCard && m_ui.showCard(mode);
        while (ok) {
            try {
                m_ds->post();
                break;
            } catch (const FbError& e) {
                if (m_ui.showError)
                    m_ui.showError(e.text());
                ok = m_ui.showCard(mode); // the card opens again with what was typed
            }
        }
    } catch (...) {
        m_ds->cancel(); // never leave a half-edited row behind
        throw;
    }
    if (!ok) {
        m_ds->cancel();
        if (!returnKey.isNull())
            m_ds->locate(m_def.keyField, returnKey);
        return false;
    }
    if (!commitOrUndo())
        return false;
    if (afterCardPosted)
        afterCardPosted(*m_ds, mode);
    return true;
}

bool TListController::add() {
    if (!m_ds->isOpen())
        return false;
    FbValue key = hasCurrentRow() ? m_ds->field(m_def.keyField) : FbValue();
    m_ds->insert();
    return runCard(CardMode::Add, key);
}

bool TListController::change() {
    if (!hasCurrentRow())
        return false;
    if (!m_def.refreshSql.isEmpty() && !m_ds->refreshRow()) {
        if (m_ui.showError)
            m_ui.showError(QString::fromUtf8(FbDataset::kRowChangedElsewhere));
        refresh();
        return false;
    }
    m_ds->edit();
    return runCard(CardMode::Change, FbValue());
}

bool TListController::copy() {
    if (!hasCurrentRow())
        return false;
    FbValue key = m_ds->field(m_def.keyField);
    m_ds->insertCopy();
    try {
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
    if (!hasCurrentRow())
        return false;
    if (canDelete && !canDelete(*m_ds))
        return false;
    const QString question = deleteQuestion ? deleteQuestion(*m_ds) : Dict::DeleteQuestion;
    if (!m_ui.ask || !m_ui.ask(question))
        return false;
    m_ds->remove();
    return commitOrUndo();
}
