/*
 * Holds the rows of a select in memory, lets one row at a time be edited in a separate buffer, and
 * sends the collected changes to the database later. open() fills m_rows; insert() and edit() set
 * up m_buffer; post() writes the buffer into its row and marks the row's status; remove() sets
 * sent rows aside in m_deleted. applyUpdates() turns statuses and deleted rows into statements
 * under one savepoint, while cancelUpdates() undoes them in memory. Observer hooks run
 * synchronously inside these methods and can call back into the dataset, so state is often settled
 * before a notification goes out.
 */
#include "fb/FbDataset.h"

#include <algorithm>

// The observers live apart from the dataset, shared with the subscriptions only weakly: a
// subscription ending after its dataset finds nothing to unhook.
struct FbDataset::Observers {
    struct Entry {
        quint64 id = 0;
        Observer hooks;
        bool live = true;
    };
    // Entries stay where they are while a notification runs (an observer unhooked meanwhile is
    // only marked) and are swept once the last notification returns.
    std::vector<std::unique_ptr<Entry>> entries;
    // Raised before it is used, so the first id is 1 and 0 can mark a subscription that holds
    // nothing.
    quint64 lastId = 0;
    // A depth rather than a flag: a hook may change the dataset and start a second notification
    // inside the first, and entries may be erased only when the outermost one ends.
    int notifying = 0;

    void remove(quint64 id) {
        for (auto& e : entries)
            if (e->id == id)
                e->live = false;
        sweep();
    }
    void sweep() {
        if (notifying == 0)
            std::erase_if(entries, [](const std::unique_ptr<Entry>& e) { return !e->live; });
    }
};

FbDataset::Subscription::Subscription(Subscription&& other) noexcept
    : m_observers(std::move(other.m_observers)), m_id(std::exchange(other.m_id, 0)) {}

FbDataset::Subscription& FbDataset::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The subscription held so far is unhooked first; overwriting it would leave its hooks
        // registered with nobody able to remove them.
        reset();
        m_observers = std::move(other.m_observers);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

FbDataset::Subscription::~Subscription() {
    reset();
}

void FbDataset::Subscription::reset() {
    if (auto observers = m_observers.lock())
        observers->remove(m_id);
    m_observers.reset();
    m_id = 0;
}

FbDataset::FbDataset(FbConnection& conn) : FbDataset(conn, conn.defaultTransaction()) {}

FbDataset::FbDataset(FbConnection& conn, FbTransaction& trans)
    : m_conn(conn), m_trans(trans), m_observers(std::make_shared<Observers>()),
      m_registry(conn.m_datasets) {
    // The registry holds a plain pointer, which is why the destructor has to take it out again.
    conn.m_datasets->items.push_back(this);
}

FbDataset::~FbDataset() {
    // The connection may have gone first: then there is nothing to leave.
    if (auto registry = m_registry.lock())
        std::erase(registry->items, this);
}

FbDataset::Subscription FbDataset::addObserver(Observer observer) {
    auto entry = std::make_unique<Observers::Entry>();
    entry->id = ++m_observers->lastId;
    entry->hooks = std::move(observer);
    m_observers->entries.push_back(std::move(entry));
    return Subscription(m_observers, m_observers->lastId);
}

// Observers hooked while a notification runs hear from the next one on.
template <class Hook, class... Args>
void FbDataset::notify(Hook Observer::*hook, const Args&... args) {
    Observers& observers = *m_observers;
    // Counting down in a destructor keeps the depth right even when a hook throws; otherwise dead
    // entries would never be swept again.
    struct Running {
        Observers& observers;
        explicit Running(Observers& o) : observers(o) { ++observers.notifying; }
        ~Running() {
            --observers.notifying;
            observers.sweep();
        }
    } running(observers);
    // The count is fixed before the loop, and entries are reached by index because a hook that
    // adds an observer can make the vector reallocate. The entry itself stays put, being held by
    // pointer.
    const size_t count = observers.entries.size();
    for (size_t i = 0; i < count; ++i) {
        Observers::Entry& e = *observers.entries[i];
        if (e.live && e.hooks.*hook)
            (e.hooks.*hook)(args...);
    }
}

// Names match without regard to case, and a repeated name replaces the earlier value. The value
// takes effect at the next open().
void FbDataset::setParam(const QString& name, const FbValue& value) {
    for (auto& p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    m_params.emplace_back(name, value);
}

// Observers hear only before and after the change, not row by row, so the whole replacement
// belongs inside the callback.
void FbDataset::resetRows(const std::function<void()>& change) {
    notify(&Observer::aboutToReset);
    change();
    notify(&Observer::reset);
}

void FbDataset::open() {
    // The select stays prepared from one opening to the next (a list is opened again on every
    // refresh, and preparing costs more than a short list's rows).
    if (!m_select || m_select->sql() != m_selectSql)
        m_select = std::make_unique<FbQuery>(m_conn, m_trans, m_selectSql);
    FbQuery& q = *m_select;
    std::vector<Row> rows;
    // The rows are read before the old ones go: a list that cannot be read anew keeps what it
    // showed, marked as not current, rather than turning into an empty list.
    try {
        // The query is reused, so values bound at the last opening are cleared first. Parameters
        // the select does not name are skipped, which lets one set of parameters serve different
        // selects.
        q.clearParams();
        for (const auto& [name, value] : m_params)
            if (q.hasParam(name))
                q.setParam(name, value);
        q.exec();
        while (q.next())
            rows.push_back(Row{q.takeRow(), {}, Status::Unchanged});
    } catch (...) {
        // Whatever failed, the next opening prepares afresh.
        m_select.reset();
        if (isOpen())
            m_rowsCurrent = false;
        throw;
    }
    // Reached only after a complete read. Closing also drops the edit buffer, unsent changes and
    // deleted rows, so none of them survive a successful reopening, while a failed one leaves them
    // alone.
    close();
    m_rowsCurrent = true;
    resetRows([&] {
        m_fields = q.fieldNames();
        m_fieldInfos = q.fieldInfos();
        m_rows = std::move(rows);
        m_state = State::Browse;
        m_current = m_rows.empty() ? -1 : 0;
    });
    // Sent even when the index is the same as before, since the row behind it may be another one.
    notify(&Observer::currentChanged, m_current);
}

void FbDataset::close() {
    if (m_state == State::Inactive)
        return;
    resetRows([this] {
        m_rows.clear();
        m_deleted.clear();
        m_buffer.clear();
        m_current = m_editRow = -1;
        m_state = State::Inactive;
    });
}

void FbDataset::reopen(const QString& keyField) {
    // The key and row number are taken before open(), which moves the current row to the first.
    FbValue key = (!keyField.isEmpty() && m_current >= 0) ? field(keyField) : FbValue();
    int row = m_current;
    open();
    if (!key.isNull() && locate(keyField, key))
        return;
    // Without a key match the old position is used, held within the new list: if row 5 was current
    // and 3 rows came back, row 2 becomes current.
    if (row >= 0 && !m_rows.empty())
        setCurrentRow(std::min(row, rowCount() - 1));
}

bool FbDataset::setCurrentRow(int row) {
    // Leaving a row posts it, and this happens before the range check, so even a refused move ends
    // the edit. If beforePost throws, the current row does not change.
    if (m_state == State::Insert || m_state == State::Edit)
        post();
    if (row < 0 || row >= rowCount())
        return false;
    if (row != m_current) {
        m_current = row;
        notify(&Observer::currentChanged, m_current);
    }
    return true;
}

// Compares stored row values, not the edit buffer, and the first match wins. Moving to it goes
// through setCurrentRow(), so an open edit is posted.
bool FbDataset::locate(const QString& name, const FbValue& v) {
    int col = fieldIndex(name);
    if (col < 0)
        return false;
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows[size_t(r)].values[size_t(col)] == v)
            return setCurrentRow(r);
    return false;
}

// The name is trimmed and put in upper case but m_fields is not, so the lookup relies on field
// names being stored in upper case. An unknown name gives -1.
int FbDataset::fieldIndex(const QString& name) const {
    return int(m_fields.indexOf(name.trimmed().toUpper()));
}

FbFieldInfo FbDataset::fieldInfo(const QString& name) const {
    const int col = fieldIndex(name);
    return col >= 0 && size_t(col) < m_fieldInfos.size() ? m_fieldInfos[size_t(col)]
                                                         : FbFieldInfo{};
}

FbValue FbDataset::field(const QString& name) const {
    int col = fieldIndex(name);
    if (col < 0)
        throw FbError(QStringLiteral("Поле %1 не найдено").arg(name));
    // While a row is being edited its values come from the buffer, so hooks such as beforePost see
    // what was entered rather than what the row still holds.
    if (m_state == State::Insert || m_state == State::Edit)
        return m_buffer[size_t(col)];
    if (m_current < 0)
        return {};
    return m_rows[size_t(m_current)].values[size_t(col)];
}

FbValue FbDataset::value(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= int(m_fields.size()))
        return {};
    // Only the edited row is read from the buffer; a view thus shows input not yet posted. Indexes
    // out of range give a null value instead of an error.
    if (row == m_editRow && (m_state == State::Insert || m_state == State::Edit))
        return m_buffer[size_t(column)];
    return m_rows[size_t(row)].values[size_t(column)];
}

void FbDataset::setField(const QString& name, const FbValue& v) {
    if (m_state != State::Insert && m_state != State::Edit)
        throw FbError(QStringLiteral("Набор данных не в режиме редактирования"));
    int col = fieldIndex(name);
    if (col < 0)
        throw FbError(QStringLiteral("Поле %1 не найдено").arg(name));
    // Only the buffer changes here; the row keeps its values until post(), which is what lets
    // cancel() simply drop the buffer.
    m_buffer[size_t(col)] = v;
    notify(&Observer::rowChanged, m_editRow);
}

// The argument is only tested for null: null asks just that the dataset be open, anything else
// also asks for a current row.
void FbDataset::requireBrowseRow(const char* what) const {
    if (m_state == State::Inactive)
        throw FbError(QStringLiteral("Набор данных закрыт"));
    if (what && m_current < 0)
        throw FbError(QStringLiteral("Нет текущей записи"));
}

void FbDataset::insert() {
    requireBrowseRow(nullptr);
    if (m_state != State::Browse)
        post();
    // The new row goes right after the current one: with row 2 current it becomes row 3, and in an
    // empty list row 0.
    int at = m_current < 0 ? 0 : m_current + 1;
    std::vector<FbValue> blank(size_t(m_fields.size()));
    notify(&Observer::aboutToInsert, at);
    m_rows.insert(m_rows.begin() + at, Row{blank, blank, Status::Inserted});
    m_buffer = blank;
    m_editRow = m_current = at;
    m_state = State::Insert;
    notify(&Observer::rowInserted, at);
    notify(&Observer::currentChanged, at);
    // Called last, when the state is already Insert, so the hook can fill in defaults through
    // setField().
    if (onNewRecord)
        onNewRecord(*this);
}

void FbDataset::insertCopy() {
    requireBrowseRow("copy");
    // Copied before insert(), which makes the new blank row current. The copy then replaces the
    // whole buffer, including values onNewRecord has set.
    std::vector<FbValue> copy = m_rows[size_t(m_current)].values;
    insert();
    m_buffer = copy;
    notify(&Observer::rowChanged, m_editRow);
}

void FbDataset::edit() {
    requireBrowseRow("edit");
    if (m_state != State::Browse)
        return;
    m_buffer = m_rows[size_t(m_current)].values;
    m_editRow = m_current;
    m_state = State::Edit;
}

void FbDataset::post() {
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    if (beforePost)
        beforePost(*this); // may throw: the row stays in edit
    Row& row = m_rows[size_t(m_editRow)];
    // Has to come before the values are overwritten: the values as read are needed later for OLD_
    // parameters and for undoing.
    row.keepRead();
    row.values = m_buffer;
    // An inserted row stays Inserted however often it is edited, so it is still sent as one insert
    // with its latest values.
    if (row.status == Status::Unchanged)
        row.status = Status::Modified;
    // The edit is closed before observers hear of it, so one that moves the current row does not
    // post a second time.
    m_state = State::Browse;
    int r = m_editRow;
    m_editRow = -1;
    m_buffer.clear();
    notify(&Observer::rowChanged, r);
    if (afterPost)
        afterPost(*this);
}

QHash<QString, FbValue> FbDataset::rowValues() const {
    QHash<QString, FbValue> row;
    if (!isOpen())
        return row;
    for (const QString& f : m_fields)
        row.insert(f, field(f));
    return row;
}

// Puts saved values back into a new row or into the row found by key, and leaves it in edit
// without posting. Values whose field the dataset lacks are skipped.
bool FbDataset::enterAgain(bool inserting, const QString& keyField, const FbValue& key,
                           const QHash<QString, FbValue>& values) {
    if (inserting) {
        insert();
    } else {
        if (!locate(keyField, key))
            return false; // gone meanwhile: nothing left to change
        edit();
    }
    try {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (fieldIndex(it.key()) >= 0)
                setField(it.key(), it.value());
        // Done after the loop so that a key among the saved values is cleared too; a new row must
        // not carry the key of the old one.
        if (inserting)
            setField(keyField, FbValue());
    } catch (...) {
        // A failure part way drops the half-filled row before the error goes on.
        cancel();
        throw;
    }
    return true;
}

void FbDataset::cancel() {
    if (m_state == State::Insert) {
        int r = m_editRow;
        // The insert is over before anyone hears of the removal: a view that moves its current
        // row away from the row going (and so moves ours) must not post what is being dropped.
        m_state = State::Browse;
        m_editRow = -1;
        m_buffer.clear();
        notify(&Observer::aboutToRemove, r);
        m_rows.erase(m_rows.begin() + r);
        notify(&Observer::rowRemoved, r);
        // The row that moved into the gap becomes current, or the last one if the gap was at the
        // end: dropping row 4 of 0..4 leaves row 3 current.
        m_current = m_rows.empty() ? -1 : std::min(r, rowCount() - 1);
        notify(&Observer::currentChanged, m_current);
    } else if (m_state == State::Edit) {
        int r = m_editRow;
        m_state = State::Browse;
        m_editRow = -1;
        m_buffer.clear();
        notify(&Observer::rowChanged, r);
    }
}

void FbDataset::remove() {
    requireBrowseRow("delete");
    if (m_state == State::Insert) { // deleting a row never posted is cancelling it
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    // Cancelling the edit notifies observers, so the current row is checked again before it is
    // used.
    if (m_current < 0)
        return;
    int r = m_current;
    notify(&Observer::aboutToRemove, r);
    Row row = std::move(m_rows[size_t(r)]);
    row.keepRead();
    m_rows.erase(m_rows.begin() + r);
    if (row.status != Status::Inserted) // a row never sent needs no delete statement
        m_deleted.push_back(std::move(row));
    notify(&Observer::rowRemoved, r);
    m_current = m_rows.empty() ? -1 : std::min(r, rowCount() - 1);
    notify(&Observer::currentChanged, m_current);
    if (afterDelete)
        afterDelete(*this);
}

// Looks at row statuses only: an edit still in the buffer does not count until it is posted,
// whereas a new row counts from insert() on.
bool FbDataset::hasPendingUpdates() const {
    if (!m_deleted.empty())
        return true;
    for (const Row& r : m_rows)
        if (r.status != Status::Unchanged)
            return true;
    return false;
}

void FbDataset::bindRow(FbQuery& q, const std::vector<FbValue>& values,
                        const std::vector<FbValue>* old) {
    for (const QString& p : q.paramNames()) {
        // OLD_ID takes the value of field ID as it was read, so a statement can find a row whose
        // key was changed. If no such field exists, the full name is tried, which serves a field
        // really called OLD_ something.
        if (old && p.startsWith(QStringLiteral("OLD_"))) {
            int col = fieldIndex(p.mid(4));
            if (col >= 0) {
                q.setParam(p, (*old)[size_t(col)]);
                continue;
            }
        }
        int col = fieldIndex(p);
        if (col < 0)
            throw FbError(QStringLiteral("Параметр %1 не соответствует полю набора данных").arg(p));
        q.setParam(p, values[size_t(col)]);
    }
}

bool FbDataset::readRow(const std::vector<FbValue>& keyValues, std::vector<FbValue>& into) {
    if (m_refreshSql.isEmpty())
        return false;
    FbQuery q(m_conn, m_trans, m_refreshSql);
    bindRow(q, keyValues, nullptr);
    q.exec();
    if (!q.next())
        return false;
    // Filled as a copy so that a failure midway leaves the caller's row whole. Columns the refresh
    // select does not return keep their present values.
    std::vector<FbValue> fresh = into;
    for (int c = 0; c < q.fieldCount(); ++c) {
        int col = fieldIndex(q.fieldName(c));
        if (col >= 0)
            fresh[size_t(col)] = q.value(c);
    }
    q.close();
    into = std::move(fresh);
    return true;
}

void FbDataset::applyUpdates() {
    // Posting comes first because it may throw from beforePost, and then nothing has been sent
    // yet.
    if (m_state == State::Insert || m_state == State::Edit)
        post();
    if (!hasPendingUpdates())
        return;
    // Everything is sent first; rows are marked done only once all of it went through, and a
    // failure takes back what was sent, so a retry neither loses nor repeats a change.
    FbSavepoint savepoint(m_trans, QStringLiteral("FB_DATASET_APPLY"));
    // Row numbers with the values to store. The numbers stay right because m_rows is not changed
    // until the savepoint is released.
    std::vector<std::pair<int, std::vector<FbValue>>> written;
    // Deletes first, so a key freed by a delete can be taken by an insert of the batch.
    for (const Row& row : m_deleted) {
        if (m_deleteSql.isEmpty())
            throw FbError(QStringLiteral("Удаление в этом списке не предусмотрено"));
        FbQuery q(m_conn, m_trans, m_deleteSql);
        bindRow(q, row.readValues(), &row.readValues());
        q.exec(); // a row already gone elsewhere is as good as deleted
    }
    for (int r = 0; r < rowCount(); ++r) {
        const Row& row = m_rows[size_t(r)];
        if (row.status == Status::Unchanged)
            continue;
        const bool inserted = row.status == Status::Inserted;
        const QString& sql = inserted ? m_insertSql : m_modifySql;
        if (sql.isEmpty())
            throw FbError(inserted ? QStringLiteral("Добавление в этом списке не предусмотрено")
                                   : QStringLiteral("Изменение в этом списке не предусмотрено"));
        FbQuery q(m_conn, m_trans, sql);
        bindRow(q, row.values, &row.readValues());
        q.exec();
        // An update that touched no row means its condition no longer matches; throwing here
        // leaves the savepoint unreleased and the rows still pending.
        if (!inserted && q.rowsAffected() == 0)
            throw FbError(QString::fromUtf8(kRowChangedElsewhere));
        std::vector<FbValue> fresh = row.values;
        // Picks up what the database itself filled in, such as trigger values. The result is not
        // checked: without a refresh select, or with no row found, the values sent are kept.
        readRow(row.values, fresh);
        written.emplace_back(r, std::move(fresh));
    }
    savepoint.release();
    m_deleted.clear();
    for (auto& [r, values] : written) {
        Row& row = m_rows[size_t(r)];
        row.values = std::move(values);
        row.old.clear();
        row.status = Status::Unchanged;
        notify(&Observer::rowChanged, r);
    }
}

void FbDataset::cancelUpdates() {
    if (m_state == State::Insert || m_state == State::Edit)
        cancel();
    resetRows([&] {
        // Walking backwards keeps the numbers of rows not yet visited right when one is erased.
        for (int r = rowCount() - 1; r >= 0; --r) {
            Row& row = m_rows[size_t(r)];
            if (row.status == Status::Inserted) {
                m_rows.erase(m_rows.begin() + r);
            } else {
                row.values = row.readValues();
                row.old.clear();
                row.status = Status::Unchanged;
            }
        }
        // Deleted rows return at the end of the list in the order they were deleted, not at their
        // former places.
        for (Row& row : m_deleted) {
            row.values = row.readValues();
            row.old.clear();
            row.status = Status::Unchanged;
            m_rows.push_back(std::move(row));
        }
        m_deleted.clear();
        if (m_current >= rowCount())
            m_current = rowCount() - 1;
    });
}

bool FbDataset::refreshRow() {
    // Refused during an edit, since the buffer would then hold values older than the row.
    if (m_current < 0 || m_state != State::Browse)
        return false;
    Row& row = m_rows[size_t(m_current)];
    if (!readRow(row.values, row.values))
        return false;
    // What was read is the row as read, whatever was pending on it.
    row.old.clear();
    notify(&Observer::rowChanged, m_current);
    return true;
}

// An error in applyUpdates() or refreshRow() skips the commit. A refresh that finds no row does
// not stop it.
void FbDataset::applyAndCommit() {
    applyUpdates();
    refreshRow();
    m_trans.commitRetaining();
}
