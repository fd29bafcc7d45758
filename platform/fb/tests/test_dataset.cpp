/*
 * Exercises the editable dataset on a small table whose trigger computes a column. An edit goes
 * through stages: insert or edit opens a row, post keeps it as a pending change, applying sends it
 * to the database, and a commit makes it visible to others. The fixture's hooks join the last
 * stages to each post and delete; tests that need to look at pending changes clear the hook first.
 * The later tests cover observers, failed rereads and the limits reported for columns.
 */
#include "FbTestDb.h"
#include "fb/FbDataset.h"

#include <gtest/gtest.h>

namespace {

class DatasetTest : public ::testing::Test {
protected:
    // Each test gets a new database with rows 1 and 2, opened with the first row current. UP_NAME
    // is filled by the trigger alone, so a right value in the dataset shows that the row was read
    // back after saving.
    void SetUp() override {
        db.runScript(QStringLiteral(R"(
            create table H (ID integer not null primary key, NAME varchar(50), UP_NAME varchar(50));
            set term ^ ;
            create trigger H_BI for H before insert or update as
            begin
              new.UP_NAME = upper(new.NAME);
            end^
            set term ; ^
            insert into H (ID, NAME) values (1, 'one');
            insert into H (ID, NAME) values (2, 'two');
        )"));
        ds = std::make_unique<FbDataset>(db.conn());
        ds->setSelectSql(QStringLiteral("select ID, NAME, UP_NAME from H order by ID"));
        ds->setInsertSql(QStringLiteral("insert into H (ID, NAME) values (:ID, :NAME)"));
        // OLD_ID takes the key as it was before the edit and ID the new one. That is how an edit
        // may change the key and still find its row.
        ds->setModifySql(QStringLiteral("update H set ID = :ID, NAME = :NAME where ID = :OLD_ID"));
        ds->setDeleteSql(QStringLiteral("delete from H where ID = :OLD_ID"));
        ds->setRefreshSql(QStringLiteral("select ID, NAME, UP_NAME from H where ID = :ID"));
        // With this hook post() saves and commits at once. Setting it to null leaves the change
        // pending after post().
        ds->afterPost = [](FbDataset& d) { d.applyAndCommit(); };
        ds->afterDelete = [](FbDataset& d) { d.applyAndCommit(); };
        ds->open();
    }
    // Counts on the dataset's own connection, so it also sees what is applied but not yet
    // committed. The condition is joined into the statement as given.
    int countInDb(const QString& where) {
        return FbQuery(db.conn(), QStringLiteral("select count(*) from H where ") + where)
            .scalar()
            .toInt();
    }
    // Declared before ds and so destroyed after it: the dataset refers to this database's
    // connection.
    FbTestDb db;
    std::unique_ptr<FbDataset> ds;
};

} // namespace

TEST_F(DatasetTest, InsertPostAppliesRefreshesAndCommits) {
    ASSERT_EQ(ds->rowCount(), 2);
    ds->setCurrentRow(1);
    ds->insert();
    // A new row goes in right after the current one: from row 1 it lands at index 2.
    EXPECT_EQ(ds->currentRow(), 2);
    ds->setField("ID", 3);
    ds->setField("NAME", QStringLiteral("три"));
    ds->post();
    EXPECT_EQ(ds->field("UP_NAME").toString(), QStringLiteral("ТРИ")); // computed by the trigger
    EXPECT_FALSE(ds->hasPendingUpdates());
    // Only a second attachment can show that the row was committed and not merely applied.
    auto other = db.attachAgain();
    EXPECT_EQ(
        FbQuery(*other, QStringLiteral("select NAME from H where ID = 3")).scalar().toString(),
        QStringLiteral("три"));
}

// Changes key 2 to 20: the update looks for OLD_ID = 2 and writes ID = 20. If it looked for the
// new key, it would match no row.
TEST_F(DatasetTest, EditChangesTheKeyThroughTheOldKey) {
    ds->locate("ID", 2);
    ds->edit();
    ds->setField("ID", 20);
    ds->setField("NAME", QStringLiteral("twenty"));
    ds->post();
    EXPECT_EQ(countInDb(QStringLiteral("ID = 2")), 0);
    EXPECT_EQ(countInDb(QStringLiteral("ID = 20 and UP_NAME = 'TWENTY'")), 1);
}

// Cancel has two effects: an edited row gets its old values back, while a row just inserted
// disappears from the list.
TEST_F(DatasetTest, CancelRestoresAndDeleteRemoves) {
    ds->edit();
    ds->setField("NAME", QStringLiteral("changed"));
    ds->cancel();
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("one"));
    ds->insert();
    ds->cancel();
    EXPECT_EQ(ds->rowCount(), 2);
    ds->locate("ID", 1);
    ds->remove();
    EXPECT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(countInDb(QStringLiteral("ID = 1")), 0);
}

TEST_F(DatasetTest, CopyTakesTheCurrentValues) {
    ds->locate("ID", 2);
    // Without the hook, post() stops at a pending change, which the checks below rely on.
    ds->afterPost = nullptr;
    ds->insertCopy();
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("two"));
    // The copy takes the key as well, so it needs a new one before it can be saved.
    ds->setField("ID", 5);
    ds->post();
    EXPECT_TRUE(ds->hasPendingUpdates());
    ds->applyAndCommit();
    EXPECT_EQ(countInDb(QStringLiteral("ID = 5 and NAME = 'two'")), 1);
}

// A row that the server refuses stays pending, so the user's input is not lost. cancelUpdates() is
// then what drops it, bringing the count back to 2.
TEST_F(DatasetTest, FailedApplyKeepsChangesPendingAndCanBeUndone) {
    ds->afterPost = nullptr;
    ds->insert();
    ds->setField("ID", 1); // duplicate key
    ds->setField("NAME", QStringLiteral("dup"));
    ds->post();
    EXPECT_THROW(ds->applyUpdates(), FbError);
    EXPECT_TRUE(ds->hasPendingUpdates());
    // Rolls back the database side only; the pending change in the dataset is dropped separately
    // by the next call.
    db.conn().defaultTransaction().rollback();
    ds->cancelUpdates();
    EXPECT_FALSE(ds->hasPendingUpdates());
    EXPECT_EQ(ds->rowCount(), 2);
}

TEST_F(DatasetTest, BeforePostCanRefuseAndReopenKeepsThePlace) {
    ds->beforePost = [](FbDataset& d) {
        if (d.field("NAME").toString().isEmpty())
            throw FbError(QStringLiteral("Имя не задано"));
    };
    ds->insert();
    ds->setField("ID", 9);
    EXPECT_THROW(ds->post(), FbError);
    // An exception from beforePost leaves the row open for input, so the user can correct it and
    // post again.
    EXPECT_EQ(ds->state(), FbDataset::State::Insert);
    ds->cancel();
    ds->locate("ID", 2);
    // Finds the place by the value of ID, not by row number: row 2 is current again after the rows
    // are read anew.
    ds->reopen("ID");
    EXPECT_EQ(ds->field("ID").toInt(), 2);
}

TEST_F(DatasetTest, ChangingARowDeletedElsewhereIsAnErrorAndNothingIsLost) {
    auto other = db.attachAgain();
    FbQuery(*other, QStringLiteral("delete from H where ID = 2")).exec();
    other->defaultTransaction().commit();
    ds->afterPost = nullptr;
    ds->locate("ID", 2);
    EXPECT_FALSE(ds->refreshRow());
    ds->edit();
    ds->setField("NAME", QStringLiteral("lost?"));
    ds->post();
    try {
        // SQL does not treat an update that matches no row as an error, so the dataset has to
        // notice it and throw; otherwise the edit would be taken for saved.
        ds->applyUpdates();
        FAIL() << "the change of a vanished row must not pass for saved";
    } catch (const FbError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8(FbDataset::kRowChangedElsewhere));
    }
    EXPECT_TRUE(ds->hasPendingUpdates());
}

TEST_F(DatasetTest, AFailedBatchLeavesNothingOfItInTheTransaction) {
    ds->afterPost = nullptr;
    ds->insert();
    ds->setField("ID", 7);
    ds->setField("NAME", QStringLiteral("seven"));
    ds->post();
    ds->insert();
    ds->setField("ID", 1); // duplicate key: the batch fails after row 7 was sent
    ds->post();
    EXPECT_THROW(ds->applyUpdates(), FbError);
    // Asked in the same transaction, so 0 means row 7 was undone right there and not just left
    // uncommitted. It stays pending in the dataset, ready to be sent again.
    EXPECT_EQ(countInDb(QStringLiteral("ID = 7")), 0); // taken back within the transaction
    EXPECT_TRUE(ds->hasPendingUpdates());
    ds->locate("ID", 1);
    ds->setCurrentRow(ds->currentRow()); // the duplicate is the newer row: fix its key
    // Two rows now have ID 1, so the key cannot tell them apart. The duplicate was posted without
    // a NAME, and the null finds it.
    for (int r = 0; r < ds->rowCount(); ++r)
        if (ds->value(r, ds->fieldIndex("NAME")).isNull()) {
            ds->setCurrentRow(r);
            ds->edit();
            ds->setField("ID", 8);
            ds->post();
        }
    // The second attempt sends both rows, 7 and the corrected 8, since the failed batch left both
    // pending.
    ds->applyAndCommit();
    EXPECT_EQ(countInDb(QStringLiteral("ID in (7, 8)")), 2);
}

TEST_F(DatasetTest, CancellingANewRowNeverPostsItWhateverTheViewsDo) {
    // A view moves its current row off a row that goes, as a grid does, and so moves ours while
    // the row is being dropped.
    FbDataset::Observer view;
    view.aboutToRemove = [this](int r) { ds->setCurrentRow(r > 0 ? r - 1 : r + 1); };
    FbDataset::Subscription hooked = ds->addObserver(view);
    int posted = 0;
    // Counts posts. Moving off the row during its removal must not post it, and any attempt would
    // show up here.
    ds->beforePost = [&posted](FbDataset&) { ++posted; };
    ds->locate("ID", 2);
    ds->insert();
    ds->setField("ID", 3);
    ds->setField("NAME", QStringLiteral("dropped"));
    ds->cancel();
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(ds->hasPendingUpdates());
    EXPECT_EQ(ds->state(), FbDataset::State::Browse);
    EXPECT_EQ(ds->rowCount(), 2);
    // The new row stood at index 2 and the view moved to index 1, which holds ID 2.
    EXPECT_EQ(ds->field("ID").toInt(), 2);
    EXPECT_EQ(countInDb(QStringLiteral("1 = 1")), 2);
}

TEST_F(DatasetTest, DeletingAnUnpostedRowOnlyCancelsIt) {
    ds->locate("ID", 1);
    ds->insert();
    // The row never reached the database, so removing it must not run a delete there: both stored
    // rows remain.
    ds->remove();
    EXPECT_EQ(ds->rowCount(), 2);
    EXPECT_EQ(countInDb(QStringLiteral("1 = 1")), 2);
}

namespace {

// What was heard since the last call, in order.
std::string takeLog(QStringList& log) {
    return std::exchange(log, {}).join(QStringLiteral(", ")).toStdString();
}

// An observer that writes what it hears as "<name> <hook> <row>".
FbDataset::Observer logTo(QStringList& log, const QString& name) {
    auto row = [&log, name](const char* hook) {
        return [&log, name, hook](int r) {
            log << QStringLiteral("%1 %2 %3").arg(name).arg(hook).arg(r);
        };
    };
    auto whole = [&log, name](const char* hook) {
        return [&log, name, hook] { log << QStringLiteral("%1 %2").arg(name, hook); };
    };
    return {.aboutToReset = whole("aboutToReset"),
            .reset = whole("reset"),
            .rowChanged = row("changed"),
            .aboutToInsert = row("aboutToInsert"),
            .rowInserted = row("inserted"),
            .aboutToRemove = row("aboutToRemove"),
            .rowRemoved = row("removed"),
            .currentChanged = row("current")};
}

} // namespace

TEST_F(DatasetTest, EveryObserverHearsEveryChangeUntilItsSubscriptionEnds) {
    QStringList log;
    auto heard = [&log] { return takeLog(log); };
    FbDataset::Subscription a = ds->addObserver(logTo(log, "a"));
    FbDataset::Subscription b = ds->addObserver(logTo(log, "b"));
    ds->afterPost = nullptr;
    ds->insert();
    // Each event goes to all observers in order of subscription before the next event follows: a,
    // then b, for every step.
    EXPECT_EQ(heard(), "a aboutToInsert 1, b aboutToInsert 1, a inserted 1, b inserted 1, "
                       "a current 1, b current 1");
    b.reset();
    EXPECT_FALSE(b.isActive());
    ds->setField("NAME", QStringLiteral("x"));
    EXPECT_EQ(heard(), "a changed 1");
    {
        // After the move the new handle owns the hook, so leaving this block ends the subscription
        // and the reopen below is not heard.
        FbDataset::Subscription moved = std::move(a); // the hook goes with the handle
        EXPECT_FALSE(a.isActive());
        EXPECT_TRUE(moved.isActive());
        ds->cancel();
        EXPECT_EQ(heard(), "a aboutToRemove 1, a removed 1, a current 1");
    }
    ds->reopen();
    EXPECT_EQ(heard(), "");
}

TEST_F(DatasetTest, ObserversMayUnhookDuringANotificationAndOutliveTheDataset) {
    QStringList log;
    auto heard = [&log] { return takeLog(log); };
    FbDataset::Subscription second;
    FbDataset::Observer first = logTo(log, "first");
    first.aboutToReset = [&] {
        log << "first aboutToReset";
        // Unsubscribes another observer while the list of them is being walked. It must drop out
        // at once, though its turn in this very event was still to come.
        second.reset(); // the second observer hears nothing more, not even this reset
    };
    FbDataset::Subscription a = ds->addObserver(first);
    second = ds->addObserver(logTo(log, "second"));
    ds->reopen();
    // reopen is a close and an open: two resets.
    EXPECT_EQ(heard(), "first aboutToReset, first reset, first aboutToReset, first reset, "
                       "first current 0");
    EXPECT_TRUE(a.isActive());

    // Destroying the dataset makes its subscriptions inactive, so a view may hold its handle
    // longer than the dataset lives.
    ds.reset(); // the dataset goes first
    EXPECT_FALSE(a.isActive());
    a.reset(); // and ending its subscription afterwards is harmless
}

TEST_F(DatasetTest, RowsThatCannotBeReadAnewStayMarkedNotCurrent) {
    ds->setCurrentRow(1);
    QStringList log;
    FbDataset::Subscription hooked = ds->addObserver(logTo(log, "v"));
    const QString select = ds->selectSql();
    ds->setSelectSql(QStringLiteral("select ID, NAME from GONE"));
    // The reread fails on a table that does not exist. The old rows must not be cleared before the
    // new query has succeeded.
    EXPECT_THROW(ds->reopen("ID"), FbError);
    // Not an empty list: the rows read before, where they were, and nothing told to the views.
    EXPECT_TRUE(ds->isOpen());
    EXPECT_FALSE(ds->rowsCurrent());
    EXPECT_EQ(ds->rowCount(), 2);
    EXPECT_EQ(ds->currentRow(), 1);
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("two"));
    EXPECT_TRUE(log.isEmpty()) << log.join(QStringLiteral(", ")).toStdString();
    // With the right statement back, the same dataset recovers by a plain reopen and returns to
    // the row it was on.
    ds->setSelectSql(select);
    ds->reopen("ID");
    EXPECT_TRUE(ds->rowsCurrent());
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("two"));
}

TEST_F(DatasetTest, ColumnsTellWhatTheyCanHold) {
    db.runScript(QStringLiteral(
        "create table K (I integer, S smallint, N numeric(18,2), R numeric(18,3), "
        "B bigint, T varchar(250), C char(3), F double precision, D date, M timestamp);\n"));
    FbDataset k(db.conn());
    k.setSelectSql(QStringLiteral("select * from K"));
    k.open();
    using T = FbFieldInfo::Type;
    struct Case {
        const char* field;
        T type;
        int scale, chars;
        // The largest value a column takes, in units of its scale: numeric(18,2) allows eighteen
        // nines, meaning 9999999999999999.99. The declared precision sets the limit, not the 64
        // bits of storage. Types without such a limit give 0.
        int64_t maxUnits;
    } cases[] = {
        {"I", T::Integer, 0, 0, 2147483647},
        {"S", T::Integer, 0, 0, 32767},
        {"N", T::Exact, 2, 0, 999999999999999999},
        {"R", T::Exact, 3, 0, 999999999999999999},
        {"B", T::Integer, 0, 0, std::numeric_limits<int64_t>::max()},
        {"T", T::Text, 0, 250, 0},
        {"C", T::Text, 0, 3, 0},
        {"F", T::Float, 0, 0, 0},
        {"D", T::Date, 0, 0, 0},
        {"M", T::Timestamp, 0, 0, 0},
        {"NOT_THERE", T::Other, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Asking for a column that is not there does not throw: it gives type Other with zeros, as
        // the last case expects.
        const FbFieldInfo f = k.fieldInfo(QString::fromUtf8(c.field));
        EXPECT_EQ(f.type, c.type) << c.field;
        EXPECT_EQ(f.scale, c.scale) << c.field;
        // The length counts characters, not bytes, so varchar(250) gives 250 whatever the encoding
        // needs per character.
        EXPECT_EQ(f.charLength, c.chars) << c.field;
        EXPECT_EQ(f.maxUnits, c.maxUnits) << c.field;
    }
}
