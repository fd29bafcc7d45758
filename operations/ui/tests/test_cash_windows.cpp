/*
 * Tests the cash windows: the documents' journal and its card, the register of movements, and the
 * lists of items and counterparties. One scratch database serves the whole suite, so rows written
 * by one test remain for the next, and tests find their own by key or compare with a count taken
 * first. Cards and message boxes block the action that opens them, so the answer is prepared
 * before the action is triggered. What was saved is then read through a second connection, which
 * sees only committed data.
 */
#include "CashRows.h"
#include "FbTestDb.h"
#include "OlderRows.h"
#include "TabStripSteps.h"
#include "UiTestSupport.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/CashBooks.h"
#include "operations/CashDocs.h"
#include "operations/ui/UDocKassa.h"
#include "operations/ui/UEDocKassa.h"
#include "operations/ui/URegKassa.h"
#include "operations/ui/USprPred.h"
#include "operations/ui/USprStat.h"
#include "shell/DecimalEdit.h"
#include "shell/UConsts.h"
#include "shell/USelectPer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using CardMode = TListController::CardMode;

// Acts on the next modal window once it is up.
void whenModal(std::function<void(QWidget*)> act) {
    // The zero timer fires once an event loop runs, which here is the loop of the modal window
    // itself. It has to be armed before the action, because the action does not return until that
    // window is closed.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        // The assertion leaves only this lambda: the test is marked as failed and act is not run.
        ASSERT_NE(w, nullptr);
        act(w);
    });
}

// Fills the next document card; OK is pressed when fill returns true, else Cancel.
void withCard(std::function<bool(TFrmEDocKassa&)> fill) {
    whenModal([fill](QWidget* w) {
        auto* card = qobject_cast<TFrmEDocKassa*>(w);
        ASSERT_NE(card, nullptr);
        // accept() goes through the card's own checks, so OK can be refused and leave the card
        // open.
        fill(*card) ? card->accept() : card->reject();
    });
}

// Runs an action and counts the modal windows that came up meanwhile (each is closed).
int modalsDuring(const std::function<void()>& action) {
    int seen = 0;
    QTimer watch;
    // Closing the window ends its nested loop and lets the action go on. The timer repeats, so a
    // second window that follows the first is counted and closed as well.
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++seen;
            w->close();
        }
    });
    watch.start(0);
    action();
    return seen;
}

QStringList toolBarTexts(TListForm& list) {
    QStringList texts;
    for (QAction* a : list.toolBar()->actions())
        texts << a->text();
    return texts;
}

QStringList captions(TListForm& list) {
    QStringList out;
    // The model is asked, not the view, so a column hidden in the grid would be listed too.
    for (int c = 0; c < list.grid()->model()->columnCount(); ++c)
        out << list.grid()->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

QString cell(TListForm& list, int column) {
    // The dataset's row number is used directly as the model's row, which holds as long as the
    // grid shows the rows in dataset order.
    return list.grid()->model()->index(list.dataset().currentRow(), column).data().toString();
}

class CashWindows : public ::testing::Test {
protected:
    static constexpr int kCashier = CashRows::kCashier, kSafe = CashRows::kSafe,
                         kBar = CashRows::kBar, kRent = CashRows::kRent,
                         kChange = CashRows::kChange, kRomashka = CashRows::kRomashka;

    // Runs once for the suite. The structure has to be there before any row, and the cashier's
    // session is set before CashRows::Add, so the starting rows are written under it.
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->loadStructure();
        FbConnection& c = db->conn();
        TUserSession cashier;
        cashier.id_user = kCashier;
        cashier.User_Name = QStringLiteral("Кассир");
        SetSessionContext(c, cashier, QStringLiteral("1.0.0.0"));
        CashRows::Add(c);
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    void SetUp() override {
        // IdKassa is a global that a new card takes as its desk; TearDown puts it back to 0 so
        // that no later test inherits the safe.
        IdKassa = kSafe;
        session.id_user = kCashier;
        // Every right is off except the cash one. Tests switch more on in session.User_Law later,
        // and the open window is expected to follow.
        session.User_Law = AllRights(false);
        session.User_Law[Law::Cash] = true;
        docs = std::make_unique<TFrmDocKassa>(db->conn(), session, &clock);
        // The unique_ptr owns the window. If closing deleted it as well, the pointer would be left
        // dangling, and some tests close and show it again.
        docs->setAttribute(Qt::WA_DeleteOnClose, false);
        docs->show();
    }
    void TearDown() override { IdKassa = 0; }

    static void exec(const QString& sql) {
        FbQuery q(db->conn(), sql);
        q.exec();
    }
    // Reads the generator without moving it on, so repeated calls give the same shift, the one new
    // documents are expected to carry.
    static int smena() { return fbGetGenValue(db->conn(), QStringLiteral("GEN_ID_SMENA")); }

    // A new income with the amount in roubles typed into its card; its key.
    int addDoc(int roubles) {
        withCard([roubles](TFrmEDocKassa& c) {
            // A Decimal is given as its digits and its scale: 1500 roubles become 150000 with
            // scale 2, that is 1500.00.
            c.ESyma->setValue(Decimal{roubles * 100, 2});
            c.CmbPred->setCurrentIndex(c.CmbPred->findData(kRomashka));
            c.CmbStat->setCurrentIndex(c.CmbStat->findData(kChange));
            return true;
        });
        // trigger() returns only after the card has been closed, and the journal then stands on
        // the new document, so its key can be read from the current row.
        docs->AAdd->trigger();
        return docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    }

    // The document's movements as another workstation reads them, in order:
    // "operation put exp date shift".
    static QStringList movements(int idDoc) {
        // A fresh connection on each call sees what has been committed by now and nothing that is
        // still pending in the window's own transaction.
        auto other = db->attachAgain();
        // VID 2 marks the movements that come from cash documents. Sorting by ID_REG puts a
        // cancelling movement after the one it cancels.
        FbQuery q(*other, QStringLiteral("select VID_OPER, SYMA_PUT, SYMA_EXP, FDATE, ID_SMENA "
                                         "from REG_KASSA_MOVE where VID = 2 and ID_OSN = :ID "
                                         "order by ID_REG"));
        q.setParam(QStringLiteral("ID"), idDoc);
        q.exec();
        QStringList rows;
        // An income of 1500 reads as "3 1500.00 0.00" followed by date and shift; its cancelling
        // reads as "-3 0.00 1500.00" with the same tail.
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toDate().toString(Qt::ISODate), q.value(4).toString());
        return rows;
    }
    // The column list goes into the query as it is, and the values come back joined by a bar:
    // "IS_DEL, SYMA" of a deleted document of 1200 gives "1|1200.00". A key that is not found
    // gives an empty string.
    static QString stored(int idDoc, const QString& columns) {
        auto other = db->attachAgain();
        FbQuery q(
            *other,
            QStringLiteral("select %1 from DOC_KASSA where ID_DOC = %2").arg(columns).arg(idDoc));
        q.exec();
        if (!q.next())
            return {};
        QStringList values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values << q.value(i).toString();
        return values.join(u'|');
    }

    // The clock is fixed when the test starts, so the expected date stays the same even if the
    // test runs past midnight.
    QString today() const { return clock.now().date().toString(Qt::ISODate); }

    static FbTestDb* db;
    TUserSession session;
    FixedClock clock{QDateTime::currentDateTime()};
    // Declared after session and clock, and therefore destroyed before them: the window holds a
    // pointer to the clock and must not outlive it.
    std::unique_ptr<TFrmDocKassa> docs;
};
FbTestDb* CashWindows::db = nullptr;

// Column positions in the journal's grid, from Kod at 0 to Smena at 11. They follow the captions
// checked in the first test, so a column moved in the window has to be moved here too.
enum DocColumn { Kod, Vid, Date, Kassa, Stat, Sotr, Pred, Komment, Author, Syma, Deleted, Smena };

} // namespace

TEST_F(CashWindows, TheJournalHasItsActionsColumnsAndTodaysPeriod) {
    EXPECT_EQ(docs->windowTitle(), QStringLiteral("Кассовые документы"));
    EXPECT_EQ(toolBarTexts(*docs), (QStringList{"Добавить", "Удалить", "Изменить", "Период",
                                                "Обновить", "Печать", "Помощь", "Закрыть"}));
    EXPECT_EQ(captions(*docs),
              (QStringList{"Код", "Вид", "Дата", "Касса", "Статья", "Сотрудник", "Контрагент",
                           "Комментарий", "Автор", "Сумма", "Удален", "Смена"}));
    EXPECT_EQ(docs->ARefresh->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(docs->AHelp->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(docs->ACancel->shortcut(), QKeySequence(Qt::Key_Escape));
    // Both ends of the period open on the clock's day, so the journal starts with today's
    // documents only.
    EXPECT_EQ(docs->beg_per, clock.now().date());
    EXPECT_EQ(docs->end_per, clock.now().date());
    EXPECT_FALSE(docs->APrint->isEnabled()); // no print menu is built
}

TEST_F(CashWindows, NewIncomeToTheSafeFollowsTheLastSaleAndPutsTheMoneyIn) {
    // Takes the next number for a sale from GEN_ID_DOC. The cash document made below must get the
    // number right after it, which shows that both kinds are numbered from one generator.
    const int lastSale = fbGetNextId(db->conn(), QStringLiteral("GEN_ID_DOC"));
    exec(QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE) values (%1, current_date)")
             .arg(lastSale));
    // The checks run in a lambda inside trigger(). This flag proves that the card came up and the
    // lambda reached its end; without it a card that did not open could go unnoticed here.
    bool checked = false;
    withCard([&](TFrmEDocKassa& c) {
        EXPECT_EQ(c.windowTitle(), QStringLiteral("Кассовый документ"));
        EXPECT_EQ(c.EId->text(), QString());
        EXPECT_EQ(c.EDate->date(), clock.now().date());
        EXPECT_EQ(c.ENum->value(), 0);
        EXPECT_EQ(c.CmbKassa->currentText(), QStringLiteral("Сейф"));
        EXPECT_EQ(c.CmbSotr->currentText(), QStringLiteral("Кассир"));
        EXPECT_EQ(c.CmbStat->currentText(), QString()); // the empty first item
        // The two combos show "nothing" differently: the item combo stands on an empty first
        // entry, the counterparty combo has no entry chosen at all.
        EXPECT_EQ(c.CmbPred->currentIndex(), -1);       // no counterparty: nothing chosen
        EXPECT_EQ(c.CmbVid->currentText(), QStringLiteral("Приход"));
        EXPECT_EQ(c.ESmena->value(), smena());
        EXPECT_FALSE(c.ESmena->isEnabled()); // only with right 28
        for (QWidget* w : std::initializer_list<QWidget*>{c.EDate, c.CmbKassa, c.ESyma})
            EXPECT_TRUE(w->isEnabled());
        c.ESyma->setValue(Decimal{150000, 2});
        checked = true;
        return true;
    });
    docs->AAdd->trigger();
    ASSERT_TRUE(checked);
    const int id = docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    EXPECT_EQ(id, lastSale + 1);
    // One movement: operation 3, 1500.00 put in and 0.00 taken out, on today's date and in the
    // current shift.
    EXPECT_EQ(movements(id),
              QStringList{QStringLiteral("3 1500.00 0.00 %1 %2").arg(today()).arg(smena())});
    EXPECT_EQ(cell(*docs, Vid), QStringLiteral("Приход"));
    EXPECT_EQ(cell(*docs, Kassa), QStringLiteral("Сейф"));
    EXPECT_EQ(cell(*docs, Author), QStringLiteral("Кассир"));
    // The grid shows the amount in the locale's format, while the database text above has a plain
    // point, so the two are compared with different strings.
    EXPECT_EQ(cell(*docs, Syma), (Decimal{150000, 2}.toLocaleString(QLocale(), 2)));
    // The deleted mark is a check box, so its state is read through CheckStateRole and not as
    // text.
    EXPECT_EQ(docs->grid()
                  ->model()
                  ->index(docs->dataset().currentRow(), Deleted)
                  .data(Qt::CheckStateRole),
              Qt::Unchecked);
}

TEST_F(CashWindows, AChangeWithTheAmountRightRewritesTheMovementAndKeepsWhatWasDisabled) {
    const int id = addDoc(1500);
    // These fields are kept to show that a change of the amount leaves the rest of the document as
    // it was, the disabled date and desk included.
    const QString before =
        stored(id, QStringLiteral("DOCDATE, ID_KASSA, ID_PRED, ID_STAT, ID_SOTR"));
    // The right is given after the window was built, so this also shows that the card is opened
    // with the rights as they are at that moment.
    session.User_Law[Law::PaymentSums] = true;
    withCard([id](TFrmEDocKassa& c) {
        EXPECT_EQ(c.EId->text(), QString::number(id));
        EXPECT_FALSE(c.EDate->isEnabled());
        EXPECT_FALSE(c.CmbKassa->isEnabled());
        EXPECT_TRUE(c.ESyma->isEnabled());
        c.ESyma->setValue(Decimal{120000, 2});
        return true;
    });
    docs->AMod->trigger();
    // Still a single movement, now of 1200.00: the change replaces the old 1500.00 instead of
    // adding a correction beside it.
    EXPECT_EQ(movements(id),
              QStringList{QStringLiteral("3 1200.00 0.00 %1 %2").arg(today()).arg(smena())});
    EXPECT_EQ(stored(id, QStringLiteral("DOCDATE, ID_KASSA, ID_PRED, ID_STAT, ID_SOTR")), before);

    // An untouched OK without the right changes nothing.
    session.User_Law[Law::PaymentSums] = false;
    // Every listed column is compared, so even a field that the card only shows would be noticed
    // if an untouched OK altered it.
    const QString all = stored(id, QStringLiteral("DOCDATE, DOCNUM, VID, SYMA, ID_KASSA, ID_STAT, "
                                                  "ID_PRED, ID_SOTR, ID_SMENA, KOMMENT"));
    withCard([](TFrmEDocKassa&) { return true; });
    docs->AMod->trigger();
    EXPECT_EQ(stored(id, QStringLiteral("DOCDATE, DOCNUM, VID, SYMA, ID_KASSA, ID_STAT, ID_PRED, "
                                        "ID_SOTR, ID_SMENA, KOMMENT")),
              all);
    EXPECT_EQ(movements(id).size(), 1);
}

TEST_F(CashWindows, DeleteMarksOnceAskingAndTheDeletedDocumentNeitherOpensNorDeletesAgain) {
    const int id = addDoc(1200);
    QString question;
    // The answer is armed first because trigger() blocks in the question. The text is written
    // through the pointer, so question must live until then.
    answer(QMessageBox::Yes, &question);
    docs->ADel->trigger();
    EXPECT_EQ(question, QStringLiteral("Удалить?"));
    // Deleting keeps the income and adds its opposite: 1200.00 in under 3, then 1200.00 out under
    // -3, which together leave the desk as it was.
    EXPECT_EQ(movements(id),
              (QStringList{QStringLiteral("3 1200.00 0.00 %1 %2").arg(today()).arg(smena()),
                           QStringLiteral("-3 0.00 1200.00 %1 %2").arg(today()).arg(smena())}));
    EXPECT_EQ(docs->grid()
                  ->model()
                  ->index(docs->dataset().currentRow(), Deleted)
                  .data(Qt::CheckStateRole),
              Qt::Checked);

    // Zero windows means that neither the question nor the card came up for a document that is
    // already deleted.
    EXPECT_EQ(modalsDuring([this] { docs->ADel->trigger(); }), 0);
    EXPECT_EQ(modalsDuring([this] { docs->AMod->trigger(); }), 0);
    EXPECT_EQ(movements(id).size(), 2);
    // The document itself stays with its amount; only the mark has changed.
    EXPECT_EQ(stored(id, QStringLiteral("IS_DEL, SYMA")), QStringLiteral("1|1200.00"));
}

TEST_F(CashWindows, NoAnswerLeavesTheDocumentLive) {
    const int id = addDoc(100);
    answer(QMessageBox::No);
    docs->ADel->trigger();
    EXPECT_EQ(stored(id, QStringLiteral("IS_DEL")), QStringLiteral("0"));
    EXPECT_EQ(movements(id).size(), 1);
}

TEST_F(CashWindows, ADocumentDeletedOnAnotherWorkstationIsShownDeletedWithoutAQuestion) {
    const int id = addDoc(500);
    auto other = db->attachAgain();
    FbQuery(*other, QStringLiteral("update DOC_KASSA set IS_DEL = 1 where ID_DOC = %1").arg(id))
        .exec();
    // Until this commit the journal's connection cannot see the mark, and the test would not be
    // about a document deleted elsewhere.
    other->defaultTransaction().commit();

    EXPECT_EQ(modalsDuring([this] { docs->ADel->trigger(); }), 0);
    // The income and one more movement: a second attempt to delete has not booked the cancelling
    // twice.
    EXPECT_EQ(movements(id).size(), 2);
    EXPECT_EQ(docs->grid()
                  ->model()
                  ->index(docs->dataset().currentRow(), Deleted)
                  .data(Qt::CheckStateRole),
              Qt::Checked);
}

TEST_F(CashWindows, WithoutADeskOkAsksForOneUntilOneIsChosen) {
    // With no desk set for the workstation, the card opens with none chosen.
    IdKassa = 0;
    QString message;
    int refused = 0;
    withCard([&](TFrmEDocKassa& c) {
        EXPECT_EQ(c.CmbKassa->currentIndex(), -1);
        c.ESyma->setValue(Decimal{1000, 2});
        // Armed inside the card's own step, because the accept() below opens the message box and
        // waits in it.
        answer(QMessageBox::Ok, &message);
        c.accept();
        // A refused OK leaves the card visible and without an accepted result; both are needed for
        // it to count.
        refused += c.isVisible() && c.result() != QDialog::Accepted;
        c.CmbKassa->setCurrentIndex(c.CmbKassa->findData(kBar));
        return true;
    });
    docs->AAdd->trigger();
    EXPECT_EQ(message, QStringLiteral("Выберите кассу"));
    EXPECT_EQ(refused, 1);
    const int id = docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    // 2 is the bar's key, chosen after the refusal, and 1000 with scale 2 is stored as 10.00.
    EXPECT_EQ(stored(id, QStringLiteral("ID_KASSA, SYMA")), QStringLiteral("2|10.00"));
}

TEST_F(CashWindows, RightsOpenTheCardsEditorsOnAddAndChange) {
    // Puts a document in the journal, so that the cards opened for a change have a row to show.
    addDoc(50);
    // One row of the table: the only rights switched on, how the card is opened, and which of the
    // date, desk, amount and shift may then be edited.
    struct Case {
        std::vector<int> rights;
        CardMode mode;
        bool date, kassa, syma, smena;
    };
    // On adding, date, desk and amount are open without any of these rights. On changing, each
    // right opens just its own editor. The shift needs its right in both modes.
    const Case cases[] = {
        {{}, CardMode::Add, true, true, true, false},
        {{Law::ShiftNumbers}, CardMode::Add, true, true, true, true},
        {{}, CardMode::Change, false, false, false, false},
        {{Law::PaymentSums}, CardMode::Change, false, false, true, false},
        {{Law::CashDocKassa}, CardMode::Change, false, true, false, false},
        {{Law::CashDocDate}, CardMode::Change, true, false, false, false},
        {{Law::ShiftNumbers}, CardMode::Change, false, false, false, true},
    };
    for (const Case& k : cases) {
        TUserLaw law = AllRights(false);
        for (int r : k.rights)
            law[r] = true;
        // The card is built directly on the journal's dataset and shown without exec(), so it does
        // not block; reject() closes it without saving.
        TFrmEDocKassa card(docs->dataset(), law, k.mode, docs.get());
        card.show();
        EXPECT_EQ(card.EDate->isEnabled(), k.date) << k.rights.size() << int(k.mode);
        EXPECT_EQ(card.CmbKassa->isEnabled(), k.kassa) << k.rights.size() << int(k.mode);
        EXPECT_EQ(card.ESyma->isEnabled(), k.syma) << k.rights.size() << int(k.mode);
        EXPECT_EQ(card.ESmena->isEnabled(), k.smena) << k.rights.size() << int(k.mode);
        card.reject();
    }
}

TEST_F(CashWindows, TheCardsRangesHoldAnyAmountNumberAndShift) {
    addDoc(1);
    TFrmEDocKassa card(docs->dataset(), AllRights(true), CardMode::Add, docs.get());
    card.show();
    EXPECT_EQ(card.ESyma->scale(), 2);
    // Fourteen nines with scale 2 are 999 999 999 999.99, the largest amount the editor takes.
    EXPECT_EQ(card.ESyma->maximum(), (Decimal{99999999999999, 2}));
    EXPECT_EQ(card.ENum->minimum(), 0);
    EXPECT_EQ(card.ENum->maximum(), 2147483647);
    EXPECT_EQ(card.ESmena->minimum(), 0);
    // The current shift is the upper limit, so a shift that has not begun yet cannot be entered.
    EXPECT_EQ(card.ESmena->maximum(), smena());
    card.reject();
}

// A step of modalsAnswered: the document card, given to the test and closed with OK.
std::function<void(QWidget*)> onCard(std::function<void(TFrmEDocKassa&)> fill) {
    return [fill](QWidget* w) {
        auto* card = qobject_cast<TFrmEDocKassa*>(w);
        ASSERT_NE(card, nullptr);
        fill(*card);
        // If the card's checks object, accept() opens a message box, and that box is then the next
        // step of modalsAnswered.
        card->accept();
    };
}

// Sends real key presses, so the text passes through the editor's own input handling, which
// setValue would go round.
void typeAmount(TFrmEDocKassa& c, const char* text) {
    c.ESyma->clear();
    QTest::keyClicks(c.ESyma, QString::fromLatin1(text));
}

TEST_F(CashWindows, ANegativeOrZeroAmountIsRefusedWithItsReasonAndTheCardShowsWhatWasTyped) {
    const int before = docs->dataset().rowCount();
    QStringList shown;
    const QString refused = QString::fromUtf8(kCashSymaNotPositive);
    const QString title = QStringLiteral("Кассовый документ");
    // Three rounds: -500 is refused, 0 is refused, 500 is saved. The result lists each window in
    // turn, a card by its title and a message box by its text, which gives five entries.
    const QStringList seen = modalsAnswered(
        [this] { docs->AAdd->trigger(); },
        {onCard([&](TFrmEDocKassa& c) {
             typeAmount(c, "-500");
             shown << c.ESyma->text();
         }),
         pressBox(QMessageBox::Ok), onCard([&](TFrmEDocKassa& c) {
             shown << c.ESyma->text(); // what was typed, not 0
             EXPECT_EQ(c.ESyma->value(), (Decimal{-50000, 2}));
             typeAmount(c, "0");
         }),
         pressBox(QMessageBox::Ok), onCard([&](TFrmEDocKassa& c) { typeAmount(c, "500"); })});
    EXPECT_EQ(seen, (QStringList{title, refused, title, refused, title}));
    // The first text is as typed; the second is the same number in the editor's own format, as the
    // card shows it after the refusal.
    EXPECT_EQ(shown, (QStringList{"-500", DecimalEdit(2).textOf(Decimal{-50000, 2})}));
    // OK was pressed three times, but only the last one added a row.
    ASSERT_EQ(docs->dataset().rowCount(), before + 1);
    const int id = docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    EXPECT_EQ(stored(id, QStringLiteral("SYMA, VID")), QStringLiteral("500.00|1"));
    EXPECT_EQ(movements(id),
              QStringList{QStringLiteral("3 500.00 0.00 %1 %2").arg(today()).arg(smena())});
}

// As a cashier met it: 999 999 999 999,00 typed into a cash document was saved without a
// word. A sum above the settings' limit, and an expense above the desk's cash, are asked about
// (No by default); No opens the card again with what was typed, Yes saves it.
TEST_F(CashWindows, ASumBeyondReasonIsAskedAboutBeforeItIsSaved) {
    // A desk of its own, so its cash starts from nothing and the balance named below does not
    // depend on what other tests put into the safe.
    exec(QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (43, 'Касса у входа')"));
    db->conn().defaultTransaction().commitRetaining();
    IdKassa = 43;
    const int before = docs->dataset().rowCount();
    auto money = [](qint64 kopecks) { return Decimal{kopecks, 2}.toLocaleString(QLocale(), 2); };
    const QString title = QStringLiteral("Кассовый документ");
    // The limit is 10000000 with scale 2, that is 100 000.00. A sum above it gets this line in the
    // question.
    const QString limit = QString::fromUtf8(kCashSymaAboveLimit).arg(money(10000000));
    // 99999999999900 with scale 2 is 999 999 999 999.00, the sum typed below.
    const QString typo =
        limit + u'\n' + QString::fromUtf8(kCashSaveQuestion).arg(money(99999999999900));
    QString typed;
    bool noByDefault = false;
    const QStringList seen =
        modalsAnswered([this] { docs->AAdd->trigger(); },
                       {onCard([](TFrmEDocKassa& c) {
                            c.CmbStat->setCurrentIndex(c.CmbStat->findData(kChange));
                            typeAmount(c, "999999999999");
                        }),
                        [&](QWidget* w) {
                            auto* box = qobject_cast<QMessageBox*>(w);
                            ASSERT_NE(box, nullptr);
                            // The two calls return different pointer types, so one is cast before
                            // comparing. With No as the default, pressing Enter by habit does not
                            // save the sum.
                            noByDefault = static_cast<QAbstractButton*>(box->defaultButton()) ==
                                          box->button(QMessageBox::No);
                            box->button(QMessageBox::No)->click();
                        },
                        [&](QWidget* w) {
                            auto* card = qobject_cast<TFrmEDocKassa*>(w);
                            ASSERT_NE(card, nullptr);
                            // After No the card is up again and still holds the typed sum; it is
                            // then cancelled, so nothing may be added.
                            typed = card->ESyma->text();
                            card->reject();
                        }});
    EXPECT_EQ(seen, (QStringList{title, typo, title}));
    EXPECT_TRUE(noByDefault);
    EXPECT_EQ(typed, DecimalEdit(2).textOf(Decimal{99999999999900, 2}));
    EXPECT_EQ(docs->dataset().rowCount(), before);

    // 150 000,00 in, answered Yes; then 200 000,00 out of the 150 000,00 there is.
    const QStringList income =
        modalsAnswered([this] { docs->AAdd->trigger(); },
                       {onCard([](TFrmEDocKassa& c) {
                            c.CmbStat->setCurrentIndex(c.CmbStat->findData(kChange));
                            typeAmount(c, "150000");
                        }),
                        pressBox(QMessageBox::Yes)});
    // An income of 150 000.00 is over the limit, but it adds to the desk, so the question has no
    // line about the balance.
    EXPECT_EQ(income,
              (QStringList{title, limit + u'\n' +
                                      QString::fromUtf8(kCashSaveQuestion).arg(money(15000000))}));
    const int in = docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    EXPECT_EQ(movements(in),
              QStringList{QStringLiteral("3 150000.00 0.00 %1 %2").arg(today()).arg(smena())});
    const QStringList expense = modalsAnswered(
        [this] { docs->AAdd->trigger(); },
        {onCard([](TFrmEDocKassa& c) {
             c.CmbStat->setCurrentIndex(c.CmbStat->findData(kRent)); // an expense item
             typeAmount(c, "200000");
         }),
         pressBox(QMessageBox::Yes)});
    // The expense earns both remarks in one box: 200 000.00 is above the limit of 100 000.00 and
    // above the 150 000.00 on the desk. They come line by line, with the question last.
    EXPECT_EQ(
        expense,
        (QStringList{title, QStringList{limit,
                                        QString::fromUtf8(kCashExpenseAboveBalance)
                                            .arg(QStringLiteral("Касса у входа"), money(15000000)),
                                        QString::fromUtf8(kCashSaveQuestion).arg(money(20000000))}
                                .join(u'\n')}));
    const int out = docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    // An expense is operation -4, and its sum stands in the second amount, the one taken out.
    EXPECT_EQ(movements(out),
              QStringList{QStringLiteral("-4 0.00 200000.00 %1 %2").arg(today()).arg(smena())});
    EXPECT_EQ(cell(*docs, Vid), QStringLiteral("Расход"));
    EXPECT_EQ(cell(*docs, Syma), money(20000000));
    // Of the three documents tried, the two answered Yes are there.
    EXPECT_EQ(docs->dataset().rowCount(), before + 2);
}

TEST_F(CashWindows, AnItemSetsTheKindAndAnItemOfTheOtherKindIsRefused) {
    QStringList kinds;
    const QStringList seen = modalsAnswered(
        [this] { docs->AAdd->trigger(); },
        {onCard([&](TFrmEDocKassa& c) {
             typeAmount(c, "300");
             // Choosing an item sets the kind to match: rent gives "Расход", change gives
             // "Приход", and rent again would give "Расход" if the kind were not then changed by
             // hand.
             c.CmbStat->setCurrentIndex(c.CmbStat->findData(kRent));
             kinds << c.CmbVid->currentText();
             c.CmbStat->setCurrentIndex(c.CmbStat->findData(kChange));
             kinds << c.CmbVid->currentText();
             c.CmbStat->setCurrentIndex(c.CmbStat->findData(kRent));
             // "Приход" picked again by hand, under the expense item.
             c.CmbVid->setCurrentIndex(c.CmbVid->findData(kCashIncome));
             kinds << c.CmbVid->currentText();
         }),
         pressBox(QMessageBox::Ok), onCard([&](TFrmEDocKassa& c) {
             // The refused card comes back with item and kind as the user left them, so only the
             // kind needs correcting.
             kinds << c.CmbStat->currentText() + QLatin1Char('/') + c.CmbVid->currentText();
             c.CmbVid->setCurrentIndex(c.CmbVid->findData(kCashExpense));
         })});
    EXPECT_EQ(kinds, (QStringList{"Расход", "Приход", "Приход", "Аренда/Приход"}));
    ASSERT_EQ(seen.size(), 3);
    // The message names the chosen kind, the item, and the kind that item belongs to, in that
    // order.
    EXPECT_EQ(seen[1], QString::fromUtf8(kCashKindMismatch).arg("Приход", "Аренда", "Расход"));
    const int id = docs->dataset().field(QStringLiteral("ID_DOC")).toInt();
    // The direction lies in VID, -1 for an expense, while the amount stays positive.
    EXPECT_EQ(stored(id, QStringLiteral("VID, ID_STAT, SYMA")), QStringLiteral("-1|4|300.00"));
    EXPECT_EQ(movements(id),
              QStringList{QStringLiteral("-4 0.00 300.00 %1 %2").arg(today()).arg(smena())});
}

TEST_F(CashWindows, AnItemDeletedWhileNamedShowsAnEmptyItemInTheJournal) {
    // An item of its own, so deleting it does not disturb the tests that use the shared items.
    exec(QStringLiteral("insert into SPR_STAT (ID_STAT, NAME, VID) values (41, 'Разовая', 1)"));
    withCard([](TFrmEDocKassa& c) {
        c.CmbStat->setCurrentIndex(c.CmbStat->findData(41));
        c.ESyma->setValue(Decimal{100, 2});
        return true;
    });
    docs->AAdd->trigger();
    EXPECT_EQ(cell(*docs, Stat), QStringLiteral("Разовая"));
    // Removes the item while the document still holds its key, a state the journal has to be able
    // to show.
    DeleteAsOlderVersion(db->conn(), QStringLiteral("SPR_STAT"), QStringLiteral("ID_STAT = 41"));
    docs->ARefresh->trigger();
    // The key no longer finds a name, so the cell is empty instead of keeping the old text.
    EXPECT_EQ(cell(*docs, Stat), QString());
}

TEST_F(CashWindows, ThePeriodDialogShowsTheWindowsPeriodAndRefusesAReversedOne) {
    addDoc(5);
    const QDate d = clock.now().date();
    QStringList told;
    whenModal([d, &told](QWidget* w) {
        auto* dlg = qobject_cast<TFrmSelectPer*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->CalBeg->date(), d);
        EXPECT_EQ(dlg->CalEnd->date(), d);
        // Collects the dialog's messages in place of a message box, which would block this step.
        dlg->Message = [&told](const QString& text) { told << text; };
        dlg->CalBeg->setDate(d);
        // The end is one day before the beginning, so this accept() must be refused with exactly
        // one message.
        dlg->CalEnd->setDate(d.addDays(-1));
        dlg->accept();
        // Still open: the dates are corrected and taken.
        dlg->CalBeg->setDate(d.addDays(-1));
        dlg->accept();
    });
    docs->ASelectPer->trigger();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(docs->beg_per, d.addDays(-1));
    EXPECT_EQ(docs->end_per, d.addDays(-1));
    // The period is now yesterday alone, and the document added above is of today, so the list is
    // empty.
    EXPECT_EQ(docs->dataset().rowCount(), 0);
    // The new period is read by the list itself, whatever the state of its "Обновить".
    docs->ARefresh->setEnabled(false);
    docs->SetPeriod(d.addDays(-1), d);
    EXPECT_GT(docs->dataset().rowCount(), 0);
}

TEST_F(CashWindows, OpeningThePrintMenuHandsTheCurrentDocumentToTheReports) {
    QList<int> tips;
    int printed = -1;
    // SetUp has already shown the window without these callbacks, so the menu was not built then;
    // that is why the window is closed and shown again below.
    docs->preparePrintList = [&](int tip, QMenu* menu) {
        tips << tip;
        menu->addAction(QStringLiteral("Приходный ордер"));
    };
    docs->setPrintDocument = [&](int idDoc) { printed = idDoc; };
    // Opened anew, the window builds its print menu.
    docs->close();
    docs->show();
    // The menu is asked for once, with the number that stands for this window.
    EXPECT_EQ(tips, QList<int>{2});
    EXPECT_TRUE(docs->APrint->isEnabled());
    const int id = addDoc(7);
    // The signal is sent by hand, because popping up a real menu would wait for the user. Its
    // handler passes on the key of the current document.
    emit docs->PrintMenu->aboutToShow();
    EXPECT_EQ(printed, id);
}

TEST_F(CashWindows, TheRegisterShowsTodaysMovementsByCaption) {
    const int id = addDoc(300);
    answer(QMessageBox::Yes);
    docs->ADel->trigger();

    TFrmRegKassa reg(db->conn(), &clock);
    // The register lives on the stack, so closing must not delete it.
    reg.setAttribute(Qt::WA_DeleteOnClose, false);
    reg.show();
    EXPECT_EQ(reg.windowTitle(), QStringLiteral("Регистр Касса"));
    EXPECT_EQ(toolBarTexts(reg), (QStringList{"Период", "Обновить", "Закрыть"}));
    EXPECT_EQ(captions(reg), (QStringList{"Код", "Дата", "Вид", "№ осн", "Операция", "Приход",
                                          "Расход", "Касса", "Контрагент", "Сотрудник", "Статья",
                                          "Комментарий", "Автор", "Дата / время", "Смена"}));
    // Movements are only looked at here; they cannot be changed from the register.
    EXPECT_FALSE(reg.AMod->isEnabled());
    QStringList shown;
    // The register also holds today's movements of other tests, so only rows whose "№ осн" in
    // column 3 is this document's key are kept.
    for (int row = 0; row < reg.dataset().rowCount(); ++row) {
        auto text = [&](int c) { return reg.grid()->model()->index(row, c).data().toString(); };
        if (text(3) == QString::number(id))
            shown << QStringLiteral("%1/%2/%3/%4/%5/%6")
                         .arg(text(2), text(4), text(5), text(6), text(7), text(8));
    }
    const QString sum = Decimal{30000, 2}.toLocaleString(QLocale(), 2);
    const QString zero = Decimal{0, 2}.toLocaleString(QLocale(), 2);
    // The income and its cancelling mirror each other: the sum stands under "Приход" in the first
    // and under "Расход" in the second, with the same desk and counterparty.
    EXPECT_EQ(shown,
              (QStringList{
                  QStringLiteral("Касса/Внесение денег в кассу/%1/%2/Сейф/Ромашка").arg(sum, zero),
                  QStringLiteral("Касса/Отмена внесения денег в кассу/%1/%2/Сейф/Ромашка")
                      .arg(zero, sum)}));
}

// "Регистр касса" and the cash documents' journal as tabs: however a tab is brought back
// (clicked again, minimised, "Восстановить", "Развернуть"), its window keeps the period the user
// chose, its current row and where its list was scrolled.
TEST_F(CashWindows, WindowsBroughtBackThroughTheirTabsKeepTheirPeriodRowAndScroll) {
    // Forty days back keeps the chosen period clear of today, so documents added by the tests do
    // not fall into it.
    const QDate from = clock.now().date().addDays(-40);
    // i % 5 spreads the 80 rows over five days, 16 on each, so the period from the first day to
    // the fourth after it holds all of them.
    for (int i = 0; i < 80; ++i)
        exec(QStringLiteral("insert into REG_KASSA_MOVE (FDATE, VID, ID_OSN, VID_OPER, SYMA_PUT, "
                            "ID_KASSA) values ('%1', 2, %2, 1, 10, %3)")
                 .arg(from.addDays(i % 5).toString(Qt::ISODate))
                 .arg(900000 + i)
                 .arg(kSafe));
    addDoc(11);
    TabFrame tabs;
    auto* reg = new TFrmRegKassa(db->conn(), &clock);
    auto* journal = new TFrmDocKassa(db->conn(), session, &clock);
    TvrMDITabButton* regTab = tabs.open(reg, QStringLiteral("Регистр Касса"));
    TvrMDITabButton* journalTab = tabs.open(journal, QStringLiteral("Кассовые документы"));
    ASSERT_NE(regTab, nullptr);
    ASSERT_NE(journalTab, nullptr);

    // The user chooses a past period in the register, goes down its list and picks a row.
    regTab->Show();
    // Lets the window finish its layout before the list is scrolled; positions measured earlier
    // could still shift.
    QApplication::processEvents();
    reg->SetPeriod(from, from.addDays(4));
    const int rows = reg->dataset().rowCount();
    ASSERT_EQ(rows, 80);
    const QModelIndex picked = reg->grid()->model()->index(57, 0);
    reg->grid()->setCurrentIndex(picked);
    // Row 57 of 80 is centred, so the list has to be scrolled away from the top; a position of 0
    // would prove nothing when compared later.
    reg->grid()->scrollTo(picked, QAbstractItemView::PositionAtCenter);
    const int regRow = reg->dataset().currentRow();
    ASSERT_EQ(regRow, 57);
    const int scroll = reg->grid()->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    // The key is remembered beside the row number, since the same row number could hold another
    // movement after a reread.
    const int pickedId = reg->dataset().field(QStringLiteral("ID_REG")).toInt();
    // Meanwhile a movement of today is written: neither list reads it until "Обновить".
    addDoc(12);

    // The whole state is checked after each step, and the step's name is printed, so a failure
    // tells which way of bringing the tab back lost it.
    for (const TabStep& step : TabStripSteps(*tabs.strip, regTab, journalTab)) {
        step.run();
        QApplication::processEvents();
        // Dates are compared as plain strings so that a failure prints them readably.
        EXPECT_EQ(reg->beg_per.toString(Qt::ISODate).toStdString(),
                  from.toString(Qt::ISODate).toStdString())
            << step.what;
        EXPECT_EQ(reg->end_per.toString(Qt::ISODate).toStdString(),
                  from.addDays(4).toString(Qt::ISODate).toStdString())
            << step.what;
        EXPECT_EQ(reg->dataset().rowCount(), rows) << step.what;
        EXPECT_EQ(reg->dataset().currentRow(), regRow) << step.what;
        EXPECT_EQ(reg->dataset().field(QStringLiteral("ID_REG")).toInt(), pickedId) << step.what;
        EXPECT_EQ(reg->grid()->currentIndex().row(), regRow) << step.what;
        EXPECT_EQ(reg->grid()->verticalScrollBar()->value(), scroll) << step.what;
    }
    // The count is taken just before the second round, in which the two tabs change roles, and
    // must stay the same through every step.
    const int journalRows = journal->dataset().rowCount();
    for (const TabStep& step : TabStripSteps(*tabs.strip, journalTab, regTab)) {
        step.run();
        QApplication::processEvents();
        EXPECT_EQ(journal->beg_per, clock.now().date()) << step.what;
        EXPECT_EQ(journal->dataset().rowCount(), journalRows) << step.what;
    }
    // "Обновить" reads the chosen period anew.
    regTab->Show();
    reg->ARefresh->trigger();
    EXPECT_EQ(reg->beg_per, from);
    // Still 80: the movement written meanwhile is of today and lies outside the chosen period.
    EXPECT_EQ(reg->dataset().rowCount(), rows);
}

TEST_F(CashWindows, ItemsAndCounterpartiesAddThroughTheirCards) {
    TFrmSprStat items(db->conn());
    items.setAttribute(Qt::WA_DeleteOnClose, false);
    items.show();
    EXPECT_EQ(items.windowTitle(), QStringLiteral("Статьи доходов и расходов"));
    EXPECT_EQ(toolBarTexts(items),
              (QStringList{"Добавить", "Удалить", "Изменить", "Помощь", "Закрыть"}));
    // One "Вид": the item's kind (the column VID_MOVE, which nothing writes, is not shown).
    EXPECT_EQ(captions(items),
              (QStringList{"Код", "Порядок", "Вид", "Наименование", "Комментарий"}));
    whenModal([](QWidget* w) {
        auto* card = qobject_cast<TFrmESprStat*>(w);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Статья доходов / расходов"));
        // A new item starts with order 1 and the income kind; the user changes only what differs.
        EXPECT_EQ(card->EIdx->value(), 1);
        EXPECT_EQ(card->CmbVid->currentText(), QStringLiteral("Приход"));
        // -1 is the expense kind, shown in the list as "Расход".
        card->CmbVid->setCurrentIndex(card->CmbVid->findData(-1));
        card->EName->setText(QStringLiteral("Хозрасходы"));
        card->accept();
    });
    items.AAdd->trigger();
    // Columns 2 and 3 are the kind and the name, counted as in the captions above.
    EXPECT_EQ(cell(items, 2), QStringLiteral("Расход"));
    EXPECT_EQ(cell(items, 3), QStringLiteral("Хозрасходы"));

    TFrmSprPred preds(db->conn());
    preds.setAttribute(Qt::WA_DeleteOnClose, false);
    preds.show();
    EXPECT_EQ(preds.windowTitle(), QStringLiteral("Контрагенты"));
    EXPECT_EQ(captions(preds),
              (QStringList{"Код", "Наименование", "Телефон", "Адрес", "Комментарий"}));
    whenModal([](QWidget* w) {
        auto* card = qobject_cast<TFrmESprPred*>(w);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Контрагент"));
        card->EName->setText(QStringLiteral("Лютик"));
        card->EPhone->setText(QStringLiteral("+7 900 111-22-33"));
        card->accept();
    });
    preds.AAdd->trigger();
    EXPECT_EQ(cell(preds, 1), QStringLiteral("Лютик"));
    EXPECT_EQ(cell(preds, 2), QStringLiteral("+7 900 111-22-33"));
    QString question;
    answer(QMessageBox::Yes, &question);
    preds.ADel->trigger();
    EXPECT_EQ(question, QStringLiteral("Удалить?"));
}

// Not a check: the windows as a user sees them, for a look by eye (BRINDOVA_SHOT_DIR).
TEST_F(CashWindows, Picture) {
    const QString dir = qEnvironmentVariable("BRINDOVA_SHOT_DIR");
    // Without a folder to save into there is nothing to do, so an ordinary run skips this test.
    if (dir.isEmpty())
        GTEST_SKIP() << "BRINDOVA_SHOT_DIR not set";
    // As the program shows them (it speaks Russian).
    const QLocale was;
    // Set before the windows below are built, so that they are created under the Russian locale.
    // The journal from SetUp is older than this, which is why it is made anew. The former locale
    // is put back at the end for later tests.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto save = [&dir](QWidget& w, const char* name) {
        w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    };
    docs = std::make_unique<TFrmDocKassa>(db->conn(), session, &clock);
    docs->setAttribute(Qt::WA_DeleteOnClose, false);
    docs->show();
    addDoc(1500);
    withCard([](TFrmEDocKassa& c) {
        c.CmbVid->setCurrentIndex(c.CmbVid->findData(-1));
        c.ESyma->setValue(Decimal{12345678, 2});
        c.EKomment->setText(QStringLiteral("Инкассация за смену"));
        return true;
    });
    docs->AAdd->trigger();
    answer(QMessageBox::Yes);
    docs->ADel->trigger();
    docs->resize(1400, 300);
    save(*docs, "doc_kassa.png");

    // With these two rights the picture shows the card with its shift and amount open for editing.
    session.User_Law[Law::ShiftNumbers] = true;
    session.User_Law[Law::PaymentSums] = true;
    TFrmEDocKassa card(docs->dataset(), session.User_Law, CardMode::Change, docs.get());
    card.show();
    save(card, "edoc_kassa.png");
    card.reject();

    TFrmRegKassa reg(db->conn(), &clock);
    reg.setAttribute(Qt::WA_DeleteOnClose, false);
    reg.resize(1400, 400);
    reg.show();
    save(reg, "reg_kassa.png");

    TFrmSprStat items(db->conn());
    items.setAttribute(Qt::WA_DeleteOnClose, false);
    items.resize(800, 300);
    items.show();
    save(items, "spr_stat.png");
    // The card works on a record in edit mode. Since it is only photographed, reject() and then
    // cancel() drop the edit and the row stays as it was.
    items.dataset().edit();
    TFrmESprStat itemCard(items.dataset(), &items);
    itemCard.show();
    save(itemCard, "espr_stat.png");
    itemCard.reject();
    items.dataset().cancel();

    TFrmSprPred preds(db->conn());
    preds.setAttribute(Qt::WA_DeleteOnClose, false);
    preds.resize(800, 300);
    preds.show();
    save(preds, "spr_pred.png");
    // The same steps as for the items: edit, show, save the picture, then give the edit up.
    preds.dataset().edit();
    TFrmESprPred predCard(preds.dataset(), &preds);
    predCard.show();
    save(predCard, "espr_pred.png");
    predCard.reject();
    preds.dataset().cancel();
    QLocale::setDefault(was);
}
