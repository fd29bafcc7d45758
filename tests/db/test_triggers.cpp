#include "BasaDb.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

int nextDocId(FbConnection& c) {
    return selectOne(c, "select gen_id(gen_id_doc, 1) from rdb$database").toInt();
}

int currentShift(FbConnection& c) {
    return selectOne(c, "select gen_id(gen_id_smena, 0) from rdb$database").toInt();
}

QDateTime serverNow(FbConnection& c) {
    return selectOne(c, "select current_timestamp from rdb$database").toDateTime();
}

// A sale with nothing in it, as the journal inserts it.
int newSale(FbConnection& c) {
    const int id = nextDocId(c);
    execSql(c,
            "insert into doc_exp (id_doc, docdate, id_zal, komment, syma, is_del, id_smena) "
            "values (:id, current_date, 1, 'тест', 0, 0, 1)",
            {{"ID", id}});
    return id;
}

// The sum the database stored for a line of a sale's periods or goods.
Decimal lineSum(FbConnection& c, const char* table, int doc, int line) {
    return selectOne(c,
                     QStringLiteral("select syma from %1 where id_doc = :doc and id_str = :line")
                         .arg(QLatin1String(table)),
                     {{"DOC", doc}, {"LINE", line}})
        .toExactDecimal();
}

void insertPayment(FbConnection& c, int doc, int line, int vid, const char* syma, int kassa = 1,
                   int isDel = 0) {
    execSql(c,
            "insert into doc_exp_plat (id_doc, id_plat, vid, fdate, syma, id_kassa, is_del, "
            "komment, id_smena) values (:doc, :line, :vid, date '2025-03-01', :syma, :kassa, "
            ":is_del, 'оплата', 7)",
            {{"DOC", doc},
             {"LINE", line},
             {"VID", vid},
             {"SYMA", dec(syma)},
             {"KASSA", kassa},
             {"IS_DEL", isDel}});
}

int insertCashDoc(FbConnection& c, int vid, const char* syma, int isDel = 0) {
    const int id = nextDocId(c);
    execSql(
        c,
        "insert into doc_kassa (id_doc, docdate, docnum, vid, syma, id_kassa, id_stat, id_pred, "
        "id_sotr, id_smena, komment, is_del) values (:id, date '2025-03-02', 12, :vid, :syma, 2, "
        "3, 2, 5, 6, 'касса', :is_del)",
        {{"ID", id}, {"VID", vid}, {"SYMA", dec(syma)}, {"IS_DEL", isDel}});
    return id;
}

// One cash movement as the journal shows it.
struct Move {
    int vidOper;
    Decimal put;
    Decimal exp;
    int kassa;
    friend bool operator==(const Move& a, const Move& b) {
        return a.vidOper == b.vidOper && a.put == b.put && a.exp == b.exp && a.kassa == b.kassa;
    }
    friend std::ostream& operator<<(std::ostream& os, const Move& m) {
        return os << "{" << m.vidOper << ", +" << m.put.toString().toStdString() << ", -"
                  << m.exp.toString().toStdString() << ", desk " << m.kassa << "}";
    }
};

std::vector<Move> movesOf(FbConnection& c, int vid, int doc, int line) {
    std::vector<Move> out;
    for (const Row& r : selectRows(c,
                                   "select vid_oper, syma_put, syma_exp, id_kassa "
                                   "from reg_kassa_move where vid = :vid and id_osn = :doc "
                                   "and id_osn_str = :line order by id_reg",
                                   {{"VID", vid}, {"DOC", doc}, {"LINE", line}}))
        out.push_back({r[0].toInt(), r[1].toExactDecimal(), r[2].toExactDecimal(), r[3].toInt()});
    return out;
}

class Triggers : public ::testing::Test {
protected:
    void SetUp() override {
        c = &basaDb().conn();
        setSessionUser(*c, QStringLiteral("Кассир"), 2);
    }
    FbConnection* c = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Author and time columns

// Whatever a client sends for the author and time columns, an insert takes the server's moment
// and the logged-in user, and an update keeps what is stored, while a deletion mark records who
// deleted and when.
TEST_F(Triggers, AuditColumnsComeFromTheServerAndTheSessionUser) {
    struct Case {
        const char* table;
        const char* insert; // :ID is the new key
        const char* key;    // where clause by :ID
        const char* timeCol;
        const char* userCol;
    };
    const Case cases[] = {
        {"DOC_EXP",
         "insert into doc_exp (id_doc, docdate, is_del, datetime_create, user_create) "
         "values (:id, current_date, 0, timestamp '2001-01-01 10:00', 'чужой')",
         "id_doc = :id", "datetime_create", "user_create"},
        {"DOC_EXP_PLAT",
         "insert into doc_exp_plat (id_doc, id_plat, vid, syma, is_del, datetime_pay, user_pay) "
         "values (:id, 1, 1, 10, 0, timestamp '2001-01-01 10:00', 'чужой')",
         "id_doc = :id and id_plat = 1", "datetime_pay", "user_pay"},
        {"DOC_KASSA",
         "insert into doc_kassa (id_doc, docdate, vid, syma, is_del, create_datetime, create_user) "
         "values (:id, current_date, 1, 10, 0, timestamp '2001-01-01 10:00', 'чужой')",
         "id_doc = :id", "create_datetime", "create_user"},
        {"LOG_USER_MONITOR",
         "insert into log_user_monitor (id_reg, vid, id_obj_zag, id_obj_cnt, fdatetime, user_name) "
         "values (:id, 6001, 1, 0, timestamp '2001-01-01 10:00', 'чужой')",
         "id_reg = :id", "fdatetime", "user_name"},
        {"SPR_SMENA",
         "insert into spr_smena (id_smena, datetime_beg, id_sotr, sotr_name) "
         "values (:id, timestamp '2001-01-01 10:00', 99, 'чужой')",
         "id_smena = :id", "datetime_beg", "sotr_name"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.table);
        const int id = 100000 + nextDocId(*c);
        setSessionUser(*c, QStringLiteral("Кассир"), 2);
        const QDateTime before = serverNow(*c);
        execSql(*c, k.insert, {{"ID", id}});
        const QDateTime after = serverNow(*c);
        const QString select = QStringLiteral("select %1, %2 from %3 where %4")
                                   .arg(k.timeCol, k.userCol, k.table, k.key);
        Row r = selectRows(*c, select, {{"ID", id}}).at(0);
        const QDateTime stamped = r[0].toDateTime();
        EXPECT_GE(stamped, before);
        EXPECT_LE(stamped, after);
        EXPECT_EQ(r[1].toString(), QStringLiteral("Кассир"));

        // Another user changes the row and sends other values: the stored ones stay.
        setSessionUser(*c, QStringLiteral("Администратор"), 1);
        execSql(*c,
                QStringLiteral("update %1 set %2 = timestamp '2002-02-02 12:00', %3 = 'чужой' "
                               "where %4")
                    .arg(k.table, k.timeCol, k.userCol, k.key),
                {{"ID", id}});
        r = selectRows(*c, select, {{"ID", id}}).at(0);
        EXPECT_EQ(r[0].toDateTime(), stamped);
        EXPECT_EQ(r[1].toString(), QStringLiteral("Кассир"));
    }
    // The shift also records the id of the user who opened it, and the user actions their day.
    EXPECT_EQ(selectOne(*c, "select count(*) from spr_smena where sotr_name = 'Кассир' "
                            "and id_sotr = 2 and id_smena > 100000")
                  .toInt(),
              1);
    EXPECT_EQ(selectOne(*c, "select count(*) from log_user_monitor where id_reg > 100000 "
                            "and fdate = cast(fdatetime as date)")
                  .toInt(),
              1);
}

TEST_F(Triggers, DeletionMarkRecordsWhoDeletedAndClearsWhenRemoved) {
    struct Case {
        const char* table;
        const char* key;
        const char* timeCol;
        const char* userCol;
    };
    const Case cases[] = {
        {"DOC_EXP_PLAT", "id_doc = :id and id_plat = 1", "datetime_del", "user_del"},
        {"DOC_KASSA", "id_doc = :id", "del_datetime", "del_user"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.table);
        int id = 0;
        if (QByteArray(k.table) == "DOC_KASSA") {
            id = insertCashDoc(*c, 1, "50.00");
        } else {
            id = newSale(*c);
            insertPayment(*c, id, 1, 1, "50.00");
        }
        const QString select = QStringLiteral("select %1, %2 from %3 where %4")
                                   .arg(k.timeCol, k.userCol, k.table, k.key);
        Row r = selectRows(*c, select, {{"ID", id}}).at(0);
        EXPECT_TRUE(r[0].isNull());
        EXPECT_TRUE(r[1].isNull());

        setSessionUser(*c, QStringLiteral("Администратор"), 1);
        const QDateTime before = serverNow(*c);
        execSql(*c, QStringLiteral("update %1 set is_del = 1 where %2").arg(k.table, k.key),
                {{"ID", id}});
        r = selectRows(*c, select, {{"ID", id}}).at(0);
        EXPECT_GE(r[0].toDateTime(), before);
        EXPECT_EQ(r[1].toString(), QStringLiteral("Администратор"));

        // Another change of the deleted row keeps the deletion record.
        setSessionUser(*c, QStringLiteral("Кассир"), 2);
        const QDateTime deleted = r[0].toDateTime();
        execSql(*c,
                QStringLiteral("update %1 set komment = 'правка', %2 = null, %3 = null where %4")
                    .arg(k.table, k.timeCol, k.userCol, k.key),
                {{"ID", id}});
        r = selectRows(*c, select, {{"ID", id}}).at(0);
        EXPECT_EQ(r[0].toDateTime(), deleted);
        EXPECT_EQ(r[1].toString(), QStringLiteral("Администратор"));

        execSql(*c, QStringLiteral("update %1 set is_del = 0 where %2").arg(k.table, k.key),
                {{"ID", id}});
        r = selectRows(*c, select, {{"ID", id}}).at(0);
        EXPECT_TRUE(r[0].isNull());
        EXPECT_TRUE(r[1].isNull());
    }
}

// Without a login (maintenance through isql) the server user is the author and the user id 0.
TEST_F(Triggers, WithoutSessionContextTheServerUserIsTheAuthor) {
    std::unique_ptr<FbConnection> other = basaDb().attachAgain();
    const int id = 200000 + nextDocId(*c);
    execSql(*other, "insert into spr_smena (id_smena) values (:id)", {{"ID", id}});
    Row r = selectRows(*other, "select sotr_name, id_sotr from spr_smena where id_smena = :id",
                       {{"ID", id}})
                .at(0);
    EXPECT_EQ(r[0].toString(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(r[1].toInt(), 0);

    // A user id that is not a number does not stop the insert either.
    setSessionUser(*other, QStringLiteral("Гость"), 0);
    selectRows(*other, "select rdb$set_context('USER_SESSION', 'TQ_USER_ID', 'x') "
                       "from rdb$database");
    execSql(*other, "insert into spr_smena (id_smena) values (:id)", {{"ID", id + 1}});
    r = selectRows(*other, "select sotr_name, id_sotr from spr_smena where id_smena = :id",
                   {{"ID", id + 1}})
            .at(0);
    EXPECT_EQ(r[0].toString(), QStringLiteral("Гость"));
    EXPECT_EQ(r[1].toInt(), 0);
    other->defaultTransaction().commit();
    other->close();
}

// Keys drawn by the database when a writer leaves them out.
TEST_F(Triggers, GeneratorKeysAreDrawnWhenMissing) {
    const int before = selectOne(*c, "select gen_id(gen_id_doc, 0) from rdb$database").toInt();
    const int id = selectOne(*c, "insert into doc_exp (docdate, is_del) values (current_date, 0) "
                                 "returning id_doc")
                       .toInt();
    EXPECT_EQ(id, before + 1);
    const int shift = selectOne(*c, "insert into spr_smena (id_smena) values (null) "
                                    "returning id_smena")
                          .toInt();
    EXPECT_EQ(shift, currentShift(*c));
}

// ---------------------------------------------------------------------------------------------
// Sums and debt

// Period sums: price x count x (1 - discount / 100) x clients, fewer than one client counted as
// one, rounded to kopecks with halves to the even neighbour; whatever the client sent as SYMA.
TEST_F(Triggers, PeriodSumIsComputedByTheDatabase) {
    struct Case {
        const char* zena;
        const char* cnt;
        FbValue people;
        const char* discount;
        const char* expected;
    };
    const Case cases[] = {
        {"1000.00", "1.500", 1, "0", "1500.00"},
        {"1000.00", "1.500", 0, "10", "1350.00"},         // no clients counts one
        {"1000.00", "1.500", FbValue(), "10", "1350.00"}, // nor does an empty count
        {"700.00", "2.000", 4, "0", "5600.00"},
        {"700.00", "2.000", 4, "12.5", "4900.00"},
        {"99.99", "1.500", 1, "0", "149.98"},    // 149.985: half to even (8)
        {"99.97", "1.500", 1, "0", "149.96"},    // 149.955: half to even (6)
        {"33.33", "1.000", 1, "33.33", "22.22"}, // 22.2211...
        {"0.01", "0.500", 1, "0", "0.00"},       // 0.005: half to even (0)
        {"0.03", "0.500", 1, "0", "0.02"},       // 0.015: half to even (2)
        {"1500.00", "0", 1, "0", "0.00"},
        {"-100.00", "1.500", 1, "0", "-150.00"},
    };
    const int doc = newSale(*c);
    int line = 0;
    for (const Case& k : cases) {
        ++line;
        SCOPED_TRACE(std::string(k.zena) + " x " + k.cnt + " - " + k.discount + "%");
        execSql(*c,
                "insert into doc_exp_times (id_doc, id_str, vid, zena_price, cnt_price, "
                "cnt_people, prc_discount, syma) values (:doc, :line, 1, :zena, :cnt, :people, "
                ":discount, 123456)",
                {{"DOC", doc},
                 {"LINE", line},
                 {"ZENA", dec(k.zena)},
                 {"CNT", dec(k.cnt)},
                 {"PEOPLE", k.people},
                 {"DISCOUNT", dec(k.discount)}});
        EXPECT_EQ(lineSum(*c, "doc_exp_times", doc, line), dec(k.expected));
    }
    // A change of the count recomputes the stored sum.
    execSql(*c,
            "update doc_exp_times set cnt_price = 3, syma = 1 where id_doc = :doc and id_str = 1",
            {{"DOC", doc}});
    EXPECT_EQ(lineSum(*c, "doc_exp_times", doc, 1), dec("3000.00"));
}

TEST_F(Triggers, GoodsLineSumIsComputedByTheDatabase) {
    struct Case {
        const char* zena;
        const char* cnt;
        const char* discount;
        const char* expected;
    };
    const Case cases[] = {
        {"99.99", "3", "10", "269.97"},                                // 269.973
        {"150.00", "2", "0", "300.00"},   {"0.25", "1", "50", "0.12"}, // 0.125: half to even (2)
        {"0.75", "1", "50", "0.38"},                                   // 0.375: half to even (8)
        {"90.00", "0", "0", "0.00"},      {"100.00", "1", "100", "0.00"},
        {"10.00", "2.500", "0", "25.00"},
    };
    const int doc = newSale(*c);
    int line = 0;
    for (const Case& k : cases) {
        ++line;
        SCOPED_TRACE(std::string(k.zena) + " x " + k.cnt + " - " + k.discount + "%");
        execSql(*c,
                "insert into doc_exp_cnt (id_doc, id_str, id_tov, zena, cnt, prc_discount, syma) "
                "values (:doc, :line, 2, :zena, :cnt, :discount, 777)",
                {{"DOC", doc},
                 {"LINE", line},
                 {"ZENA", dec(k.zena)},
                 {"CNT", dec(k.cnt)},
                 {"DISCOUNT", dec(k.discount)}});
        EXPECT_EQ(lineSum(*c, "doc_exp_cnt", doc, line), dec(k.expected));
    }
}

// The debt is the total less the net paid sum, positive while the client owes and negative when
// he has overpaid; a sale whose sums were sent empty counts them as 0.
TEST_F(Triggers, DebtFollowsTotalAndPaidSum) {
    struct Case {
        FbValue syma;
        FbValue symaPlat;
        const char* debt;
    };
    const Case cases[] = {
        {dec("1500.00"), dec("0"), "1500.00"},
        {dec("1500.00"), dec("1500.00"), "0.00"},
        {dec("1500.00"), dec("1700.00"), "-200.00"},
        {dec("0.10"), dec("0.09"), "0.01"},
        {FbValue(), FbValue(), "0.00"},
        {dec("300.00"), FbValue(), "300.00"},
    };
    for (const Case& k : cases) {
        const int doc = newSale(*c);
        execSql(*c, "update doc_exp set syma = :syma, syma_plat = :plat where id_doc = :doc",
                {{"SYMA", k.syma}, {"PLAT", k.symaPlat}, {"DOC", doc}});
        const Decimal debt =
            selectOne(*c, "select syma_dolg from doc_exp where id_doc = :doc", {{"DOC", doc}})
                .toExactDecimal();
        EXPECT_EQ(debt, dec(k.debt)) << k.debt;
        // The open-visit filters rely on the flag being 0, never null.
        EXPECT_EQ(
            selectOne(*c, "select is_del from doc_exp where id_doc = :doc", {{"DOC", doc}}).toInt(),
            0);
    }
    // A new sale that names no paid sum owes its total.
    const int doc = nextDocId(*c);
    execSql(*c,
            "insert into doc_exp (id_doc, docdate, syma, is_del) values (:doc, current_date, "
            "250, null)",
            {{"DOC", doc}});
    EXPECT_EQ(selectOne(*c, "select syma_dolg from doc_exp where id_doc = :doc and is_del = 0",
                        {{"DOC", doc}})
                  .toExactDecimal(),
              dec("250.00"));
}

// ---------------------------------------------------------------------------------------------
// Cash movements

// Each payment row keeps its movements in step: payment 1 and return -1 when stored, -2 when a
// payment is marked deleted (money back out of the desk), a corrected row corrects its movement.
TEST_F(Triggers, PaymentsWriteTheirCashMovements) {
    enum Step { Payment, Return, DeletedPayment, MarkDeleted, Unmark, Amount900, Desk3 };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {"payment", {Payment}, {{1, dec("1000"), dec("0"), 1}}},
        {"return", {Return}, {{-1, dec("0"), dec("1000"), 1}}},
        {"payment marked deleted",
         {Payment, MarkDeleted},
         {{1, dec("1000"), dec("0"), 1}, {-2, dec("0"), dec("1000"), 1}}},
        {"payment stored already deleted",
         {DeletedPayment},
         {{1, dec("1000"), dec("0"), 1}, {-2, dec("0"), dec("1000"), 1}}},
        {"deletion mark removed again",
         {Payment, MarkDeleted, Unmark},
         {{1, dec("1000"), dec("0"), 1}}},
        {"amount corrected", {Payment, Amount900}, {{1, dec("900"), dec("0"), 1}}},
        {"return amount corrected", {Return, Amount900}, {{-1, dec("0"), dec("900"), 1}}},
        {"desk corrected", {Payment, Desk3}, {{1, dec("1000"), dec("0"), 3}}},
        {"deleted payment corrected: both movements follow",
         {Payment, MarkDeleted, Amount900, Desk3},
         {{1, dec("900"), dec("0"), 3}, {-2, dec("0"), dec("900"), 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int doc = newSale(*c);
        for (Step s : k.steps) {
            const Params key{{"DOC", doc}};
            switch (s) {
            case Payment:
                insertPayment(*c, doc, 1, 1, "1000");
                break;
            case Return:
                insertPayment(*c, doc, 1, -1, "1000");
                break;
            case DeletedPayment:
                insertPayment(*c, doc, 1, 1, "1000", 1, 1);
                break;
            case MarkDeleted:
                execSql(*c, "update doc_exp_plat set is_del = 1 where id_doc = :doc", key);
                break;
            case Unmark:
                execSql(*c, "update doc_exp_plat set is_del = 0 where id_doc = :doc", key);
                break;
            case Amount900:
                execSql(*c, "update doc_exp_plat set syma = 900 where id_doc = :doc", key);
                break;
            case Desk3:
                execSql(*c, "update doc_exp_plat set id_kassa = 3 where id_doc = :doc", key);
                break;
            }
        }
        EXPECT_EQ(movesOf(*c, 1, doc, 1), k.moves);
    }
}

TEST_F(Triggers, CashDocumentsWriteTheirCashMovements) {
    struct Case {
        const char* what;
        int vid;
        bool markDeleted;
        bool storedDeleted;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {"income", 1, false, false, {{3, dec("500"), dec("0"), 2}}},
        {"expense", -1, false, false, {{-4, dec("0"), dec("500"), 2}}},
        {"income marked deleted",
         1,
         true,
         false,
         {{3, dec("500"), dec("0"), 2}, {-3, dec("0"), dec("500"), 2}}},
        {"expense marked deleted",
         -1,
         true,
         false,
         {{-4, dec("0"), dec("500"), 2}, {4, dec("500"), dec("0"), 2}}},
        {"expense stored already deleted",
         -1,
         false,
         true,
         {{-4, dec("0"), dec("500"), 2}, {4, dec("500"), dec("0"), 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int doc = insertCashDoc(*c, k.vid, "500", k.storedDeleted ? 1 : 0);
        if (k.markDeleted)
            execSql(*c, "update doc_kassa set is_del = 1 where id_doc = :doc", {{"DOC", doc}});
        EXPECT_EQ(movesOf(*c, 2, doc, 0), k.moves);
    }
}

// The columns of a movement beside its amounts: the source document, its date, desk, item,
// counterparty, employee, comment and shift; a cancellation is dated and counted in the shift of
// the moment the money went back, and names the user who deleted.
TEST_F(Triggers, MovementsCarryTheirSourceDateShiftAndAuthor) {
    const char* cols = "select fdate, id_smena, user_name, id_sotr, id_client, id_stat, komment "
                       "from reg_kassa_move where vid = :vid and id_osn = :doc and vid_oper = :op";
    const int shiftNow = currentShift(*c);
    const QDate today = selectOne(*c, "select current_date from rdb$database").toDate();

    const int sale = newSale(*c);
    insertPayment(*c, sale, 1, 1, "100");
    setSessionUser(*c, QStringLiteral("Администратор"), 1);
    execSql(*c, "update doc_exp_plat set is_del = 1 where id_doc = :doc", {{"DOC", sale}});
    Row pay = selectRows(*c, cols, {{"VID", 1}, {"DOC", sale}, {"OP", 1}}).at(0);
    EXPECT_EQ(pay[0].toDate(), QDate(2025, 3, 1));
    EXPECT_EQ(pay[1].toInt(), 7);
    EXPECT_EQ(pay[2].toString(), QStringLiteral("Кассир"));
    EXPECT_EQ(pay[3].toInt(), 2); // the cashier who took the money
    EXPECT_EQ(pay[6].toString(), QStringLiteral("оплата"));
    Row cancel = selectRows(*c, cols, {{"VID", 1}, {"DOC", sale}, {"OP", -2}}).at(0);
    EXPECT_EQ(cancel[0].toDate(), today);
    EXPECT_EQ(cancel[1].toInt(), shiftNow);
    EXPECT_EQ(cancel[2].toString(), QStringLiteral("Администратор"));
    EXPECT_EQ(cancel[3].toInt(), 1);

    setSessionUser(*c, QStringLiteral("Кассир"), 2);
    const int doc = insertCashDoc(*c, 1, "40");
    setSessionUser(*c, QStringLiteral("Администратор"), 1);
    execSql(*c, "update doc_kassa set is_del = 1 where id_doc = :doc", {{"DOC", doc}});
    Row in = selectRows(*c, cols, {{"VID", 2}, {"DOC", doc}, {"OP", 3}}).at(0);
    EXPECT_EQ(in[0].toDate(), QDate(2025, 3, 2));
    EXPECT_EQ(in[1].toInt(), 6);
    EXPECT_EQ(in[2].toString(), QStringLiteral("Кассир"));
    EXPECT_EQ(in[3].toInt(), 5);
    EXPECT_EQ(in[4].toInt(), 2);
    EXPECT_EQ(in[5].toInt(), 3);
    EXPECT_EQ(in[6].toString(), QStringLiteral("касса"));
    cancel = selectRows(*c, cols, {{"VID", 2}, {"DOC", doc}, {"OP", -3}}).at(0);
    EXPECT_EQ(cancel[0].toDate(), today);
    EXPECT_EQ(cancel[1].toInt(), shiftNow);
    EXPECT_EQ(cancel[2].toString(), QStringLiteral("Администратор"));
    EXPECT_EQ(cancel[3].toInt(), 5);

    // A corrected date moves the movement to that day.
    execSql(*c, "update doc_kassa set docdate = date '2025-04-01' where id_doc = :doc",
            {{"DOC", doc}});
    EXPECT_EQ(selectRows(*c, cols, {{"VID", 2}, {"DOC", doc}, {"OP", 3}}).at(0)[0].toDate(),
              QDate(2025, 4, 1));
}

// The cash of a desk over a period is the sum of its movements, and it matches the live
// documents whatever was paid, returned, deleted or corrected.
TEST_F(Triggers, CashOfADeskMatchesTheLiveDocuments) {
    execSql(*c, "insert into spr_kassa (id_kassa, name, is_kkm) values (77, 'проверка', 0)");
    const int a = newSale(*c);
    const int b = newSale(*c);
    insertPayment(*c, a, 1, 1, "1500", 77);
    insertPayment(*c, a, 2, 1, "200", 77);
    insertPayment(*c, a, 3, -1, "200", 77);
    insertPayment(*c, b, 1, 1, "800", 77);
    execSql(*c, "update doc_exp_plat set is_del = 1 where id_doc = :doc and id_plat = 1",
            {{"DOC", b}});
    insertPayment(*c, b, 2, 1, "750", 77);
    execSql(*c, "update doc_exp_plat set syma = 700 where id_doc = :doc and id_plat = 2",
            {{"DOC", b}});
    execSql(*c, "update doc_kassa set id_kassa = 77 where id_doc = :doc",
            {{"DOC", insertCashDoc(*c, 1, "1000")}});
    const int out = insertCashDoc(*c, -1, "300");
    execSql(*c, "update doc_kassa set id_kassa = 77, is_del = 1 where id_doc = :doc",
            {{"DOC", out}});
    execSql(*c, "update doc_kassa set id_kassa = 77 where id_doc = :doc",
            {{"DOC", insertCashDoc(*c, -1, "450")}});

    const Decimal journal = selectOne(*c, "select sum(syma_put - syma_exp) from reg_kassa_move "
                                          "where id_kassa = 77")
                                .toExactDecimal();
    const Decimal documents =
        selectOne(*c, "select (select coalesce(sum(syma * vid), 0) from doc_exp_plat "
                      "        where id_kassa = 77 and is_del = 0) + "
                      "       (select coalesce(sum(syma * vid), 0) from doc_kassa "
                      "        where id_kassa = 77 and is_del = 0) from rdb$database")
            .toExactDecimal();
    EXPECT_EQ(documents, dec("2750.00")); // 1500 + 200 - 200 + 700 + 1000 - 450
    EXPECT_EQ(journal, documents);
}

// What the cash journal has no operation for, and what would lose money that moved, is refused
// with a clear error and changes nothing.
TEST_F(Triggers, RefusesWhatWouldFalsifyTheCashJournal) {
    const int sale = newSale(*c);
    insertPayment(*c, sale, 1, -1, "100");
    insertPayment(*c, sale, 2, 1, "100");
    const int doc = insertCashDoc(*c, 1, "100");
    struct Case {
        const char* what;
        QString sql;
        const char* message;
    };
    const Case cases[] = {
        {"return marked deleted",
         QStringLiteral("update doc_exp_plat set is_del = 1 where id_doc = %1 and id_plat = 1")
             .arg(sale),
         "EX_RETURN_DEL"},
        {"return stored deleted",
         QStringLiteral("insert into doc_exp_plat (id_doc, id_plat, vid, syma, is_del) "
                        "values (%1, 3, -1, 5, 1)")
             .arg(sale),
         "EX_RETURN_DEL"},
        {"payment removed", QStringLiteral("delete from doc_exp_plat where id_doc = %1").arg(sale),
         "EX_CASH_ROW_DELETE"},
        {"cash document removed",
         QStringLiteral("delete from doc_kassa where id_doc = %1").arg(doc), "EX_CASH_ROW_DELETE"},
        {"payment of kind 0",
         QStringLiteral(
             "insert into doc_exp_plat (id_doc, id_plat, vid, syma) values (%1, 4, 0, 5)")
             .arg(sale),
         "EX_BAD_VID"},
        {"cash document without kind",
         QStringLiteral(
             "insert into doc_kassa (id_doc, docdate, syma) values (%1, current_date, 5)")
             .arg(doc + 1000000),
         "EX_BAD_VID"},
        {"cash document turned into kind 2",
         QStringLiteral("update doc_kassa set vid = 2 where id_doc = %1").arg(doc), "EX_BAD_VID"},
    };
    const QString count = QStringLiteral(
        "select (select count(*) from reg_kassa_move) || '/' || "
        "(select count(*) from doc_exp_plat) || '/' || (select count(*) from doc_kassa) || '/' || "
        "(select sum(is_del) from doc_exp_plat) from rdb$database");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString before = selectOne(*c, count).toString();
        try {
            execSql(*c, k.sql);
            ADD_FAILURE() << "not refused";
        } catch (const FbError& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(k.message))) << e.text().toStdString();
        }
        EXPECT_EQ(selectOne(*c, count).toString(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// Reference books

// The program writes a setting only as text; the typed columns follow it.
TEST_F(Triggers, SettingTypedValuesFollowTheText) {
    struct Case {
        const char* text;
        QDate date;
        FbValue number;
    };
    const Case cases[] = {
        {"30", QDate(), 30.0},
        {"05.03.2024", QDate(2024, 3, 5), FbValue()},
        {"12.5", QDate(), 12.5},
        {"12,5", QDate(), 12.5}, // the regional separator, never read as a date
        {"abc", QDate(), FbValue()},
        {"", QDate(), FbValue()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        execSql(*c,
                "update or insert into spr_consts (const_name, const_value) "
                "values ('TEST_KIND', :v) matching (const_name)",
                {{"V", QString::fromUtf8(k.text)}});
        Row r = selectRows(*c, "select d_value, f_value, s_value from spr_consts "
                               "where const_name = 'TEST_KIND'")
                    .at(0);
        EXPECT_EQ(r[0].isNull(), !k.date.isValid());
        if (k.date.isValid()) {
            EXPECT_EQ(r[0].toDate(), k.date);
        }
        EXPECT_EQ(r[1].isNull(), k.number.isNull());
        if (!k.number.isNull()) {
            EXPECT_DOUBLE_EQ(r[1].toDouble(), k.number.toDouble());
        }
        EXPECT_EQ(r[2].toString(), QString::fromUtf8(k.text));
    }
}

// Price-list keys are the maximum plus one: the lines of a deleted last list must not turn up in
// the next new one.
TEST_F(Triggers, PriceListLinesGoWithTheirHeader) {
    const int id = selectOne(*c, "select max(id_price) + 1 from spr_price_zag").toInt();
    execSql(*c,
            "insert into spr_price_zag (id_price, date_beg, date_end, komment) "
            "values (:id, current_date, current_date, 'временный')",
            {{"ID", id}});
    for (int line = 1; line <= 3; ++line)
        execSql(*c,
                "insert into spr_price_cnt (id_price, id_str, komment, zena) "
                "values (:id, :line, 'строка', 100)",
                {{"ID", id}, {"LINE", line}});
    execSql(*c, "delete from spr_price_zag where id_price = :id", {{"ID", id}});
    EXPECT_EQ(selectOne(*c, "select count(*) from spr_price_cnt where id_price = :id", {{"ID", id}})
                  .toInt(),
              0);
    EXPECT_GT(selectOne(*c, "select count(*) from spr_price_cnt").toInt(), 0); // others stay
}

// ---------------------------------------------------------------------------------------------
// Links to the reference books

namespace {

// A row that names a reference row: the reference book as the refusal names it, how its row is
// made and deleted (:REF its key), and the statement that writes a row naming :REF (in the sale
// :DOC, under the key :ROW where the row has one of its own).
struct Link {
    const char* what;
    const char* book;
    const char* makeRef;
    const char* deleteRef;
    const char* writeRow;
};

const Link kLinks[] = {
    {"sale -> hall", "Кабинеты", "insert into spr_zal (id_zal, name) values (:ref, 'к')",
     "delete from spr_zal where id_zal = :ref",
     "insert into doc_exp (docdate, id_zal) values (current_date, :ref)"},
    {"period -> price list", "Прайс-листы",
     "insert into spr_price_zag (id_price, komment) values (:ref, 'п')",
     "delete from spr_price_zag where id_price = :ref",
     "insert into doc_exp_times (id_doc, id_str, id_price_zag) values (:doc, :row, :ref)"},
    {"goods line -> item", "Товары и услуги",
     "insert into spr_tov (id_tov, name) values (:ref, 'т')",
     "delete from spr_tov where id_tov = :ref",
     "insert into doc_exp_cnt (id_doc, id_str, id_tov) values (:doc, :row, :ref)"},
    {"payment -> desk", "Кассы", "insert into spr_kassa (id_kassa, name) values (:ref, 'к')",
     "delete from spr_kassa where id_kassa = :ref",
     "insert into doc_exp_plat (id_doc, id_plat, vid, syma, id_kassa) values (:doc, :row, 1, 5, "
     ":ref)"},
    {"cash document -> desk", "Кассы", "insert into spr_kassa (id_kassa, name) values (:ref, 'к')",
     "delete from spr_kassa where id_kassa = :ref",
     "insert into doc_kassa (docdate, vid, syma, id_kassa) values (current_date, 1, 5, :ref)"},
    {"cash document -> item", "Статьи доходов и расходов",
     "insert into spr_stat (id_stat, name) values (:ref, 'с')",
     "delete from spr_stat where id_stat = :ref",
     "insert into doc_kassa (docdate, vid, syma, id_stat) values (current_date, 1, 5, :ref)"},
    {"cash document -> counterparty", "Контрагенты",
     "insert into spr_pred (id_pred, name) values (:ref, 'к')",
     "delete from spr_pred where id_pred = :ref",
     "insert into doc_kassa (docdate, vid, syma, id_pred) values (current_date, 1, 5, :ref)"},
    {"tariff line -> price list", "Прайс-листы",
     "insert into spr_price_zag (id_price, komment) values (:ref, 'п')",
     "delete from spr_price_zag where id_price = :ref",
     "insert into spr_price_cnt (id_price, id_str) values (:ref, :row)"},
    {"tariff line -> hall", "Кабинеты", "insert into spr_zal (id_zal, name) values (:ref, 'к')",
     "delete from spr_zal where id_zal = :ref",
     "insert into spr_price_cnt (id_price, id_str, id_number) values (1, :row, :ref)"},
    {"tariff line -> service", "Товары и услуги",
     "insert into spr_tov (id_tov, name) values (:ref, 'т')",
     "delete from spr_tov where id_tov = :ref",
     "insert into spr_price_cnt (id_price, id_str, id_tov) values (1, :row, :ref)"},
    {"sub-hall -> hall", "Кабинеты", "insert into spr_zal (id_zal, name) values (:ref, 'к')",
     "delete from spr_zal where id_zal = :ref",
     "insert into spr_zal (id_zal, id_upper, name) values (:row, :ref, 'вложенный')"},
    {"item -> group", "Товары и услуги", "insert into spr_tov (id_tov, name) values (:ref, 'т')",
     "delete from spr_tov where id_tov = :ref",
     "insert into spr_tov (id_tov, id_upper, name) values (:row, :ref, 'вложенный')"},
    {"item -> penalty item", "Товары и услуги",
     "insert into spr_tov (id_tov, name) values (:ref, 'т')",
     "delete from spr_tov where id_tov = :ref",
     "insert into spr_tov (id_tov, use_id_tov_shtraf, name) values (:row, :ref, 'со штрафом')"},
};

// Runs a statement of the list above with the reference row's key, the sale and the row's own
// key.
void run(FbConnection& c, const char* sql, int ref, int doc = 0, int row = 0) {
    FbQuery q(c, QString::fromUtf8(sql));
    q.setParam(QStringLiteral("ref"), ref);
    if (q.hasParam(QStringLiteral("doc")))
        q.setParam(QStringLiteral("doc"), doc);
    if (q.hasParam(QStringLiteral("row")))
        q.setParam(QStringLiteral("row"), row);
    q.exec();
}

// What a statement threw: "lock conflict", "named" (a delete of a row others name) or the text;
// empty when it ran.
QString refusal(FbConnection& c, const char* sql, int ref, int doc = 0, int row = 0) {
    try {
        run(c, sql, ref, doc, row);
        return {};
    } catch (const FbError& e) {
        if (e.isLockConflict())
            return QStringLiteral("lock conflict");
        return e.failure() == FbFailure::RowNamed ? QStringLiteral("named") : e.text();
    }
}

} // namespace

// Rows naming one reference row are written at the same moment without meeting each other (no
// lock is taken on it), while the reference row cannot be deleted as long as a row names it,
// stored or not yet, and a row naming one that is being deleted is refused; once the delete is
// committed, in words. So no stored row ever names a deleted reference row.
TEST_F(Triggers, RowsNamingAReferenceRowNeverMeetAndKeepItFromBeingDeleted) {
    auto writer = basaDb().attachAgain();
    auto other = basaDb().attachAgain();
    auto deleter = basaDb().attachAgain();
    setSessionUser(*writer, QStringLiteral("Кассир"), 2);
    setSessionUser(*other, QStringLiteral("Кассир"), 2);
    int sales[2];
    for (int& sale : sales) {
        sale = nextDocId(*writer);
        execSql(*writer,
                "insert into doc_exp (id_doc, docdate, id_zal) values (:id, current_date, 0)",
                {{"ID", sale}});
    }
    writer->defaultTransaction().commitRetaining();
    int ref = 9100;
    for (const Link& l : kLinks) {
        SCOPED_TRACE(l.what);
        ++ref;
        const int row = ref * 10;
        run(*writer, l.makeRef, ref);
        writer->defaultTransaction().commitRetaining();

        // Two workstations write rows naming it at once: neither meets the other, and the
        // delete meets them, stored or not.
        run(*writer, l.writeRow, ref, sales[0], row + 1);
        EXPECT_EQ(refusal(*other, l.writeRow, ref, sales[1], row + 2), QString());
        EXPECT_EQ(refusal(*deleter, l.deleteRef, ref), QStringLiteral("named"));
        deleter->defaultTransaction().rollback();
        other->defaultTransaction().commitRetaining();
        EXPECT_EQ(refusal(*deleter, l.deleteRef, ref), QStringLiteral("named"));
        deleter->defaultTransaction().rollback();
        writer->defaultTransaction().rollback();

        // A fresh reference row: the delete comes first, the row meets it, and after its commit
        // the row is refused in words.
        ++ref;
        run(*writer, l.makeRef, ref);
        writer->defaultTransaction().commitRetaining();
        run(*deleter, l.deleteRef, ref);
        EXPECT_EQ(refusal(*writer, l.writeRow, ref, sales[0], row + 3),
                  QStringLiteral("lock conflict"));
        writer->defaultTransaction().rollback();
        deleter->defaultTransaction().commitRetaining();
        const QString missing = refusal(*writer, l.writeRow, ref, sales[0], row + 4);
        EXPECT_TRUE(missing.contains(QStringLiteral("EX_REF_MISSING")) &&
                    missing.contains(QStringLiteral("В справочнике \"%1\" нет записи с кодом %2")
                                         .arg(QString::fromUtf8(l.book))
                                         .arg(ref)))
            << missing.toStdString();
        writer->defaultTransaction().rollback();
        // 0 names nothing.
        EXPECT_EQ(refusal(*writer, l.writeRow, 0, sales[0], row + 5), QString());
        writer->defaultTransaction().rollback();
    }
}

// A database of an older version may hold rows that name deleted reference rows: they stay
// readable and changeable as long as the link itself is not changed to a missing row.
TEST_F(Triggers, RowsNamingADeletedRowFromBeforeStayChangeable) {
    auto w = basaDb().attachAgain();
    setSessionUser(*w, QStringLiteral("Кассир"), 2);
    const int sale = nextDocId(*w);
    execSql(*w, "insert into spr_zal (id_zal, name) values (9201, 'Снесенный')");
    execSql(*w, "insert into doc_exp (id_doc, docdate, id_zal) values (:id, current_date, 9201)",
            {{"ID", sale}});
    execSql(*w, "insert into spr_kassa (id_kassa, name) values (9202, 'Закрытая')");
    execSql(*w,
            "insert into doc_exp_plat (id_doc, id_plat, vid, syma, id_kassa) "
            "values (:id, 1, 1, 50, 9202)",
            {{"ID", sale}});
    // What an older version's delete left behind, as the upgrade keeps it: the reference rows
    // gone, their keys still in the tables of keys (whose triggers are idle for the delete).
    for (const char* sql :
         {"alter trigger spr_zal_keys_gone inactive", "alter trigger spr_kassa_keys_gone inactive"})
        execSql(*w, sql);
    w->defaultTransaction().commitRetaining();
    execSql(*w, "delete from spr_zal where id_zal = 9201");
    execSql(*w, "delete from spr_kassa where id_kassa = 9202");
    w->defaultTransaction().commitRetaining();
    for (const char* sql :
         {"alter trigger spr_zal_keys_gone active", "alter trigger spr_kassa_keys_gone active"})
        execSql(*w, sql);
    w->defaultTransaction().commitRetaining();

    execSql(*w, "update doc_exp set komment = 'изменен' where id_doc = :id", {{"ID", sale}});
    execSql(*w, "update doc_exp_plat set is_del = 1 where id_doc = :id", {{"ID", sale}});
    EXPECT_EQ(selectOne(*w, "select id_zal || '/' || komment from doc_exp where id_doc = :id",
                        {{"ID", sale}})
                  .toString(),
              QStringLiteral("9201/изменен"));
    try {
        execSql(*w, "update doc_exp set id_zal = 9203 where id_doc = :id", {{"ID", sale}});
        ADD_FAILURE() << "a link to a missing hall was stored";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("EX_REF_MISSING"))) << e.text().toStdString();
    }
    execSql(*w, "update doc_exp set id_zal = 0 where id_doc = :id", {{"ID", sale}});
    w->defaultTransaction().rollback();
}
