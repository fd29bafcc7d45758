// A reference row that stored rows still name is never deleted: they would show nothing where it
// was. A key such rows name is never a new row's.
#include "OlderRows.h"
#include "ScriptedList.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "operations/CashBooks.h"
#include "operations/CashDesks.h"
#include "operations/Goods.h"
#include "operations/Halls.h"
#include "operations/PriceLists.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// A reference book as its window deletes its rows.
struct Book {
    const char* name;
    TListController::Definition (*definition)();
    const std::vector<ReferenceUse>& (*uses)();
    const char* makeRow; // the row with the key :REF
};

const Book kHalls{"halls", HallListDefinition, HallUses,
                  "insert into SPR_ZAL (ID_ZAL, NAME) values (:REF, 'Массажный кабинет')"};
const Book kGoods{"goods", GoodsListDefinition, GoodsUses,
                  "insert into SPR_TOV (ID_TOV, NAME) values (:REF, 'Полотенце')"};
const Book kPrices{"price lists", PriceListHeaderDefinition, PriceListUses,
                   "insert into SPR_PRICE_ZAG (ID_PRICE, DATE_BEG, DATE_END) "
                   "values (:REF, current_date, current_date)"};
const Book kDesks{"cash desks", CashDeskListDefinition, CashDeskUses,
                  "insert into SPR_KASSA (ID_KASSA, NAME) values (:REF, 'Бар')"};
const Book kItems{"income and expense items", IncomeItemListDefinition, IncomeItemUses,
                  "insert into SPR_STAT (ID_STAT, NAME, VID) values (:REF, 'Аренда', -1)"};
const Book kCounterparties{"counterparties", CounterpartyListDefinition, CounterpartyUses,
                           "insert into SPR_PRED (ID_PRED, NAME) values (:REF, 'Ромашка')"};

// Rows that name the reference row :REF, in two sales of their own (:DOC, :DOC2) where they need
// one, and what the list shows when asked to delete it.
struct Case {
    const Book* book;
    const char* what;
    std::vector<const char*> rows;
    const char* shown;
};

const Case kCases[] = {
    {&kHalls,
     "sub-hall",
     {"insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME) values (:REF + 500, :REF, 'Кушетка')"},
     "Кабинет содержит вложенные кабинеты: 1"},
    {&kHalls,
     "an open visit and a sale marked deleted",
     {"insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, DATETIME_BEG_FACT) "
      "values (:DOC, current_date, :REF, current_timestamp)",
      "insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL) values (:DOC2, current_date, :REF, "
      "1)"},
     "Кабинет используется в продажах: 2"},
    {&kHalls,
     "tariff line",
     {"insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER) values (1, :REF, :REF)"},
     "Кабинет используется в строках прайс-листов: 1"},
    {&kGoods,
     "items of a group",
     {"insert into SPR_TOV (ID_TOV, ID_UPPER, NAME) values (:REF + 500, :REF, 'Чай')",
      "insert into SPR_TOV (ID_TOV, ID_UPPER, NAME) values (:REF + 501, :REF, 'Кофе')"},
     "Группа содержит товары и услуги: 2"},
    {&kGoods,
     "goods lines of two sales",
     {"insert into DOC_EXP (ID_DOC, DOCDATE) values (:DOC, current_date)",
      "insert into DOC_EXP (ID_DOC, DOCDATE) values (:DOC2, current_date)",
      "insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV) values (:DOC, 1, :REF)",
      "insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV) values (:DOC, 2, :REF)",
      "insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV) values (:DOC2, 1, :REF)"},
     "Товар / услуга используется в продажах: 2"},
    {&kGoods,
     "service of a tariff line",
     {"insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_TOV) values (1, :REF, :REF)"},
     "Товар / услуга используется в строках прайс-листов: 1"},
    {&kGoods,
     "penalty item of another item",
     {"insert into SPR_TOV (ID_TOV, NAME, USE_ID_TOV_SHTRAF) values (:REF + 500, 'Халат', :REF)"},
     "Товар / услуга используется как штраф других товаров и услуг: 1"},
    {&kPrices,
     "periods of a sale",
     {"insert into DOC_EXP (ID_DOC, DOCDATE) values (:DOC, current_date)",
      "insert into DOC_EXP_TIMES (ID_DOC, ID_STR, ID_PRICE_ZAG) values (:DOC, 1, :REF)",
      "insert into DOC_EXP_TIMES (ID_DOC, ID_STR, ID_PRICE_ZAG) values (:DOC, 2, :REF)"},
     "Прайс-лист используется в продажах: 1"},
    {&kDesks,
     "payment",
     {"insert into DOC_EXP (ID_DOC, DOCDATE) values (:DOC, current_date)",
      "insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, SYMA, ID_KASSA) "
      "values (:DOC, 1, 1, 100, :REF)"},
     "Касса используется в платежах: 1\nКасса используется в движениях регистра «Касса»: 1"},
    {&kDesks,
     "cash document marked deleted",
     {"insert into DOC_KASSA (DOCDATE, VID, SYMA, ID_KASSA) values (current_date, -1, 50, :REF)",
      "update DOC_KASSA set IS_DEL = 1 where ID_KASSA = :REF"},
     "Касса используется в кассовых документах: 1\n"
     "Касса используется в движениях регистра «Касса»: 2"},
    {&kItems,
     "cash document",
     {"insert into DOC_KASSA (DOCDATE, VID, SYMA, ID_STAT) values (current_date, -1, 50, :REF)"},
     "Статья используется в кассовых документах: 1\n"
     "Статья используется в движениях регистра «Касса»: 1"},
    {&kCounterparties,
     "cash document",
     {"insert into DOC_KASSA (DOCDATE, VID, SYMA, ID_PRED) values (current_date, 1, 50, :REF)"},
     "Контрагент используется в кассовых документах: 1\n"
     "Контрагент используется в движениях регистра «Касса»: 1"},
};

void run(FbConnection& conn, const char* sql, int ref, int doc = 0, int doc2 = 0) {
    FbQuery q(conn, QString::fromUtf8(sql));
    for (const auto& [name, value] :
         {std::pair{"REF", ref}, std::pair{"DOC", doc}, std::pair{"DOC2", doc2}})
        if (q.hasParam(QLatin1String(name)))
            q.setParam(QLatin1String(name), value);
    q.exec();
}

int nextDoc(FbConnection& conn) {
    return FbQuery(conn, QStringLiteral("select gen_id(GEN_ID_DOC, 1) from RDB$DATABASE"))
        .scalar()
        .toInt();
}

// One reference book's list over a database of its own, deleting as its window does; the hooks
// the window sets before the guard are set by own().
struct BookList {
    explicit BookList(
        const Book& book, const std::function<void(BookList&)>& own = [](BookList&) {})
        : s(book.definition()), book(book) {
        run(conn(), "insert into SPR_PRICE_ZAG (ID_PRICE) values (1)", 0);
        conn().defaultTransaction().commitRetaining();
        own(*this);
        GuardReferenceDelete(s.list(), book.uses(), [this](const QString& t) { shown << t; });
    }
    FbConnection& conn() { return s.db().conn(); }
    // A new reference row, committed; its key.
    int make() {
        const int key = ++lastKey;
        run(conn(), book.makeRow, key);
        conn().defaultTransaction().commitRetaining();
        s.list().refresh();
        return key;
    }
    bool remove(int key) {
        EXPECT_TRUE(s.list().dataset().locate(s.list().definition().keyField, key));
        return s.list().remove();
    }
    bool kept(int key) { return !s.stored({s.list().definition().keyField}, key).isEmpty(); }

    ScriptedList s;
    const Book& book;
    QStringList shown;
    int lastKey = 10;
};

} // namespace

TEST(ReferenceDelete, ARowThatStoredRowsNameStaysAndTheListSaysWhatUsesIt) {
    std::map<const Book*, std::unique_ptr<BookList>> lists;
    for (const Book* b : {&kHalls, &kGoods, &kPrices, &kDesks, &kItems, &kCounterparties})
        lists[b] = std::make_unique<BookList>(*b);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.book->name) + ": " + c.what);
        BookList& l = *lists.at(c.book);
        const int key = l.make();
        const int doc = nextDoc(l.conn()), doc2 = nextDoc(l.conn());
        for (const char* row : c.rows)
            run(l.conn(), row, key, doc, doc2);
        l.conn().defaultTransaction().commitRetaining();
        l.shown.clear();
        EXPECT_FALSE(l.remove(key));
        EXPECT_EQ(l.shown, QStringList{QString::fromUtf8(c.shown)});
        EXPECT_TRUE(l.s.errors.isEmpty()) << l.s.errors.join(u'\n').toStdString();
        EXPECT_TRUE(l.kept(key));
        EXPECT_TRUE(l.s.list().dataset().locate(l.s.list().definition().keyField, key));
    }
    // A row that nothing names is deleted as before.
    for (auto& [book, l] : lists) {
        SCOPED_TRACE(book->name);
        const int key = l->make();
        l->shown.clear();
        EXPECT_TRUE(l->remove(key));
        EXPECT_FALSE(l->kept(key));
        EXPECT_TRUE(l->shown.isEmpty());
    }
}

// Between the question and the delete another workstation may store a row naming the hall: the
// database refuses the delete then, whether that row is committed (counted and said) or still
// being stored. Either way the hall stays and the sale never names a deleted hall.
TEST(ReferenceDelete, ASaleStoredElsewhereAfterTheQuestionKeepsTheHall) {
    BookList l(kHalls);
    auto other = l.s.db().attachAgain();
    auto sale = [&](int hall) {
        run(*other,
            "insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL) values (gen_id(GEN_ID_DOC, 1), "
            "current_date, :REF)",
            hall);
    };
    // Stored and committed while the question is open.
    const int stored = l.make();
    l.s.list().deleteQuestion = [&](FbDataset&) {
        sale(stored);
        other->defaultTransaction().commitRetaining();
        return QStringLiteral("Удалить?");
    };
    EXPECT_FALSE(l.remove(stored));
    EXPECT_EQ(l.s.errors, QStringList{QStringLiteral("Кабинет используется в продажах: 1")});
    EXPECT_TRUE(l.kept(stored));

    // Being stored at the moment of the delete: the database refuses the delete of a hall an
    // uncommitted sale names.
    const int storing = l.make();
    l.s.errors.clear();
    l.s.list().deleteQuestion = [&](FbDataset&) {
        sale(storing);
        return QStringLiteral("Удалить?");
    };
    EXPECT_FALSE(l.remove(storing));
    ASSERT_EQ(l.s.errors.size(), 1);
    EXPECT_TRUE(l.s.errors[0].startsWith(QString::fromUtf8(kReferenceBeingNamed) + u'\n'))
        << l.s.errors[0].toStdString();
    EXPECT_TRUE(l.kept(storing));
    other->defaultTransaction().commitRetaining();

    // Asked again once that sale is stored: refused before the question.
    l.s.list().deleteQuestion = nullptr;
    EXPECT_FALSE(l.remove(storing));
    EXPECT_EQ(l.shown, QStringList{QStringLiteral("Кабинет используется в продажах: 1")});
    EXPECT_TRUE(l.kept(storing));
    EXPECT_EQ(CommittedRows(l.s.db(), QStringLiteral("select count(*) from DOC_EXP d where not "
                                                     "exists (select 1 from SPR_ZAL z where "
                                                     "z.ID_ZAL = d.ID_ZAL) and d.ID_ZAL <> 0")),
              QStringList{QStringLiteral("0")});
}

// The user action row of a deleted item is written with the delete only: a refused delete leaves
// no trace in the item's history.
TEST(ReferenceDelete, ARefusedGoodsDeleteWritesNoUserAction) {
    BookList l(kGoods, [](BookList& own) {
        own.s.list().afterApply = [&own](TListController::Change c, const TListController::Row& r) {
            WriteGoodsLog(own.conn(), c, r);
        };
    });
    const int group = l.make();
    run(l.conn(), "insert into SPR_TOV (ID_TOV, ID_UPPER, NAME) values (:REF + 500, :REF, 'Чай')",
        group);
    l.conn().defaultTransaction().commitRetaining();
    const QString deletes =
        QStringLiteral("select count(*) from LOG_USER_MONITOR where VID = %1").arg(kGoodsLogDelete);
    // Counted once before the question: the refusal there writes nothing.
    EXPECT_FALSE(l.remove(group));
    EXPECT_EQ(CommittedRows(l.s.db(), deletes), QStringList{QStringLiteral("0")});
    // Counted again inside the delete: the refusal there takes the user action back too.
    l.s.list().canDelete = nullptr;
    l.shown.clear();
    EXPECT_FALSE(l.remove(group));
    EXPECT_EQ(l.s.errors, QStringList{QStringLiteral("Группа содержит товары и услуги: 1")});
    EXPECT_EQ(CommittedRows(l.s.db(), deletes), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(l.kept(group));

    run(l.conn(), "delete from SPR_TOV where ID_TOV = :REF + 500", group);
    l.conn().defaultTransaction().commitRetaining();
    EXPECT_TRUE(l.remove(group));
    EXPECT_EQ(CommittedRows(l.s.db(), deletes), QStringList{QStringLiteral("1")});
}

// A reference row an older version deleted while documents named it keeps its key taken: the
// next row added through the list is numbered after it, so the documents never pass to it.
TEST(ReferenceKeys, AKeyDocumentsStillNameIsNeverANewRowsKey) {
    std::map<const Book*, std::unique_ptr<BookList>> lists;
    for (const Case& c : kCases) {
        auto& own = lists[c.book];
        if (!own)
            own = std::make_unique<BookList>(*c.book);
        BookList& l = *own;
        const TListController::Definition& def = l.s.list().definition();
        // Rows of the book itself (sub-halls, items of a group) are no documents.
        if (std::any_of(c.rows.begin(), c.rows.end(), [&](const char* row) {
                return QString::fromUtf8(row).contains(QStringLiteral("into ") + def.table);
            }))
            continue;
        SCOPED_TRACE(std::string(c.book->name) + ": " + c.what);
        const int key = l.make();
        const int doc = nextDoc(l.conn()), doc2 = nextDoc(l.conn());
        for (const char* row : c.rows)
            run(l.conn(), row, key, doc, doc2);
        l.conn().defaultTransaction().commitRetaining();
        DeleteAsOlderVersion(l.conn(), def.table, def.keyField + QStringLiteral(" = :ID"), key);
        l.s.list().refresh();
        ASSERT_TRUE(l.s.list().add());
        EXPECT_EQ(l.s.list().dataset().field(def.keyField).toInt(), key + 1);
        l.lastKey = key + 1;
    }
}

// Tariff lines are deleted without asking, also while periods name them: the number of one stays
// taken within its price list all the same.
TEST(ReferenceKeys, ATariffLinesNumberStaysTakenAfterItsDelete) {
    ScriptedList s(PriceListLineDefinition());
    FbConnection& conn = s.db().conn();
    for (const char* sql :
         {"insert into SPR_PRICE_ZAG (ID_PRICE) values (1)",
          "insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ZENA) values (1, 1, 100)",
          "insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ZENA) values (1, 2, 200)",
          "insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ZENA) values (1, 3, 300)",
          "insert into DOC_EXP (ID_DOC, DOCDATE) values (1, current_date)",
          "insert into DOC_EXP_TIMES (ID_DOC, ID_STR, ID_PRICE_ZAG, ID_PRICE_CNT) values (1, 1, 1, "
          "3)"})
        run(conn, sql, 0);
    conn.defaultTransaction().commitRetaining();
    s.list().dataset().setParam(QString::fromLatin1(kPriceLinesParam), 1);
    s.list().onNewRecord = [](FbDataset& d) { SetNewPriceLineDefaults(d, 1); };
    s.list().open();
    ASSERT_TRUE(s.list().dataset().locate(QStringLiteral("ID_STR"), 3));
    EXPECT_TRUE(s.list().remove());
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.list().dataset().field(QStringLiteral("ID_STR")).toInt(), 4);
    EXPECT_EQ(CommittedRows(s.db(), QStringLiteral("select ID_PRICE_CNT from DOC_EXP_TIMES")),
              QStringList{QStringLiteral("3")});
}
