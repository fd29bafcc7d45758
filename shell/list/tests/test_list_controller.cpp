/*
 * Runs a list controller against a test database and checks what its row actions do to the table,
 * the dataset and the user. The fixture builds a two-row table and replaces the user interface
 * with callbacks: a scripted card, a scripted yes/no answer and a recorder of errors. A test
 * locates a row, sets the answers and edits, calls an action, then reads the table back over a
 * second connection, so a change that was not committed does not count as done. Several tests use
 * such a connection as a rival workstation that holds, deletes or inserts a row.
 */
#include "FbTestDb.h"
#include "fb/FbError.h"
#include "shell/TListController.h"
#include "shell/ULog.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Mode = TListController::CardMode;

// The callbacks capture this fixture and read its members when they run, so a test can change
// cardAnswers, cardEdits or answerYes after the controller has been built.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.runScript(
            QStringLiteral("create table S (ID_S integer not null primary key, NAME varchar(50), "
                           "PASS varchar(50));\n"
                           "insert into S values (1, 'Анна', 'a');\n"
                           "insert into S values (2, 'Борис', 'b');\n"));
        def.table = QStringLiteral("S");
        def.keyField = QStringLiteral("ID_S");
        def.selectSql = QStringLiteral("select * from S order by NAME");
        def.insertSql =
            QStringLiteral("insert into S (ID_S, NAME, PASS) values (:ID_S, :NAME, :PASS)");
        def.modifySql = QStringLiteral("update S set ID_S = :ID_S, NAME = :NAME, PASS = :PASS "
                                       "where ID_S = :OLD_ID_S");
        def.deleteSql = QStringLiteral("delete from S where ID_S = :OLD_ID_S");
        def.refreshSql = QStringLiteral("select * from S where ID_S = :ID_S");
        // Edits are applied before the answer is taken, so a cancelled card has already changed
        // the row and the controller has something to undo. With no answers left the card counts
        // as cancelled.
        ui.showCard = [this](Mode m) {
            modes.push_back(m);
            if (cardEdits)
                cardEdits(list->dataset());
            return cardAnswers.empty() ? false : takeFront();
        };
        ui.ask = [this](const QString& q) {
            questions << q;
            return answerYes;
        };
        ui.showError = [this](const QString& e) { errors << e; };
        list = std::make_unique<TListController>(db.conn(), def, ui);
        // A copy must not carry the password over; the copy test sees this as an empty last part
        // in "4:Анна:".
        list->onCopyRecord = [](FbDataset& d) { d.setField("PASS", QString()); };
        list->open();
    }
    // Needs a non-empty cardAnswers; the caller in showCard checks that first.
    bool takeFront() {
        bool b = cardAnswers.front();
        cardAnswers.erase(cardAnswers.begin());
        return b;
    }
    // Gives the table as "key:name:password" items in key order, for example "1:Анна:a 2:Борис:b".
    // The coalesce is needed because joining a null PASS would make the whole item null.
    QString names() {
        QStringList out;
        auto other = db.attachAgain(); // sees only what was committed
        FbQuery q(*other, QStringLiteral("select ID_S || ':' || NAME || ':' || "
                                         "coalesce(PASS, '') from S order by ID_S"));
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out.join(u' ');
    }
    // Declared before the controller so that it is destroyed after it: the connection outlives the
    // list using it.
    FbTestDb db;
    TListController::Definition def;
    TListController::Ui ui;
    std::unique_ptr<TListController> list;
    // Used from the front, one per opened card: {true, false} accepts the first showing and
    // cancels the second.
    std::vector<bool> cardAnswers;
    std::function<void(FbDataset&)> cardEdits;
    std::vector<Mode> modes;
    QStringList questions, errors;
    bool answerYes = true;
};

} // namespace

TEST_F(ListTest, AddChangeCopyAndDeleteReachTheDatabaseAtOnce) {
    cardAnswers = {true};
    cardEdits = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Вера")); };
    EXPECT_TRUE(list->add());
    // The new key is the highest one plus one, 2 + 1 = 3. Nothing filled in PASS, so the item ends
    // with a bare colon.
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис:b 3:Вера:"));

    list->dataset().locate("ID_S", 2);
    cardAnswers = {true};
    cardEdits = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Борис Б")); };
    EXPECT_TRUE(list->change());
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис Б:b 3:Вера:"));

    list->dataset().locate("ID_S", 1);
    cardAnswers = {true};
    // The previous edit would otherwise run again and rename the copy to "Борис Б".
    cardEdits = nullptr;
    EXPECT_TRUE(list->copy());
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис Б:b 3:Вера: 4:Анна:"));

    list->dataset().locate("ID_S", 3);
    EXPECT_TRUE(list->remove());
    EXPECT_EQ(questions, QStringList{QStringLiteral("Удалить?")});
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис Б:b 4:Анна:"));
    // Deleting asks a question but opens no card, so there are three modes for four actions.
    EXPECT_EQ(modes, (std::vector<Mode>{Mode::Add, Mode::Change, Mode::Copy}));
}

TEST_F(ListTest, WithoutTheListsEditRightNothingStartsAndTheUserIsTold) {
    def.editRight = 7;
    def.noEditRightText = QStringLiteral("У вас нет права изменять S");
    TListController guarded(db.conn(), def, ui);
    guarded.open();
    bool ownChecks = false;
    guarded.canDelete = [&ownChecks](FbDataset&) {
        ownChecks = true;
        return true;
    };
    const TListController::Row moved{{QStringLiteral("NAME"), QStringLiteral("Аня")}};
    // Every prompt would be accepted, so a false result below can come from the missing right and
    // not from a cancelled card or a "no".
    cardAnswers = {true, true, true};
    answerYes = true;
    // Tries five edits and expects each to be refused. It runs twice, once with no rights callback
    // and once with the wrong right, which gives the ten errors counted below.
    const auto refusedAll = [&] {
        EXPECT_FALSE(guarded.add());
        EXPECT_FALSE(guarded.change());
        EXPECT_FALSE(guarded.copy());
        EXPECT_FALSE(guarded.remove());
        EXPECT_FALSE(guarded.changeFields(moved));
    };
    // Nobody gave the list the user's rights: it refuses rather than trusts.
    refusedAll();
    // Another right is no help.
    guarded.userHasRight = [](int right) { return right == 38; };
    refusedAll();
    EXPECT_TRUE(modes.empty());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(ownChecks); // the right comes before the list's own checks
    EXPECT_EQ(errors, QStringList(10, QStringLiteral("У вас нет права изменять S")));
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис:b"));
    EXPECT_EQ(guarded.dataset().state(), FbDataset::State::Browse);

    // A change that needs another right, or one its caller checked, goes through.
    errors.clear();
    // The second argument replaces the list's own right for this call. The callback grants 38
    // alone, so 38 passes and 39 is refused, while -1 passes although the callback would deny it:
    // no right is asked for then.
    EXPECT_TRUE(guarded.changeFields(moved, 38));
    EXPECT_EQ(names(), QStringLiteral("1:Аня:a 2:Борис:b"));
    EXPECT_FALSE(guarded.changeFields({{QStringLiteral("NAME"), QStringLiteral("Анна")}}, 39));
    EXPECT_TRUE(guarded.changeFields({{QStringLiteral("NAME"), QStringLiteral("Анна")}}, -1));
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис:b"));

    // With the list's own right granted, the delete gets as far as canDelete and the question,
    // neither of which was reached before.
    guarded.userHasRight = [](int right) { return right == 7; };
    errors.clear();
    EXPECT_TRUE(guarded.remove());
    EXPECT_TRUE(ownChecks);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Удалить?")});
    EXPECT_TRUE(errors.isEmpty());
}

// Starts on row 2, not the first row, so that returning to it after the cancelled insert can be
// told apart from a jump to the top.
TEST_F(ListTest, CancelLeavesNothingAndReturnsToTheRememberedRow) {
    list->dataset().locate("ID_S", 2);
    cardAnswers = {false};
    cardEdits = [](FbDataset& d) { d.setField("NAME", QStringLiteral("X")); };
    EXPECT_FALSE(list->add());
    EXPECT_EQ(list->dataset().field("ID_S").toInt(), 2);
    cardAnswers = {false};
    // The edit from the cancelled insert is still set, so this card also types "X"; the name read
    // next shows that the stored value came back.
    EXPECT_FALSE(list->change());
    EXPECT_EQ(list->dataset().field("NAME").toString(), QStringLiteral("Борис"));
    answerYes = false;
    EXPECT_FALSE(list->remove());
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис:b"));
    EXPECT_FALSE(list->dataset().hasPendingUpdates());
}

TEST_F(ListTest, EmptyListIgnoresRowActionsAndNewKeyStartsAtOne) {
    // The rows are deleted past the controller, which learns of it through the refresh below.
    FbQuery(db.conn(), QStringLiteral("delete from S")).exec();
    db.conn().defaultTransaction().commitRetaining();
    list->refresh();
    EXPECT_FALSE(list->change());
    EXPECT_FALSE(list->copy());
    EXPECT_FALSE(list->remove());
    EXPECT_TRUE(modes.empty());
    EXPECT_TRUE(questions.isEmpty());
    // With no rows there is no highest key to add one to, so numbering starts at 1.
    EXPECT_EQ(list->newKey().toInt(), 1);
}

TEST_F(ListTest, FailedWriteIsShownAndUndone) {
    // The log is started here if nothing has done so yet, so the test does not depend on which
    // tests ran before it.
    if (LogFileName().isEmpty())
        StartLog();
    // Another workstation holds the row: the no-wait update fails at once, and the card opens
    // again with what was typed, saying so in the program's words, the engine's text beneath
    // them and in the log.
    auto other = db.attachAgain();
    // The update stays uncommitted, and its transaction keeps the row locked until the rollback at
    // the end of the test.
    FbQuery(*other, QStringLiteral("update S set NAME = 'held' where ID_S = 1")).exec();
    list->dataset().locate("ID_S", 1);
    // The first OK meets the lock and fails, the card opens again, and the second answer cancels
    // it. The names seen are therefore "Анна" and then "mine".
    cardAnswers = {true, false};
    QStringList typed;
    cardEdits = [&typed](FbDataset& d) {
        typed << d.field("NAME").toString();
        d.setField("NAME", QStringLiteral("mine"));
    };
    EXPECT_FALSE(list->change());
    EXPECT_EQ(typed, (QStringList{QStringLiteral("Анна"), QStringLiteral("mine")}));
    // An assertion that stops the test, because errors[0] is read right after it.
    ASSERT_EQ(errors.size(), 1);
    const QString held = QString::fromUtf8(FbError::kLockConflict);
    EXPECT_TRUE(errors[0].startsWith(held + u'\n')) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("update conflicts with concurrent update")));
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral(":E: ")) && logged.contains(held) &&
                logged.contains(QStringLiteral("update conflicts with concurrent update")))
        << logged.toStdString();
    EXPECT_FALSE(list->dataset().hasPendingUpdates());
    EXPECT_EQ(list->dataset().field("NAME").toString(), QStringLiteral("Анна"));
    other->defaultTransaction().rollback();
}

TEST_F(ListTest, ChangingARowDeletedElsewhereSaysSoAndShowsTheListAsItIs) {
    // The row is located before the other connection deletes it, so the dataset still holds a row
    // that the table has lost.
    list->dataset().locate("ID_S", 2);
    auto other = db.attachAgain();
    FbQuery(*other, QStringLiteral("delete from S where ID_S = 2")).exec();
    other->defaultTransaction().commit();
    cardAnswers = {true};
    EXPECT_FALSE(list->change());
    EXPECT_TRUE(modes.empty()); // no card for a row that is gone
    EXPECT_EQ(errors, QStringList{QString::fromUtf8(FbDataset::kRowChangedElsewhere)});
    EXPECT_EQ(list->dataset().rowCount(), 1);
}

TEST_F(ListTest, NewKeysFollowTheScopeOrTheGeneratorAndStayWithin32Bits) {
    // Keys in L repeat between documents, since the primary key is the pair. Document 100 has 4 as
    // its highest ID_L and document 200 has 9.
    db.runScript(QStringLiteral("create table L (ID_L integer not null, ID_DOC integer, "
                                "primary key (ID_DOC, ID_L));\n"
                                "create generator GEN_L;\n"
                                "set generator GEN_L to 41;\n"
                                "insert into L values (1, 100);\n"
                                "insert into L values (4, 100);\n"
                                "insert into L values (9, 200);\n"));
    TListController::Definition def;
    def.table = QStringLiteral("L");
    def.keyField = QStringLiteral("ID_L");
    def.selectSql = QStringLiteral("select * from L order by ID_DOC, ID_L");
    def.keyScopeField = QStringLiteral("ID_DOC");
    TListController lines(db.conn(), def, {});
    lines.open();
    // newKey takes the scope from the current row, so an unsaved row is opened to carry the ID_DOC
    // of each case.
    lines.dataset().insert();
    struct Case {
        FbValue scope;
        int next;
    } cases[] = {{100, 5}, {200, 10}, {300, 1}, {FbValue(), 1}};
    for (const Case& c : cases) {
        lines.dataset().setField("ID_DOC", c.scope);
        EXPECT_EQ(lines.newKey().toInt(), c.next) << c.scope.toString().toStdString();
    }
    lines.dataset().cancel();

    // The scope field is still set, yet the generator decides: it stands at 41 and gives 42, then
    // 43. This list is not even opened, as drawing a key needs no rows.
    def.keyGenerator = QStringLiteral("GEN_L");
    TListController documents(db.conn(), def, {});
    EXPECT_EQ(documents.newKey().toInt(), 42);
    EXPECT_EQ(documents.newKey().toInt(), 43);

    // max + 1 beyond 32 bits is refused rather than handed out as a wrong key.
    FbQuery(db.conn(), QStringLiteral("insert into S values (2147483647, 'Я', '')")).exec();
    EXPECT_THROW(list->newKey(), FbError);
}

TEST_F(ListTest, AKeyTakenMeanwhileShowsTheErrorAndTheCardKeepsWhatWasTyped) {
    // Another workstation has just inserted the key this list will draw next.
    auto other = db.attachAgain();
    // Left uncommitted, so the list cannot see key 3, still counts 2 as the highest and draws 3
    // itself.
    FbQuery(*other, QStringLiteral("insert into S values (3, 'Чужой', '')")).exec();
    list->onNewRecord = [](FbDataset& d) { d.setField("PASS", QStringLiteral("нов")); };
    std::vector<QString> shownNames;
    cardAnswers = {true, true};
    cardEdits = [&](FbDataset& d) {
        shownNames.push_back(d.field("NAME").toString());
        // The first showing types a name and the second commits the rival row. The key is counted
        // after that, finds 3 taken and becomes 4; without the commit it would be 3 again.
        if (shownNames.size() == 1)
            d.setField("NAME", QStringLiteral("Вера"));
        else
            other->defaultTransaction().commit(); // the other's row is there for good now
    };
    EXPECT_TRUE(list->add());
    ASSERT_EQ(errors.size(), 1);
    // The card came back with the name typed before, and the row took the next free key.
    EXPECT_EQ(shownNames, (std::vector<QString>{QString(), QStringLiteral("Вера")}));
    EXPECT_EQ(modes, (std::vector<Mode>{Mode::Add, Mode::Add}));
    EXPECT_EQ(names(), QStringLiteral("1:Анна:a 2:Борис:b 3:Чужой: 4:Вера:нов"));
    EXPECT_FALSE(list->dataset().hasPendingUpdates());
}

TEST_F(ListTest, TheApplyHookWritesWithTheChangeOrNotAtAll) {
    db.runScript(QStringLiteral("create table LOG_S (TXT varchar(100));\n"));
    std::vector<std::pair<TListController::Change, QString>> heard;
    bool refuse = false;
    // The hook writes over the controller's own connection, so its log line shares the transaction
    // of the row change and is kept or undone with it.
    list->afterApply = [&](TListController::Change c, const TListController::Row& row) {
        const QString text = row.value("ID_S").toString() + u':' + row.value("NAME").toString();
        // Noted before anything can throw, so a call that ends in a refusal is counted too.
        heard.emplace_back(c, text);
        FbQuery q(db.conn(), QStringLiteral("insert into LOG_S values (:T)"));
        q.setParam("T", text);
        q.exec();
        // Thrown after the log line was inserted, so the test can show that this line is undone as
        // well.
        if (refuse)
            throw FbError(QStringLiteral("журнал недоступен"));
    };
    auto logged = [this] {
        QStringList out;
        auto other = db.attachAgain();
        FbQuery q(*other, QStringLiteral("select TXT from LOG_S"));
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out.join(u' ');
    };
    using C = TListController::Change;

    cardAnswers = {true};
    cardEdits = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Вера")); };
    EXPECT_TRUE(list->add());
    list->dataset().locate("ID_S", 1);
    EXPECT_TRUE(list->changeFields({{QStringLiteral("NAME"), QStringLiteral("Аня")}}));
    list->dataset().locate("ID_S", 2);
    EXPECT_TRUE(list->remove());
    // The hook gets the key even where the caller passed just NAME, and for a delete it gets the
    // values the row had.
    EXPECT_EQ(heard, (std::vector<std::pair<C, QString>>{
                         {C::Insert, "3:Вера"}, {C::Modify, "1:Аня"}, {C::Delete, "2:Борис"}}));
    EXPECT_EQ(logged(), QStringLiteral("3:Вера 1:Аня 2:Борис"));
    EXPECT_EQ(names(), QStringLiteral("1:Аня:a 3:Вера:"));

    // A hook that fails takes the change with it; a change that fails never reaches the hook.
    refuse = true;
    list->dataset().locate("ID_S", 1);
    EXPECT_FALSE(list->changeFields({{QStringLiteral("NAME"), QStringLiteral("Анна")}}));
    // Switched off so that the next failure comes from the row lock and not from the hook.
    refuse = false;
    auto other = db.attachAgain();
    FbQuery(*other, QStringLiteral("update S set NAME = 'held' where ID_S = 3")).exec();
    list->dataset().locate("ID_S", 3);
    EXPECT_FALSE(list->remove());
    other->defaultTransaction().rollback();
    // Commits whatever the two failed changes might have left pending, so that the checks below
    // would see it from the second connection.
    db.conn().defaultTransaction().commitRetaining();
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(heard.size(), 4u); // the refused change only
    EXPECT_EQ(logged(), QStringLiteral("3:Вера 1:Аня 2:Борис"));
    EXPECT_EQ(names(), QStringLiteral("1:Аня:a 3:Вера:"));
    EXPECT_EQ(list->dataset().rowCount(), 2);
}
