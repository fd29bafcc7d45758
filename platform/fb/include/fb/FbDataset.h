#pragma once

#include "fb/FbQuery.h"

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

// A list's rows with cached updates, as the list windows use them: the rows of a select are
// fetched fully (so no cursor has to live across commits), the current row is edited in a
// buffer, posted changes wait in the dataset, and applyUpdates() sends them through the insert,
// modify (by old key) and delete (by old key) statements, re-reading each written row through
// the refresh statement so that values the database computes show up.
//
// Statements name new values as ":FIELD" and old values as ":OLD_FIELD".
class FbDataset {
    struct Observers; // the observers hooked to the dataset, shared with their subscriptions

public:
    enum class State { Inactive, Browse, Insert, Edit };

    // Notified around changes of the rows, for views over the dataset: the "about" hooks run
    // before the rows change, the others after. Any hook may be left empty.
    struct Observer {
        std::function<void()> aboutToReset;
        std::function<void()> reset;
        std::function<void(int row)> rowChanged;
        std::function<void(int row)> aboutToInsert;
        std::function<void(int row)> rowInserted;
        std::function<void(int row)> aboutToRemove;
        std::function<void(int row)> rowRemoved;
        std::function<void(int row)> currentChanged;
    };

    // Keeps one observer hooked to a dataset; destroying it (or reset()) unhooks the observer.
    // Safe in either order: a dataset that goes first ends its subscriptions, which are then
    // inactive and unhook nothing. Move-only.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

        // Unhooks now: the observer hears nothing more, not even the rest of a notification
        // that is under way.
        void reset();
        // True while the observer is hooked to a dataset that still exists.
        bool isActive() const { return !m_observers.expired(); }

    private:
        friend class FbDataset;
        Subscription(std::weak_ptr<Observers> observers, quint64 id)
            : m_observers(std::move(observers)), m_id(id) {}

        std::weak_ptr<Observers> m_observers;
        quint64 m_id = 0;
    };

    // The dataset registers with its connection for as long as it lives (see
    // FbConnection::rereadDatasets).
    explicit FbDataset(FbConnection& conn);
    FbDataset(FbConnection& conn, FbTransaction& trans);
    ~FbDataset();
    FbDataset(const FbDataset&) = delete;
    FbDataset& operator=(const FbDataset&) = delete;

    void setSelectSql(const QString& sql) { m_selectSql = sql; }
    void setInsertSql(const QString& sql) { m_insertSql = sql; }
    void setModifySql(const QString& sql) { m_modifySql = sql; }
    void setDeleteSql(const QString& sql) { m_deleteSql = sql; }
    void setRefreshSql(const QString& sql) { m_refreshSql = sql; }
    const QString& selectSql() const { return m_selectSql; }
    // Parameters of the select (a master key, a period).
    void setParam(const QString& name, const FbValue& value);

    // Reads the rows anew. When the select fails (the server went away, say) the rows read
    // before stay as they are, marked as not current, and the error is thrown.
    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    // Closes and reopens; the current row stays on the same key when keyField is given.
    void reopen(const QString& keyField = {});
    // False while the rows shown are those of an earlier read because reading them anew failed.
    bool rowsCurrent() const { return m_rowsCurrent; }

    State state() const { return m_state; }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int currentRow() const { return m_current; }
    bool setCurrentRow(int row);
    bool locate(const QString& field, const FbValue& value);
    const QStringList& fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const;
    // What a column can hold, as the select describes it (Other for an unknown field).
    FbFieldInfo fieldInfo(const QString& name) const;

    // The current row's value (the edit buffer while inserting or editing).
    FbValue field(const QString& name) const;
    FbValue value(int row, int column) const;
    // Only while inserting or editing.
    void setField(const QString& name, const FbValue& value);
    // The current row's values by field name (the edit buffer while inserting or editing).
    QHash<QString, FbValue> rowValues() const;

    // Inserts an empty row after the current one (or a copy of the current row's values).
    void insert();
    void insertCopy();
    void edit();
    void post();
    void cancel();
    // Deletes the current row (a cached delete; applyUpdates sends it).
    void remove();
    // A row whose change failed and was taken back, entered again as it was typed: a new row
    // inserted (keyField emptied, to be drawn anew) or the row whose keyField holds key edited,
    // with the values given set (those of fields the dataset has). False when that row is no
    // longer listed.
    bool enterAgain(bool inserting, const QString& keyField, const FbValue& key,
                    const QHash<QString, FbValue>& values);

    bool hasPendingUpdates() const;
    // Sends the cached changes as one unit (under a savepoint of the transaction): on an error
    // nothing of them stays in the transaction, they stay pending here, and the error is thrown.
    // Changing a row that another workstation has deleted or re-keyed meanwhile is an error.
    void applyUpdates();
    // Throws away the cached changes and restores the rows as they were read.
    void cancelUpdates();
    // Applies, refreshes the current row and commits keeping the transaction open:
    // what every list does after a post and after a delete.
    void applyAndCommit();
    // Re-reads the current row through the refresh statement; false when the row is no longer
    // in the database (or there is no refresh statement).
    bool refreshRow();

    static constexpr const char* kRowChangedElsewhere =
        "Запись изменена или удалена другим пользователем";

    // Hooks of the list pattern.
    std::function<void(FbDataset&)> onNewRecord; // defaults of a new row
    std::function<void(FbDataset&)> beforePost;  // a new key, checks (throw to refuse)
    std::function<void(FbDataset&)> afterPost;
    std::function<void(FbDataset&)> afterDelete;

    // Hooks an observer to the dataset for as long as the subscription lives. Several views may
    // watch one dataset; each change is told to them in the order they were hooked.
    [[nodiscard]] Subscription addObserver(Observer observer);

    FbConnection& connection() const { return m_conn; }
    FbTransaction& transaction() const { return m_trans; }

private:
    enum class Status { Unchanged, Inserted, Modified };
    struct Row {
        std::vector<FbValue> values;
        // The values as read, kept once the row is changed or deleted; while it is unchanged
        // they are its values and no copy is kept (a long list is read on every refresh).
        std::vector<FbValue> old;
        Status status = Status::Unchanged;

        const std::vector<FbValue>& readValues() const { return old.empty() ? values : old; }
        // Keeps the values as read before the row changes.
        void keepRead() {
            if (old.empty())
                old = values;
        }
    };
    void requireBrowseRow(const char* what) const;
    void resetRows(const std::function<void()>& change);
    void bindRow(FbQuery& q, const std::vector<FbValue>& values, const std::vector<FbValue>* old);
    bool readRow(const std::vector<FbValue>& keyValues, std::vector<FbValue>& into);
    template <class Hook, class... Args> void notify(Hook Observer::*hook, const Args&... args);

    FbConnection& m_conn;
    FbTransaction& m_trans;
    QString m_selectSql, m_insertSql, m_modifySql, m_deleteSql, m_refreshSql;
    std::unique_ptr<FbQuery> m_select; // the select, kept prepared between openings
    std::vector<std::pair<QString, FbValue>> m_params;
    QStringList m_fields;
    std::vector<FbFieldInfo> m_fieldInfos;
    std::vector<Row> m_rows;
    std::vector<Row> m_deleted; // cached deletes, by their old values
    std::vector<FbValue> m_buffer;
    int m_current = -1;
    int m_editRow = -1;
    State m_state = State::Inactive;
    bool m_rowsCurrent = true;
    std::shared_ptr<Observers> m_observers;
    std::weak_ptr<FbConnection::Datasets> m_registry;
};
