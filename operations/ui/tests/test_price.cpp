/*
 * Tests the price list window with its two grids, the lists in one and the lines of the current
 * list in the other. An action triggered on the window opens a card through the overridden
 * ShowCard or ShowLineCard, the test's fill plays the user, and the result is checked in the
 * datasets, in the cards shown or in rows read back from the database. Making another list current
 * changes the lines, so a test selects the list first and the line second. Each test has its own
 * demo database and a clock fixed at 14 March 2025, so it can delete or rewrite rows freely.
 */
#include "ScriptedList.h"
#include "UiTestSupport.h"
#include "fb/FbQuery.h"
#include "operations/PriceLists.h"
#include "operations/RowChecks.h"
#include "operations/ui/USprPrice.h"
#include "shell/DecimalEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

namespace {

// The window with its cards filled in by the test: OK unless the fill says otherwise.
class ScriptedPrice : public TFrmSprPrice {
public:
    using TFrmSprPrice::TFrmSprPrice;
    std::function<bool(TFrmESprPriceZag&)> fillZag;
    std::function<bool(TFrmESprPriceCnt&)> fillCnt;
    // Counts the cards of both kinds and goes up before the fill runs, so a fill reads 1 in the
    // first card and 2 when the window opens it again after a refused save.
    int cards = 0;

protected:
    bool ShowCard(TListController::CardMode) override {
        ++cards;
        TFrmESprPriceZag card(dataset(), this);
        return playCard(card, fillZag);
    }
    bool ShowLineCard(TListController::CardMode) override {
        ++cards;
        TFrmESprPriceCnt card(lines().dataset(), this);
        return playCard(card, fillCnt);
    }
};

// The demo's price lists: 1 "Основной прайс" with lines 1 to 8 and 2 "Летний прайс 2023" with
// line 1.
class PriceTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.User_Law = AllRights(true);
        window = std::make_unique<ScriptedPrice>(db->conn(), session);
        // The unique_ptr owns the window, so closing it must not delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setClock(&clock);
        window->resize(1200, 500);
        window->show();
    }
    // What another workstation reads of one column of the lines of a list, by ID_STR.
    QString stored(int idPrice, const QString& column) const {
        // The column is pasted into the SQL, so it may be a whole expression. Each line gives
        // ID_STR:value, a null value gives a dash, and the lines are joined by spaces, as in 1:1
        // 2:2. One null operand makes a whole || expression null.
        return CommittedRows(*db,
                             QStringLiteral("select ID_STR || ':' || coalesce(%1, '-') from "
                                            "SPR_PRICE_CNT where ID_PRICE = :P order by ID_STR")
                                 .arg(column),
                             {{QStringLiteral("P"), idPrice}})
            .join(u' ');
    }
    // Columns of one line, as another workstation reads them.
    QString line(int idPrice, int idStr, const QString& columns) const {
        return CommittedRows(*db,
                             QStringLiteral("select %1 from SPR_PRICE_CNT where ID_PRICE = :P "
                                            "and ID_STR = :S")
                                 .arg(columns),
                             {{QStringLiteral("P"), idPrice}, {QStringLiteral("S"), idStr}})
            .value(0);
    }
    int scalar(const QString& sql) const { return CommittedRows(*db, sql).value(0).toInt(); }
    void selectLine(int idPrice, int idStr) {
        // The list comes first: the lines dataset holds only the lines of the current list.
        ASSERT_TRUE(window->dataset().locate(QStringLiteral("ID_PRICE"), idPrice));
        ASSERT_TRUE(window->lines().dataset().locate(QStringLiteral("ID_STR"), idStr));
    }

    std::unique_ptr<FbTestDb> db = demoDb();
    TUserSession session;
    // Declared before the window, which is given its address, so the clock outlives the window.
    FixedClock clock{QDateTime(QDate(2025, 3, 14), QTime(10, 0))};
    std::unique_ptr<ScriptedPrice> window;
};

} // namespace

TEST_F(PriceTest, TwoGridsSideBySideWithTheirCaptionsAndActions) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Прайс-листы"));
    EXPECT_EQ(window->splitter()->count(), 2);
    QStringList headers, lines;
    for (int c = 0; c < window->grid()->model()->columnCount(); ++c)
        headers << window->grid()->model()->headerData(c, Qt::Horizontal).toString();
    for (int c = 0; c < window->linesGrid()->model()->columnCount(); ++c)
        lines << window->linesGrid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"#", "С", "По", "Комментарий"}));
    EXPECT_EQ(lines, (QStringList{"Строка", "Порядок", "Номер", "Размещение", "Комментарий", "Цена",
                                  "Единица", "По дням недели", "С", "По", "Округлять", "Ред. кол",
                                  "По клиентам"}));
    // Newest validity first; the lines are those of the current list, by IDX.
    EXPECT_EQ(window->dataset().field("KOMMENT").toString(), QStringLiteral("Основной прайс"));
    EXPECT_EQ(window->lines().dataset().rowCount(), 8);
    QAbstractItemModel* m = window->linesGrid()->model();
    auto cell = [m](int row, int column) { return m->index(row, column).data().toString(); };
    // "Уборка" (IDX 1) first, then "Сауна: весь вечер" (IDX 5): sauna, main time only, the
    // whole period.
    EXPECT_EQ(cell(0, 4), QStringLiteral("Уборка (сервисное время)"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Серв"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("5"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Сауна"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Осн"));
    // Decimal{700000, 2} is 7000.00; the expected text is made with the default locale, so the
    // check does not depend on the machine's separators.
    EXPECT_EQ(cell(1, 5), (Decimal{700000, 2}.toLocaleString(QLocale(), 2)));
    EXPECT_EQ(cell(1, 6), QStringLiteral("Период"));
    EXPECT_EQ(cell(1, 7), QStringLiteral("Пн, Вт, Ср, Чт, Пт, Сб, Вс"));
    EXPECT_EQ(cell(1, 10), QStringLiteral("Нет"));
    window->lines().dataset().locate("ID_STR", 8); // "Кабинет: час": every hall, editable count
    const int r = window->lines().dataset().currentRow();
    EXPECT_EQ(cell(r, 2), QStringLiteral("Все"));
    // This column is a check box: its state is in the check role, not in the display text.
    EXPECT_EQ(m->index(r, 11).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    window->lines().dataset().locate("ID_STR", 2);
    EXPECT_EQ(cell(window->lines().dataset().currentRow(), 10), QStringLiteral("30 мин."));

    window->dataset().locate("ID_PRICE", 2);
    EXPECT_EQ(window->lines().dataset().rowCount(), 1);
    EXPECT_EQ(window->AClose->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(window->AHelp->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(PriceTest, ANewListIsValidTodayOnlyAndALineWithoutAListIsNotAdded) {
    window->fillZag = [](TFrmESprPriceZag& card) {
        EXPECT_EQ(card.EDateBeg->date(), QDate(2025, 3, 14));
        EXPECT_EQ(card.EDateEnd->date(), QDate(2025, 3, 14));
        EXPECT_EQ(card.EKomment->text(), QString());
        EXPECT_TRUE(card.EIdPrice->isReadOnly());
        // Ending before it starts is stored as entered.
        card.EDateEnd->setDate(QDate(2025, 3, 1));
        return true;
    };
    window->AZagAdd->trigger();
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_ZAG where ID_PRICE = 3 and "
                     "DATE_BEG = '2025-03-14' and DATE_END = '2025-03-01' and KOMMENT = ''"),
              1);
    EXPECT_EQ(window->lines().dataset().rowCount(), 0);

    // Deleting a list takes its lines along.
    auto remove = [this](int id) {
        window->dataset().locate("ID_PRICE", id);
        QString question;
        // The answer is prepared before the trigger, because the question is asked inside the
        // trigger call. If no question came, the string would stay empty and the check below would
        // fail.
        answer(QMessageBox::Yes, &question);
        window->AZagDel->trigger();
        EXPECT_EQ(question, QStringLiteral("Удалить?"));
    };
    remove(3);
    remove(2);
    // The list that priced the demo's sales stays, and the window says why without asking.
    window->dataset().locate("ID_PRICE", 1);
    EXPECT_EQ(modalsAnswered([this] { window->AZagDel->trigger(); }),
              QStringList{QStringLiteral("Прайс-лист используется в продажах: 7")});
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_ZAG where ID_PRICE = 1"), 1);
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_CNT where ID_PRICE = 1"), 8);
    EXPECT_EQ(window->dataset().rowCount(), 1);
    EXPECT_EQ(window->dataset().field("ID_PRICE").toInt(), 1);
    // Once no period names it, it goes too.
    FbQuery(db->conn(), QStringLiteral("update DOC_EXP_TIMES set ID_PRICE_ZAG = null")).exec();
    db->conn().defaultTransaction().commitRetaining();
    remove(1);
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_CNT"), 0);
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_ZAG"), 0);
    window->cards = 0;
    // No list is left to own a line, so the action has to stop before it opens a card: the counter
    // stays at 0.
    window->ACntAdd->trigger();
    EXPECT_EQ(window->cards, 0);
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_CNT"), 0);
}

TEST_F(PriceTest, ACopiedListHasTheSameLinesShownAtOnceAndCancelCopiesNothing) {
    window->fillZag = [](TFrmESprPriceZag&) { return false; };
    window->AZagCopy->trigger();
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_ZAG"), 2);
    // The demo has eight lines in list 1 and one in list 2; 9 means that the cancelled copy left
    // none behind.
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_CNT"), 9);
    EXPECT_EQ(window->dataset().field("ID_PRICE").toInt(), 1); // back on the source

    window->fillZag = [](TFrmESprPriceZag& card) {
        card.EKomment->setText(QStringLiteral("Весна"));
        return true;
    };
    window->AZagCopy->trigger();
    EXPECT_EQ(window->dataset().field("ID_PRICE").toInt(), 3);
    EXPECT_EQ(stored(3, "KOMMENT"), stored(1, "KOMMENT"));
    EXPECT_EQ(stored(3, "ID_STR"), QStringLiteral("1:1 2:2 3:3 4:4 5:5 6:6 7:7 8:8"));
    EXPECT_EQ(window->lines().dataset().rowCount(), 8);
    EXPECT_EQ(scalar("select count(*) from SPR_PRICE_ZAG where ID_PRICE = 3 and "
                     "DATE_BEG = '2025-03-14' and DATE_END = '2025-03-14' and KOMMENT = 'Весна'"),
              1);
}

TEST_F(PriceTest, ACopiedLineTakesTheNextNumberWithoutServiceRoundingOrNightCount) {
    selectLine(1, 2); // "Лотос: будни, день": service 6, half hours, night count 0
    window->fillCnt = [](TFrmESprPriceCnt& card) {
        EXPECT_EQ(card.CmbTov->currentText(), QString());
        EXPECT_EQ(card.CmbStepRound->currentText(), QStringLiteral("Не округлять"));
        return true;
    };
    window->ACntCopy->trigger();
    EXPECT_EQ(window->lines().dataset().field("ID_STR").toInt(), 9);
    // The values that the copy takes over. ID_TOV, STEP_ROUND and FILTER_NIGHT_CNT are left out,
    // since the copy drops them; they are checked one by one below.
    const QString kept = QStringLiteral(
        "IDX || ID_NUMBER || KOMMENT || TIME_USE_VID || ZENA || TIME_USE_CNT || TIME_USE_UNIT || "
        "TIME_USE_CNT_MIN || TIME_USE_CNT_MAX || TIME_CLEANING || FILTER_DAYS_WEEK || "
        "FILTER_HOUR_BEG || FILTER_HOUR_END || RESERV_VID || IS_EDIT_CNT || ON_PEOPLE || "
        "MIN_CNT_PEOPLE");
    EXPECT_EQ(line(1, 9, kept), line(1, 2, kept));
    // Two missing rows would give two equal empty strings, so the comparison above counts only if
    // there is text.
    EXPECT_FALSE(line(1, 9, kept).isEmpty());
    EXPECT_EQ(stored(1, "ID_TOV").section(u' ', 8), QStringLiteral("9:-"));
    EXPECT_EQ(stored(1, "STEP_ROUND").section(u' ', 8), QStringLiteral("9:-"));
    EXPECT_EQ(stored(1, "FILTER_NIGHT_CNT").section(u' ', 8), QStringLiteral("9:-"));
}

TEST_F(PriceTest, CheckListsAreOneIntegerAndTheHalfHourStepIsStoredExactly) {
    window->fillCnt = [](TFrmESprPriceCnt& card) {
        // The combos were filled when the card was shown.
        EXPECT_EQ(card.CmbZal->itemText(0), QStringLiteral("Все"));
        EXPECT_EQ(card.CmbZal->count(), 6);
        EXPECT_EQ(card.CmbTov->itemText(0), QString());
        EXPECT_EQ(card.CmbTov->count(), 5);                     // "" and the four services
        // Item n of a check list is worth 2 to the power n. Monday and Sunday give 1 + 64 = 65,
        // and items 0 and 2 of the placement list give 1 + 4 = 5; both sums are expected in the
        // stored row below.
        card.ChkDays->item(0)->setCheckState(Qt::Checked);      // Понедельник
        card.ChkDays->item(6)->setCheckState(Qt::Checked);      // Воскресенье
        card.ChkReservVid->item(0)->setCheckState(Qt::Checked); // Основное
        card.ChkReservVid->item(2)->setCheckState(Qt::Checked); // Сервис
        card.CmbStepRound->setCurrentIndex(card.CmbStepRound->findText("До 30 минут"));
        card.EKomment->setText(QStringLiteral("Выходные и понедельник"));
        return true;
    };
    selectLine(2, 1);
    window->ACntAdd->trigger();
    EXPECT_EQ(stored(2, "FILTER_DAYS_WEEK || '/' || RESERV_VID || '/' || STEP_ROUND || '/' || "
                        "IDX || ID_NUMBER || IS_EDIT_CNT || ON_PEOPLE || MIN_CNT_PEOPLE"),
              QStringLiteral("1:127/3/0.000/100000 2:65/5/0.500/00000"));
    // The way back: the stored 65 and 0.500 must turn into the same marks and text when the line
    // is opened again.
    window->fillCnt = [](TFrmESprPriceCnt& card) {
        EXPECT_EQ(card.ChkDays->item(6)->checkState(), Qt::Checked);
        EXPECT_EQ(card.CmbStepRound->currentText(), QStringLiteral("До 30 минут"));
        return true;
    };
    window->ACntMod->trigger();
}

TEST_F(PriceTest, AnUntouchedLineKeepsEveryValueTheCardCannotShow) {
    // A line per day: the card offers only "В час" and "Весь период".
    FbQuery(db->conn(), QStringLiteral("update SPR_PRICE_CNT set TIME_USE_UNIT = 1 "
                                       "where ID_PRICE = 1 and ID_STR = 8"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    // The update went past the window, so it leaves list 1 and returns to it to read the lines
    // again.
    window->dataset().locate("ID_PRICE", 2);
    window->dataset().locate("ID_PRICE", 1);
    selectLine(1, 8); // "Кабинет: час": order 100, price 800
    const QString before = stored(1, "IDX || '/' || ZENA || '/' || TIME_USE_UNIT");
    window->fillCnt = [](TFrmESprPriceCnt& card) {
        EXPECT_EQ(card.EIdx->value(), 100);
        EXPECT_EQ(card.EZena->value(), (Decimal{80000, 2}));
        // Unit 1 is not among the choices, so none is selected and its name is shown as a
        // placeholder. Selecting the first choice instead would change the stored unit on OK.
        EXPECT_EQ(card.CmbUnit->currentIndex(), -1);
        EXPECT_EQ(card.CmbUnit->placeholderText(), QStringLiteral("Сутки"));
        return true;
    };
    window->ACntMod->trigger();
    EXPECT_EQ(stored(1, "IDX || '/' || ZENA || '/' || TIME_USE_UNIT"), before);
    // Makes sure that the unit really was 1, because comparing two equal rows proves nothing if
    // the update never took effect.
    EXPECT_TRUE(before.contains(QStringLiteral("8:100/800.00/1")));
}

TEST_F(PriceTest, WithoutRightElevenNothingCanBeChanged) {
    session.User_Law[Law::PriceEdit] = false;
    window->SetUserLaw();
    for (QAction* a : {window->AZagAdd, window->AZagDel, window->AZagMod, window->AZagCopy,
                       window->ACntAdd, window->ACntDel, window->ACntMod, window->ACntCopy})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->AClose->isEnabled());
    EXPECT_FALSE(window->AHelp->isEnabled()) << "no help topics are shipped";
    window->cards = 0;
    // A trigger on a disabled action must do nothing, so neither copy opens a card.
    window->AZagCopy->trigger();
    window->ACntCopy->trigger();
    EXPECT_EQ(window->cards, 0);
}

TEST_F(PriceTest, ALineAtANegativePriceIsRefusedWithItsReasonAndTheCardShowsWhatWasTyped) {
    selectLine(1, 8); // "Кабинет: час", 800
    QStringList shown;
    window->cards = 0;
    // Runs twice within one trigger. The first card gets -800, the save is refused with the
    // reason, and a second card opens; it must show the typed -800, not the stored 800, and gets
    // 750,5, which is stored as 750.50.
    window->fillCnt = [&](TFrmESprPriceCnt& card) {
        shown << card.EZena->text();
        card.EZena->clear();
        QTest::keyClicks(card.EZena, window->cards == 1 ? "-800" : "750,5");
        return true;
    };
    const QStringList seen = modalsAnswered([this] { window->ACntMod->trigger(); });
    EXPECT_EQ(seen, QStringList{kNegativePrice});
    EXPECT_EQ(window->cards, 2);
    // Formats the expected texts as the card's edit is to show them, with two decimals: 80000 is
    // 800.00 and -80000 is -800.00.
    const DecimalEdit money(2);
    EXPECT_EQ(shown,
              (QStringList{money.textOf(Decimal{80000, 2}), money.textOf(Decimal{-80000, 2})}));
    EXPECT_EQ(line(1, 8, "ZENA"), QStringLiteral("750.50"));
}

// As an administrator met it: a line "С 22 По 20" was saved, and no session ever fitted it. The
// save refuses it with its reason; the card opens again with the hours as typed.
TEST_F(PriceTest, ALineWhoseStartIsAfterItsEndIsRefusedAndTheCardShowsWhatWasTyped) {
    selectLine(1, 8);
    QStringList shown;
    window->cards = 0;
    window->fillCnt = [&](TFrmESprPriceCnt& card) {
        shown << QStringLiteral("%1-%2").arg(card.EHourBeg->value()).arg(card.EHourEnd->value());
        // cards is 1 in the first card, which gets 22 to 20, and 2 in the next, which gets 20 to
        // 22 and can be saved.
        const bool first = window->cards == 1;
        card.EHourBeg->setValue(first ? 22 : 20);
        card.EHourEnd->setValue(first ? 20 : 22);
        return true;
    };
    const QStringList seen = modalsAnswered([this] { window->ACntMod->trigger(); });
    EXPECT_EQ(seen, QStringList{QString::fromUtf8(kPriceHoursReversed).arg(22).arg(20)});
    EXPECT_EQ(window->cards, 2);
    // Entry 0 holds the demo's hours; entry 1 is what the reopened card showed before the fill set
    // it again.
    EXPECT_EQ(shown.value(1), QStringLiteral("22-20"));
    EXPECT_EQ(line(1, 8, "FILTER_HOUR_BEG || '-' || FILTER_HOUR_END"), QStringLiteral("20-22"));
}
