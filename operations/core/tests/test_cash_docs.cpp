/*
 * Exercises the cash document journal, the register and the item and counterparty lists on scratch
 * databases. CashDocsTest joins a TListController to a CashDocJournal whose card and questions are
 * callbacks: an add or a change shows a card, fill types into the row, yes answers the questions,
 * and cards, questions and errors record what happened. Stored movements are read over a second
 * connection, so they count only once committed. The fixture's tests share one database and
 * therefore look for their own document numbers or desks.
 */
#include "CashRows.h"
#include "FbSuiteDb.h"
#include "OlderRows.h"
#include "ScriptedList.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/CashBooks.h"
#include "operations/CashDocs.h"
#include "shell/UConsts.h"
#include "shell/ULogin.h"

#include <gtest/gtest.h>

namespace {

using CardMode = TListController::CardMode;

// The name given here is what later shows up as CREATE_USER, DEL_USER and the author of a
// movement.
void logIn(FbConnection& conn, int id, const QString& name) {
    TUserSession session;
    session.id_user = id;
    session.User_Name = name;
    SetSessionContext(conn, session, QStringLiteral("1.0.0.0"));
}

// Does not commit; a caller whose rows must be seen by another connection commits afterwards.
void exec(FbConnection& conn, const QString& sql) {
    FbQuery q(conn, sql);
    q.exec();
}

// Moves the current shift on (the shifts themselves do not matter here).
void openShift(FbConnection& conn, int count = 1) {
    // Each step of the generator is one new shift. Generators stand outside transactions, so no
    // commit is needed.
    for (int i = 0; i < count; ++i)
        fbGetNextId(conn, QStringLiteral("GEN_ID_SMENA"));
}

// The journal over a scratch database, its card and questions scripted: every question is
// answered with `yes`, the card is filled by `fill` and closed with OK.
class CashDocsTest : public FbSuiteDb {
protected:
    static constexpr int kCashier = CashRows::kCashier, kSafe = CashRows::kSafe,
                         kBar = CashRows::kBar, kRent = CashRows::kRent,
                         kChange = CashRows::kChange, kRomashka = CashRows::kRomashka;

    static void SetUpTestSuite() {
        FbSuiteDb::SetUpTestSuite();
        logIn(db->conn(), kCashier, QStringLiteral("Кассир"));
        CashRows::Add(db->conn());
    }

    void SetUp() override {
        // Repeated for each test, because the connection is shared and a test may leave another
        // user logged in on it.
        logIn(db->conn(), kCashier, QStringLiteral("Кассир"));
        TListController::Ui ui;
        ui.showCard = [this](CardMode mode) {
            // The journal is created after the controller it needs, so it is looked up only when a
            // card is shown, by which time it is set.
            return journal->card(
                mode,
                [this](const QString& q) {
                    questions << q;
                    // Runs before the answer is returned, so a test can change the database while
                    // the question is still open.
                    if (onQuestion)
                        onQuestion();
                    return yes;
                },
                [this](CardMode) {
                    // Counted before the check, so cancelFrom = 2 lets the first card through and
                    // cancels the second and later ones. A cancelled card types nothing.
                    ++cards;
                    if (cancelFrom > 0 && cards >= cancelFrom)
                        return false;
                    if (fill)
                        fill(list->dataset());
                    return true;
                });
        };
        ui.showError = [this](const QString& e) { errors << e; };
        list = std::make_unique<TListController>(db->conn(), CashDocListDefinition(), ui);
        journal = std::make_unique<CashDocJournal>(*list, law);
        // These values are in the row before the card opens, so whatever fill sets replaces them.
        list->onNewRecord = [](FbDataset& d) {
            SetNewCashDocFields(d, QDate::currentDate(), kCashier, kSafe);
        };
        setPeriod(QDate::currentDate(), QDate::currentDate());
    }

    void setPeriod(const QDate& beg, const QDate& end) {
        // The list is closed while its bounds change and then opened, so the query runs anew with
        // both.
        list->dataset().close();
        list->dataset().setParam(QStringLiteral("beg_per"), beg);
        list->dataset().setParam(QStringLiteral("end_per"), end);
        list->open();
    }

    // A new document posted through the list with the amount (and kind) typed in the card, under
    // an item of its kind.
    int addDoc(Decimal syma, int vid = kCashIncome) {
        fill = [=](FbDataset& d) {
            d.setField(QStringLiteral("SYMA"), syma);
            d.setField(QStringLiteral("VID"), vid);
            d.setField(QStringLiteral("ID_PRED"), kRomashka);
            // An item of the other kind would be refused by the save.
            d.setField(QStringLiteral("ID_STAT"), vid == kCashIncome ? kChange : kRent);
            d.setField(QStringLiteral("KOMMENT"), QStringLiteral("размен"));
        };
        EXPECT_TRUE(list->add());
        // Cleared so that a later card does not type these values again.
        fill = nullptr;
        // After the add the list stands on the new document, whose number was assigned on the way.
        return field("ID_DOC").toInt();
    }

    // A desk of the test's own, "Касса <id>", committed; its id.
    static int addDesk(int id) {
        exec(db->conn(), QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (%1, "
                                        "'Касса %1')")
                             .arg(id));
        // Lets other connections see the desk and keeps it through a later rollback.
        db->conn().defaultTransaction().commitRetaining();
        return id;
    }
    // A new document on a desk of the test's own, in kopecks; true when saved.
    bool addDocOn(int desk, qint64 syma, int vid) {
        fill = [=](FbDataset& d) {
            d.setField(QStringLiteral("ID_KASSA"), desk);
            d.setField(QStringLiteral("SYMA"), Decimal{syma, 2});
            d.setField(QStringLiteral("VID"), vid);
            d.setField(QStringLiteral("ID_STAT"), vid == kCashIncome ? kChange : kRent);
        };
        // Failure is a proper outcome here, unlike in addDoc: the result is false when the card
        // ends up cancelled.
        const bool saved = list->add();
        fill = nullptr;
        return saved;
    }

    FbValue field(const char* name) const {
        return list->dataset().field(QString::fromLatin1(name));
    }

    static int currentSmena() { return fbGetGenValue(db->conn(), QStringLiteral("GEN_ID_SMENA")); }
    // The movement of a deletion mark is dated by the server, so its expected date is asked there
    // and not taken from this machine's clock.
    static QDate serverToday() {
        return FbQuery(db->conn(), QStringLiteral("select current_date from rdb$database"))
            .scalar()
            .toDate();
    }

    // The document's movements as another workstation reads them, in order:
    // "operation put exp date desk client sotr stat comment author shift".
    static std::vector<std::string> movements(int idDoc) {
        // A fresh connection sees only committed rows, so a movement found here also proves that
        // the save was committed.
        auto other = db->attachAgain();
        // VID 2 keeps to movements of cash documents; payments of sales are in the same register
        // under VID 1. ID_REG gives the order in which they were written.
        FbQuery q(*other, QStringLiteral("select VID_OPER, SYMA_PUT, SYMA_EXP, FDATE, ID_KASSA, "
                                         "ID_CLIENT, ID_SOTR, ID_STAT, KOMMENT, USER_NAME, "
                                         "ID_SMENA from REG_KASSA_MOVE "
                                         "where VID = 2 and ID_OSN = :ID order by ID_REG"));
        q.setParam(QStringLiteral("ID"), idDoc);
        q.exec();
        std::vector<std::string> rows;
        while (q.next()) {
            QStringList values;
            // Column 3 is FDATE, written as an ISO date to match what movement() builds.
            for (int i = 0; i < q.fieldCount(); ++i)
                values << (i == 3 ? q.value(i).toDate().toString(Qt::ISODate)
                                  : q.value(i).toString());
            rows.push_back(values.join(u' ').toStdString());
        }
        return rows;
    }
    // Income (operations 3 and -3) is under "Размен", expense under "Аренда".
    static std::string movement(int oper, const char* put, const char* exp, const QDate& date,
                                int smena, const char* author = "Кассир") {
        const int stat = oper == 3 || oper == -3 ? kChange : kRent;
        // The fixed 1, 7 and 3 are desk, client and employee in the column order of movements():
        // the safe, kRomashka and the cashier. The text therefore fits only documents with those
        // values and the comment that addDoc types.
        return QStringLiteral("%1 %2 %3 %4 1 7 3 %5 размен %6 %7")
            .arg(oper)
            .arg(QString::fromLatin1(put), QString::fromLatin1(exp), date.toString(Qt::ISODate))
            .arg(stat)
            .arg(QString::fromUtf8(author))
            .arg(smena)
            .toStdString();
    }

    std::unique_ptr<TListController> list;
    TUserLaw law = AllRights();
    // Declared after the list and the rights it is built from, so it is destroyed before them.
    std::unique_ptr<CashDocJournal> journal;
    std::function<void(FbDataset&)> fill;
    bool yes = true;
    std::function<void()> onQuestion; // runs while a question is open
    int cards = 0;
    int cancelFrom = 0; // the card showing from which on it is cancelled (0: never)
    QStringList questions, errors;
};

} // namespace

TEST_F(CashDocsTest, NewIncomeTakesTheNextDocumentNumberAndPutsItsAmountIntoTheDesk) {
    // Sales and cash documents draw their numbers from one generator: the sale takes this one, and
    // the document must get the next.
    const int lastSale = fbGetNextId(db->conn(), QStringLiteral("GEN_ID_DOC"));
    exec(db->conn(),
         QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE) values (%1, current_date)")
             .arg(lastSale));
    // Read before the save: the document must carry the shift already open and not start another.
    const int smena = currentSmena();

    const int id = addDoc({150000, 2});
    EXPECT_EQ(id, lastSale + 1);
    EXPECT_EQ(field("DOCDATE").toDate(), QDate::currentDate());
    EXPECT_EQ(field("DOCNUM").toInt(), 0);
    EXPECT_EQ(field("ID_SOTR").toInt(), kCashier);
    EXPECT_EQ(field("ID_SMENA").toInt(), smena);
    EXPECT_EQ(field("IS_DEL").toInt(), 0);
    // The refresh brought what the joins and the database filled in.
    EXPECT_EQ(field("KASSA_NAME").toString(), QStringLiteral("Сейф"));
    EXPECT_EQ(field("STAT_NAME").toString(), QStringLiteral("Размен"));
    EXPECT_EQ(field("PRED_NAME").toString(), QStringLiteral("Ромашка"));
    EXPECT_EQ(field("SOTR_NAME").toString(), QStringLiteral("Кассир"));
    EXPECT_EQ(field("CREATE_USER").toString(), QStringLiteral("Кассир"));
    EXPECT_EQ(movements(id), std::vector<std::string>{
                                 movement(3, "1500.00", "0.00", QDate::currentDate(), smena)});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(CashDocsTest, ChangeRewritesTheMovementInPlace) {
    const int id = addDoc({150000, 2});
    const int smena = currentSmena();
    fill = [](FbDataset& d) { d.setField(QStringLiteral("SYMA"), Decimal{120000, 2}); };
    ASSERT_TRUE(journal->change());
    // One card for the add and one for the change.
    EXPECT_EQ(cards, 2);
    // Still a single movement, now with 1200.00; no cancelling line for the old 1500.00 is
    // written.
    EXPECT_EQ(movements(id), std::vector<std::string>{
                                 movement(3, "1200.00", "0.00", QDate::currentDate(), smena)});
}

TEST_F(CashDocsTest, TheSaveRefusesAnAmountNotAboveZeroAndAnItemOfTheOtherKind) {
    // The text takes three captions: the document's kind, the item's name and the item's kind.
    const QString mismatch = QString::fromUtf8(kCashKindMismatch);
    const struct {
        const char* what;
        Decimal syma;
        int vid, stat;
        QString refusal;
    } cases[] = {
        {"negative", {-50000, 2}, kCashIncome, kChange, kCashSymaNotPositive},
        {"zero", {0, 2}, kCashExpense, kRent, kCashSymaNotPositive},
        {"an expense item under income",
         {50000, 2},
         kCashIncome,
         kRent,
         mismatch.arg("Приход", "Аренда", "Расход")},
        {"an income item under expense",
         {50000, 2},
         kCashExpense,
         kChange,
         mismatch.arg("Расход", "Размен", "Приход")},
    };
    for (const auto& c : cases) {
        errors.clear();
        // Restarted for each case, since fill tells the first showing from the second by this
        // counter.
        cards = 0;
        // The card as typed first; once refused, put right.
        fill = [&](FbDataset& d) {
            const bool first = cards == 1;
            d.setField(QStringLiteral("SYMA"), first ? c.syma : Decimal{2500, 2});
            d.setField(QStringLiteral("VID"), c.vid);
            d.setField(QStringLiteral("ID_STAT"),
                       first ? c.stat : (c.vid == kCashIncome ? kChange : kRent));
            d.setField(QStringLiteral("ID_PRED"), kRomashka);
            d.setField(QStringLiteral("KOMMENT"), QStringLiteral("размен"));
        };
        // The add succeeds although its first save was refused: the refusal opens the card again,
        // and the second showing types 25.00 and a fitting item.
        ASSERT_TRUE(list->add()) << c.what;
        EXPECT_EQ(errors, QStringList{c.refusal}) << c.what;
        EXPECT_EQ(cards, 2) << c.what; // the card opened again
        const int id = field("ID_DOC").toInt();
        // 3 is money paid in and -4 money paid out; the sign decides which of the two amount
        // columns is filled.
        const int oper = c.vid == kCashIncome ? 3 : -4;
        EXPECT_EQ(movements(id), std::vector<std::string>{movement(
                                     oper, oper > 0 ? "25.00" : "0.00", oper > 0 ? "0.00" : "25.00",
                                     QDate::currentDate(), currentSmena())})
            << c.what;
    }
}

// As a cashier met it: a document of 999 999 999 999,00 was saved without a word. What the
// column cannot hold is refused; a sum above the settings' limit, and an expense above the desk's
// cash, are saved only once the question was answered Yes; No opens the card again.
TEST_F(CashDocsTest, SumsBeyondReasonAreRefusedOrAskedAboutBeforeTheyAreSaved) {
    // A desk of its own: its cash is what this test puts in.
    const int desk = addDesk(41);
    // Messages show amounts in the default locale, so the expected texts are formatted the same
    // way.
    auto money = [](qint64 kopecks) { return Decimal{kopecks, 2}.toLocaleString(QLocale(), 2); };
    // The steps below count on the default limit of 100000.00: exactly that much is saved unasked,
    // and one kopeck more raises the question.
    ASSERT_EQ(CashSymaLimit(db->conn()), (Decimal{kDefaultCashSymaLimit, 0}));
    const QString aboveLimit = QString::fromUtf8(kCashSymaAboveLimit).arg(money(10000000));
    auto aboveCash = [&](qint64 cash) {
        return QString::fromUtf8(kCashExpenseAboveBalance)
            .arg(QStringLiteral("Касса 41"), money(cash));
    };
    // Both reasons go into one question, a line each, the limit before the desk's cash, and the
    // line asking whether to save comes last.
    auto asking = [&](QStringList reasons, qint64 syma) {
        reasons << QString::fromUtf8(kCashSaveQuestion).arg(money(syma));
        return reasons.join(u'\n');
    };
    // The sum is one kopeck over the largest one accepted, 999999999999999999 kopecks. It still
    // fits a qint64, so the refusal is the program's and not an overflow.
    const QString tooLarge = QString::fromUtf8(kCashSymaTooLarge)
                                 .arg(Decimal{1000000000000000000, 2}.toLocaleString(QLocale()),
                                      money(999999999999999999));
    // Each step starts from the cash the one before left: 500.00 goes in and out again, 100000.00
    // comes in, a confirmed 100000.01 makes 200000.01, and an expense of 200000.02 is then one
    // kopeck more than the desk holds.
    const struct {
        const char* what;
        qint64 syma; // kopecks
        int vid;
        // Matters only where a question is expected; steps without one keep it true so that they
        // count as saved below.
        bool answer;
        QString asked, refused;
        // A negative figure turns the balance check off for that step.
        qint64 cashAfter; // kopecks
    } steps[] = {
        {"income", 50000, kCashIncome, true, {}, {}, 50000},
        {"the whole cash out", 50000, kCashExpense, true, {}, {}, 0},
        {"at the limit", 10000000, kCashIncome, true, {}, {}, 10000000},
        {"above it, No",
         10000001,
         kCashIncome,
         false,
         asking({aboveLimit}, 10000001),
         {},
         10000000},
        {"above it, Yes",
         10000001,
         kCashIncome,
         true,
         asking({aboveLimit}, 10000001),
         {},
         20000001},
        {"out, more than there is, No",
         20000002,
         kCashExpense,
         false,
         asking({aboveLimit, aboveCash(20000001)}, 20000002),
         {},
         20000001},
        {"out, more than there is, Yes",
         20000002,
         kCashExpense,
         true,
         asking({aboveLimit, aboveCash(20000001)}, 20000002),
         {},
         -1},
        {"as the cashier typed it",
         99999999999900,
         kCashIncome,
         false,
         asking({aboveLimit}, 99999999999900),
         {},
         -1},
        {"more than the column holds", 1000000000000000000, kCashIncome, true, {}, tooLarge, -1},
    };
    for (const auto& step : steps) {
        questions.clear();
        errors.clear();
        cards = 0;
        yes = step.answer;
        // The card as typed; opened again (after No or a refusal), it is cancelled.
        cancelFrom = 2;
        const bool saved = addDocOn(desk, step.syma, step.vid);
        EXPECT_EQ(saved, step.answer && step.refused.isEmpty()) << step.what;
        // A saved document needs one card. After No or a refusal a second one opens, and that one
        // is cancelled.
        EXPECT_EQ(cards, saved ? 1 : 2) << step.what;
        EXPECT_EQ(questions, step.asked.isEmpty() ? QStringList{} : QStringList{step.asked})
            << step.what;
        EXPECT_EQ(errors, step.refused.isEmpty() ? QStringList{} : QStringList{step.refused})
            << step.what;
        if (step.cashAfter >= 0) {
            EXPECT_EQ(CashDeskBalance(db->conn(), desk, FbValue()), (Decimal{step.cashAfter, 2}))
                << step.what;
        }
    }
    // The counter stands at 2 by now, so the card of the change below would be cancelled if this
    // were left set.
    cancelFrom = 0;

    // A large document whose comment alone changes is not asked about again.
    questions.clear();
    fill = [](FbDataset& d) { d.setField(QStringLiteral("KOMMENT"), QStringLiteral("сверка")); };
    ASSERT_TRUE(journal->change());
    // The list stands on the last document saved, the expense of 200000.02. It is above both the
    // limit and the cash, yet nothing is asked because its amount stays the same.
    EXPECT_EQ(field("SYMA").toExactDecimal(), (Decimal{20000002, 2}));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
}

// The question is the journal's; the save itself refuses a document above the limit that no one
// confirmed (a post of the list's row without the card), and a Yes given to other figures (the
// desk's cash changed by another workstation after the question) is asked again.
TEST_F(CashDocsTest, ASaveWithoutItsQuestionAnsweredIsRefused) {
    const int desk = addDesk(42);
    FbDataset& ds = list->dataset();
    const int before = ds.rowCount();
    // Inserting and posting on the dataset itself goes past the journal, so no card is shown and
    // no question asked.
    ds.insert();
    ds.setField(QStringLiteral("ID_KASSA"), desk);
    // 200000.00 is above the default limit, which is what makes the unconfirmed post fail.
    ds.setField(QStringLiteral("SYMA"), Decimal{20000000, 2});
    ds.setField(QStringLiteral("ID_STAT"), kChange);
    try {
        ds.post();
        // Reached only if the post did not throw.
        ADD_FAILURE() << "posted unasked";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(kCashSymaNotConfirmed)))
            << e.text().toStdString();
    }
    // The refused row is still being edited; cancelling drops it and the row count is as before.
    ds.cancel();
    EXPECT_EQ(ds.rowCount(), before);

    // 300,00 in; while the question about taking 400,00 out is open, another workstation puts
    // 50,00 in: the Yes was given to other figures, so the save asks again.
    addDocOn(desk, 30000, kCashIncome);
    questions.clear();
    auto other = db->attachAgain();
    onQuestion = [&] {
        // The open question is already in the list, so a size of 1 means the first one. Changing
        // the cash during the second as well would make that Yes stale too.
        if (questions.size() == 1) {
            exec(*other, QStringLiteral("insert into DOC_KASSA (ID_DOC, DOCDATE, VID, SYMA, "
                                        "ID_KASSA, IS_DEL) values (gen_id(GEN_ID_DOC, 1), "
                                        "current_date, 1, 50, %1, 0)")
                             .arg(desk));
            // Committed while the question is open, so that the save finds 350.00 where the
            // question had named 300.00.
            other->defaultTransaction().commit();
        }
    };
    errors.clear();
    // Saved at the second attempt: the first Yes is refused, the card opens again, fill types the
    // same 400.00, and the new question is answered Yes.
    ASSERT_TRUE(addDocOn(desk, 40000, kCashExpense));
    onQuestion = nullptr;
    ASSERT_EQ(questions.size(), 2);
    auto cash = [](qint64 kopecks) {
        return QStringLiteral("(%1)").arg(Decimal{kopecks, 2}.toLocaleString(QLocale(), 2));
    };
    EXPECT_TRUE(questions[0].contains(cash(30000))) << questions[0].toStdString();
    EXPECT_TRUE(questions[1].contains(cash(35000))) << questions[1].toStdString();
    // The refused first attempt is the only error.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8(kCashSymaNotConfirmed)))
        << errors[0].toStdString();
    // 300.00 + 50.00 - 400.00 = -50.00: a confirmed expense may take the desk below zero.
    EXPECT_EQ(CashDeskBalance(db->conn(), desk, FbValue()), (Decimal{-5000, 2}));
}

TEST_F(CashDocsTest, ADocumentStoredBeforeTheCheckTakesAChangeThatLeavesItsAmountAlone) {
    const int id = addDoc({10000, 2});
    // As an older version could store it: no amount, an expense item under income.
    exec(db->conn(), QStringLiteral("update DOC_KASSA set SYMA = 0, ID_STAT = %1 where ID_DOC = %2")
                         .arg(kRent)
                         .arg(id));
    db->conn().defaultTransaction().commitRetaining();
    // Brings the altered row into the list, so that the change starts from the zero amount and the
    // unfitting item.
    list->refresh();
    fill = [](FbDataset& d) { d.setField(QStringLiteral("KOMMENT"), QStringLiteral("сверка")); };
    // Either value would be refused if typed now; the save passes because only the comment
    // differs.
    ASSERT_TRUE(journal->change());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // What is typed anew is judged.
    cards = 0;
    // -1.00 is refused on the first card and 50.00 accepted on the second. The unfitting item,
    // left as it was, still draws no error.
    fill = [this](FbDataset& d) {
        d.setField(QStringLiteral("SYMA"), cards == 1 ? Decimal{-100, 2} : Decimal{5000, 2});
    };
    ASSERT_TRUE(journal->change());
    EXPECT_EQ(errors, QStringList{kCashSymaNotPositive});
    EXPECT_EQ(cards, 2);
    // Nor is its mark refused.
    ASSERT_TRUE(journal->markDeleted());
    // The income and its cancellation.
    EXPECT_EQ(movements(id).size(), 2);
}

TEST_F(CashDocsTest, TheMarkCancelsInTheCurrentShiftOnceAndOnlyAfterTheQuestion) {
    const int id = addDoc({120000, 2});
    // Kept because the first movement must stay in this shift while the cancellation goes to the
    // next.
    const int created = currentSmena();
    // A new shift opens before the deletion: the cancellation counts in it.
    openShift(db->conn());
    // Someone else marks the document, so the two movements must bear different authors.
    logIn(db->conn(), 5, QStringLiteral("Старший кассир"));

    yes = false;
    // A No leaves the document unmarked, with its single movement.
    EXPECT_FALSE(journal->markDeleted());
    EXPECT_EQ(questions, QStringList{QStringLiteral("Удалить?")});
    EXPECT_EQ(movements(id).size(), 1);

    yes = true;
    ASSERT_TRUE(journal->markDeleted());
    EXPECT_EQ(cards, 1); // the mark shows no card
    EXPECT_TRUE(CashDocDeleted(list->dataset()));
    EXPECT_EQ(field("DEL_USER").toString(), QStringLiteral("Старший кассир"));
    // The income stays as written, and a second movement of 1200.00 out is added under the new
    // shift, the server's date and the user who marked.
    EXPECT_EQ(movements(id),
              (std::vector<std::string>{
                  movement(3, "1200.00", "0.00", QDate::currentDate(), created),
                  movement(-3, "0.00", "1200.00", serverToday(), created + 1, "Старший кассир")}));

    // Deleted: neither asked nor marked again, and never opened.
    EXPECT_FALSE(journal->markDeleted());
    EXPECT_FALSE(journal->change());
    // These are the No and the Yes above; the two calls on the deleted document added none.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(movements(id).size(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(CashDocsTest, AnExpenseTakesMoneyOutAndItsMarkPutsItBack) {
    const int id = addDoc({30050, 2}, kCashExpense);
    const int smena = currentSmena();
    ASSERT_TRUE(journal->markDeleted());
    // The document takes 300.50 out as operation -4, and its mark puts the same amount back as
    // operation 4, so the desk ends where it began.
    EXPECT_EQ(movements(id),
              (std::vector<std::string>{movement(-4, "0.00", "300.50", QDate::currentDate(), smena),
                                        movement(4, "300.50", "0.00", serverToday(), smena)}));
}

TEST_F(CashDocsTest, ADocumentMarkedOnAnotherWorkstationIsReadAgainNotAskedAbout) {
    const int id = addDoc({50000, 2});
    auto other = db->attachAgain();
    logIn(*other, 9, QStringLiteral("Другая касса"));
    // A bare update, without the journal: the second movement and the name in DEL_USER checked
    // below are therefore written by the database itself.
    exec(*other, QStringLiteral("update DOC_KASSA set IS_DEL = 1 where ID_DOC = %1").arg(id));
    other->defaultTransaction().commit();
    EXPECT_FALSE(CashDocDeleted(list->dataset())); // the list still shows it live

    // The row is read again before anything is asked. Found deleted, it ends the call with false,
    // and the list now shows the mark.
    EXPECT_FALSE(journal->markDeleted());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(CashDocDeleted(list->dataset()));
    EXPECT_EQ(field("DEL_USER").toString(), QStringLiteral("Другая касса"));
    EXPECT_EQ(movements(id).size(), 2);
    EXPECT_FALSE(journal->change());
    // The only card is that of the add; the refused change opened none.
    EXPECT_EQ(cards, 1);
}

TEST_F(CashDocsTest, AChangeStartsFromWhatAnotherWorkstationWrote) {
    const int id = addDoc({50000, 2});
    auto other = db->attachAgain();
    // Only the database knows of these values; the list still holds the old comment and desk.
    exec(*other, QStringLiteral("update DOC_KASSA set KOMMENT = 'инкассация', ID_KASSA = 2 "
                                "where ID_DOC = %1")
                     .arg(id));
    other->defaultTransaction().commit();

    QString seen;
    fill = [&](FbDataset& d) {
        // Taken when the card is filled, so it shows what the user would see there: the comment as
        // read again, not the list's older copy.
        seen = d.field(QStringLiteral("KOMMENT")).toString();
        d.setField(QStringLiteral("DOCNUM"), 12);
    };
    ASSERT_TRUE(journal->change());
    EXPECT_EQ(seen, QStringLiteral("инкассация"));
    // Checks the committed row: number 12 from the card stands beside the other workstation's
    // comment and desk, so the save did not put the old values back.
    auto reader = db->attachAgain();
    FbQuery q(*reader,
              QStringLiteral("select KOMMENT, ID_KASSA, DOCNUM from DOC_KASSA where ID_DOC = %1")
                  .arg(id));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("инкассация"));
    EXPECT_EQ(q.value(1).toInt(), kBar);
    EXPECT_EQ(q.value(2).toInt(), 12);
}

TEST_F(CashDocsTest, ThePeriodBoundsTheListAndAReversedOneListsNothing) {
    const int id = addDoc({10000, 2});
    const QDate today = QDate::currentDate();
    // Starts tomorrow, so today's document falls outside.
    setPeriod(today.addDays(1), today.addDays(2));
    EXPECT_EQ(list->dataset().rowCount(), 0);
    // The begin is after the end, which gives an empty list and no error.
    setPeriod(today, today.addDays(-1));
    EXPECT_EQ(list->dataset().rowCount(), 0);
    // Today is the last day of the period and still listed: the upper bound is included.
    setPeriod(today.addDays(-1), today);
    EXPECT_TRUE(list->dataset().locate(QStringLiteral("ID_DOC"), id));
}

TEST_F(CashDocsTest, ANewDocumentInADatabaseWithoutShiftsCarriesShiftZero) {
    // Needs a database of its own, as the shared one may already have had shifts opened by other
    // tests.
    FbTestDb empty;
    empty.loadStructure();
    FbDataset d(empty.conn());
    // The select alone is enough here, because the new row is only filled and then cancelled,
    // never posted.
    d.setSelectSql(CashDocListDefinition().selectSql);
    d.setParam(QStringLiteral("beg_per"), QDate::currentDate());
    d.setParam(QStringLiteral("end_per"), QDate::currentDate());
    d.open();
    d.insert();
    // The desk passed is 0 and stays 0. The kind starts as income and the amount as zero.
    SetNewCashDocFields(d, QDate(2024, 3, 1), 2, 0);
    EXPECT_EQ(d.field(QStringLiteral("ID_SMENA")).toInt(), 0);
    EXPECT_EQ(d.field(QStringLiteral("ID_KASSA")).toInt(), 0);
    EXPECT_EQ(d.field(QStringLiteral("DOCDATE")).toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(d.field(QStringLiteral("VID")).toInt(), 1);
    EXPECT_EQ(d.field(QStringLiteral("SYMA")).toDecimal(2), (Decimal{0, 2}));
    d.cancel();
}

TEST(CashDocRights, ShiftOnlyWithItsRightAndAChangeOpensDateDeskAndAmountByTheirs) {
    struct Case {
        std::vector<int> rights;
        CardMode mode;
        CashDocEditors want; // date, desk, amount, shift
    };
    // When adding, date, desk and amount are open without any right and only the shift needs one.
    // When changing, each of the four opens by its own right alone, as the single-right cases
    // show.
    const Case cases[] = {
        {{}, CardMode::Add, {true, true, true, false}},
        {{Law::ShiftNumbers}, CardMode::Add, {true, true, true, true}},
        {{Law::CashDocDate, Law::CashDocKassa, Law::PaymentSums},
         CardMode::Add,
         {true, true, true, false}},
        {{}, CardMode::Change, {false, false, false, false}},
        {{Law::PaymentSums}, CardMode::Change, {false, false, true, false}},
        {{Law::CashDocKassa}, CardMode::Change, {false, true, false, false}},
        {{Law::CashDocDate}, CardMode::Change, {true, false, false, false}},
        {{Law::ShiftNumbers}, CardMode::Change, {false, false, false, true}},
        {{Law::ShiftNumbers, Law::PaymentSums, Law::CashDocKassa, Law::CashDocDate},
         CardMode::Change,
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // Starts with the rights off and then grants only those the case lists.
        TUserLaw law = AllRights(false);
        for (int r : c.rights)
            law[r] = true;
        const CashDocEditors got = CashDocCardEditors(law, c.mode);
        EXPECT_EQ(got, c.want) << "rights " << c.rights.size() << " mode " << int(c.mode)
                               << ": date " << got.date << " desk " << got.kassa << " amount "
                               << got.syma << " shift " << got.smena;
    }
}

TEST(CashCaptions, KindsSourcesAndOperations) {
    EXPECT_EQ(CashKindCaption(1), QStringLiteral("Приход"));
    EXPECT_EQ(CashKindCaption(-1), QStringLiteral("Расход"));
    // A value without a caption is shown as its number, as is operation 5 below.
    EXPECT_EQ(CashKindCaption(0), QStringLiteral("0"));
    EXPECT_EQ(CashMoveSourceCaption(1), QStringLiteral("Продажи"));
    EXPECT_EQ(CashMoveSourceCaption(2), QStringLiteral("Касса"));
    // The sign follows the money, positive in and negative out. A cancellation therefore has the
    // opposite sign: 3 is undone by -3, and -4 by 4.
    const std::pair<int, const char*> operations[] = {
        {1, "Оплата продажи"},
        {-2, "Отмена оплаты продажи"},
        {-1, "Возврат оплаты продажи"},
        {3, "Внесение денег в кассу"},
        {-3, "Отмена внесения денег в кассу"},
        {-4, "Выдача денег из кассы"},
        {4, "Отмена выдачи денег из кассы"},
        {5, "5"},
    };
    for (const auto& [value, caption] : operations)
        EXPECT_EQ(CashMoveOperationCaption(value), QString::fromUtf8(caption)) << value;
}

// --- The register ----------------------------------------------------------------------------

TEST_F(CashDocsTest, TheRegisterListsPaymentsAndDocumentsWithNamesByDateAndKey) {
    const int sale = fbGetNextId(db->conn(), QStringLiteral("GEN_ID_DOC"));
    exec(db->conn(),
         QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE) values (%1, current_date)")
             .arg(sale));
    // A payment of 700 on desk 2, the bar; the database adds its movement to the register.
    exec(db->conn(), QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, "
                                    "ID_KASSA, IS_DEL) values (%1, 1, 1, current_date, 700, 2, 0)")
                         .arg(sale));
    // The register below is read over another connection, which would not see the sale and its
    // payment otherwise.
    db->conn().defaultTransaction().commitRetaining();
    const int doc = addDoc({20000, 2});

    auto other = db->attachAgain();
    // The controller gets no callbacks, as the register is only read here.
    TListController reg(*other, CashRegisterDefinition(), {});
    FbDataset& r = reg.dataset();
    r.setParam(QStringLiteral("beg_per"), serverToday());
    r.setParam(QStringLiteral("end_per"), serverToday());
    reg.open();
    QStringList shown;
    int lastReg = 0;
    for (int row = 0; row < r.rowCount(); ++row) {
        auto value = [&](const char* f) {
            return r.value(row, r.fieldIndex(QString::fromLatin1(f)));
        };
        // All rows have the same date, so their order rests on the key, which must rise from row
        // to row.
        EXPECT_GT(value("ID_REG").toInt(), lastReg);
        lastReg = value("ID_REG").toInt();
        const int osn = value("ID_OSN").toInt();
        // Movements left by other tests of the same day are passed over.
        if (osn == sale || osn == doc)
            shown << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(CashMoveSourceCaption(value("VID").toInt()),
                              CashMoveOperationCaption(value("VID_OPER").toInt()),
                              value("KASSA_NAME").toString(), value("PRED_NAME").toString(),
                              value("STAT_NAME").toString());
    }
    // A payment has neither counterparty nor item, so its line ends in two blanks for the empty
    // names.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Продажи Оплата продажи Бар  "),
                           QStringLiteral("Касса Внесение денег в кассу Сейф Ромашка Размен")}));
}

TEST_F(CashDocsTest, AnItemDeletedWhileNamedLeavesAnEmptyNameInTheJournal) {
    // Number 40 is this test's own item, since deleting one of the common items would upset the
    // other tests.
    exec(db->conn(),
         QStringLiteral("insert into SPR_STAT (ID_STAT, NAME, VID) values (40, 'Разовая', 1)"));
    fill = [](FbDataset& d) {
        d.setField(QStringLiteral("ID_STAT"), 40);
        d.setField(QStringLiteral("SYMA"), Decimal{100, 2});
    };
    ASSERT_TRUE(list->add());
    const int id = field("ID_DOC").toInt();
    EXPECT_EQ(field("STAT_NAME").toString(), QStringLiteral("Разовая"));

    DeleteAsOlderVersion(db->conn(), QStringLiteral("SPR_STAT"), QStringLiteral("ID_STAT = 40"));
    list->refresh();
    ASSERT_TRUE(list->dataset().locate(QStringLiteral("ID_DOC"), id));
    // The name comes from a join that no longer finds the item. The document must stay listed all
    // the same, with an empty name and its item number kept.
    EXPECT_TRUE(field("STAT_NAME").isNull());
    EXPECT_EQ(field("ID_STAT").toInt(), 40);
}

// --- Items and counterparties ----------------------------------------------------------------

TEST(IncomeItemList, KeysAreTheMaximumPlusOneAndTheMoveKindIsNeverWritten) {
    ScriptedList s(IncomeItemListDefinition());
    const QStringList columns{QStringLiteral("IDX"), QStringLiteral("VID"), QStringLiteral("NAME"),
                              QStringLiteral("KOMMENT"), QStringLiteral("VID_MOVE")};
    s.card = [](FbDataset& d) { d.setField(QStringLiteral("NAME"), QStringLiteral("Аренда")); };
    // Applied before the card, so the first item keeps IDX 1 and the income kind, while the second
    // card replaces both.
    s.list().onNewRecord = [](FbDataset& d) {
        d.setField(QStringLiteral("IDX"), 1);
        d.setField(QStringLiteral("VID"), kCashIncome);
    };
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.list().dataset().field(QStringLiteral("ID_STAT")).toInt(), 1);
    s.card = [](FbDataset& d) {
        d.setField(QStringLiteral("NAME"), QStringLiteral("Хозрасходы"));
        d.setField(QStringLiteral("VID"), kCashExpense);
        d.setField(QStringLiteral("IDX"), 2);
    };
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.list().dataset().field(QStringLiteral("ID_STAT")).toInt(), 2);
    // The comment and the kind of movement were not set, which leaves the last two parts empty.
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("2|-1|Хозрасходы||"));

    // A kind of movement set outside the program survives a change.
    exec(s.db().conn(), QStringLiteral("update SPR_STAT set VID_MOVE = 5 where ID_STAT = 2"));
    s.list().refresh();
    s.card = [](FbDataset& d) {
        d.setField(QStringLiteral("KOMMENT"), QStringLiteral("мелочи"));
        // Typed to show that it is ignored: the update leaves the column out, and the 5 set above
        // stays.
        d.setField(QStringLiteral("VID_MOVE"), 9);
    };
    ASSERT_TRUE(s.list().change());
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("2|-1|Хозрасходы|мелочи|5"));
    // The row is read back after the save, so the list also shows 5 and not the typed 9.
    EXPECT_EQ(s.list().dataset().field(QStringLiteral("VID_MOVE")).toInt(), 5);

    // The highest number, deleted, is given again.
    ASSERT_TRUE(s.list().remove());
    s.card = [](FbDataset& d) { d.setField(QStringLiteral("NAME"), QStringLiteral("Ремонт")); };
    ASSERT_TRUE(s.list().add());
    // With item 2 gone the maximum is 1, so the next key is 2 once more.
    EXPECT_EQ(s.list().dataset().field(QStringLiteral("ID_STAT")).toInt(), 2);
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}

TEST(CounterpartyList, AddChangeAndDeleteKeepTheGroup) {
    ScriptedList s(CounterpartyListDefinition());
    const QStringList columns{QStringLiteral("ID_GROUP"), QStringLiteral("NAME"),
                              QStringLiteral("PHONE"), QStringLiteral("ADDRESS"),
                              QStringLiteral("KOMMENT")};
    // A new counterparty starts in group 0; the card in this test does not touch the group.
    s.list().onNewRecord = [](FbDataset& d) { d.setField(QStringLiteral("ID_GROUP"), 0); };
    s.card = [](FbDataset& d) {
        d.setField(QStringLiteral("NAME"), QStringLiteral("Ромашка"));
        d.setField(QStringLiteral("PHONE"), QStringLiteral("+7 900 000-00-00"));
        d.setField(QStringLiteral("ADDRESS"), QStringLiteral("Тверская, 1"));
    };
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("0|Ромашка|+7 900 000-00-00|Тверская, 1|"));

    // The group is moved behind the list's back and then read again, so that the change below can
    // show it is kept.
    exec(s.db().conn(), QStringLiteral("update SPR_PRED set ID_GROUP = 3 where ID_PRED = 1"));
    s.list().refresh();
    s.card = [](FbDataset& d) {
        d.setField(QStringLiteral("KOMMENT"), QStringLiteral("поставщик"));
    };
    ASSERT_TRUE(s.list().change());
    // Only the comment was typed; the group 3 set outside and the other columns come through the
    // update unchanged.
    EXPECT_EQ(s.stored(columns, 1),
              QStringLiteral("3|Ромашка|+7 900 000-00-00|Тверская, 1|поставщик"));

    ASSERT_TRUE(s.list().remove());
    EXPECT_EQ(s.stored(columns, 1), QString());
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}
