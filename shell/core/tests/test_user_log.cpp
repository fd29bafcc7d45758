/*
 * Checks the user action log against a real database, together with the texts, kinds and filter
 * conditions built around it. A write draws its key from a generator and joins the main
 * connection's open transaction, so the row lives or dies with the action it describes. Tests read
 * the key back from the generator straight after the write to find their row, and use a second
 * attachment to tell committed rows from pending ones. The kind and condition tests need no
 * database.
 */
#include "FbSuiteDb.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "shell/ULogin.h"
#include "shell/UTQOperDB.h"
#include "shell/UUserLog.h"

#include <gtest/gtest.h>

namespace {

// Registers the suite's database as the main one for each test. Teardown rolls back what is still
// uncommitted, so rows do not leak into the next test; rows committed through RefreshBasa stay.
class UserLog : public FbSuiteDb {
protected:
    void SetUp() override { SetMainBasa(&db->conn()); }
    void TearDown() override {
        if (db->conn().defaultTransaction().isActive())
            db->conn().defaultTransaction().rollback();
        SetMainBasa(nullptr);
    }
    // Runs a query with one :ID parameter on the chosen connection and returns its first value, so
    // the same text can be asked of both attachments.
    static FbValue scalar(FbConnection& c, const QString& sql, int idReg) {
        FbQuery q(c, sql);
        q.setParam(QStringLiteral("ID"), idReg);
        return q.scalar();
    }
    // The key of the latest row, read without advancing the generator. It is right only directly
    // after a write, before another one draws a key.
    static int lastIdReg() { return GetGenValue(QStringLiteral("GEN_ID_REG")); }
};

} // namespace

TEST_F(UserLog, RowCarriesTheServersMomentAndTheSessionUserAndWaitsForTheCommit) {
    TUserSession session;
    session.id_user = 3;
    session.User_Name = QStringLiteral("Кассир Петрова");
    SetSessionContext(db->conn(), session, QStringLiteral("1.0.0.0"));
    // Five seconds of slack on each side allow for the database's clock and the program's not
    // agreeing exactly.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);

    WriteUserLog(6001, 15, 2, QStringLiteral("комментарий"), QStringLiteral("Продажа № 15"),
                 QStringLiteral("строка 2"));
    // Taken right after the write, while the generator still holds this row's key.
    const int id = lastIdReg();
    FbQuery q(db->conn(), QStringLiteral("select * from LOG_USER_MONITOR where ID_REG = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(QStringLiteral("VID")).toInt(), 6001);
    EXPECT_EQ(q.value(QStringLiteral("ID_OBJ_ZAG")).toInt(), 15);
    EXPECT_EQ(q.value(QStringLiteral("ID_OBJ_CNT")).toInt(), 2);
    EXPECT_EQ(q.value(QStringLiteral("KOMMENT")).toString(), QStringLiteral("комментарий"));
    EXPECT_EQ(q.value(QStringLiteral("OBJ_ZAG_NAME")).toString(), QStringLiteral("Продажа № 15"));
    EXPECT_EQ(q.value(QStringLiteral("OBJ_CNT_NAME")).toString(), QStringLiteral("строка 2"));
    EXPECT_EQ(q.value(QStringLiteral("USER_NAME")).toString(), QStringLiteral("Кассир Петрова"));
    const QDateTime moment = q.value(QStringLiteral("FDATETIME")).toDateTime();
    EXPECT_GE(moment, before);
    EXPECT_LE(moment, QDateTime::currentDateTime().addSecs(5));
    // The separate date column must belong to the same moment as the timestamp.
    EXPECT_EQ(q.value(QStringLiteral("FDATE")).toDate(), moment.date());
    q.close();

    // Another workstation sees the row only once the caller commits its action.
    auto other = db->attachAgain();
    const QString count =
        QStringLiteral("select count(*) from LOG_USER_MONITOR where ID_REG = :ID");
    // The count is 0 because the row is still in the first connection's open transaction.
    EXPECT_EQ(scalar(*other, count, id).toInt(), 0);
    // The second write draws the next generator value, so its row is found under id + 1.
    WriteUserLogShort(6002, 15, 0, QStringLiteral("удалена"));
    EXPECT_EQ(scalar(*other, count, id + 1).toInt(), 0);
    // One commit publishes both rows, as they share the main connection's transaction.
    RefreshBasa();
    EXPECT_EQ(scalar(*other, count, id).toInt(), 1);
    // A null in either column would show up as a dash; an empty result proves that both hold empty
    // strings.
    EXPECT_EQ(scalar(*other,
                     QStringLiteral("select coalesce(OBJ_ZAG_NAME, '-') || coalesce(OBJ_CNT_NAME, "
                                    "'-') from LOG_USER_MONITOR where ID_REG = :ID"),
                     id + 1)
                  .toString(),
              QString()); // the short form writes both texts empty, not null
}

TEST_F(UserLog, LongTextsAreCutToTheirColumnsAndDatabaseErrorsReachTheCaller) {
    // A four-byte character sits on each boundary: it is kept or dropped whole.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 999 letters and the face make exactly 1000 characters, so the face stays and the tail goes.
    // In QString the face takes two UTF-16 units, 1001 in all, so a cut at 1000 units would split
    // it.
    const QString komment = QString(999, QLatin1Char('k')) + face + QStringLiteral("хвост");
    // 249 letters and two faces: the first face is character 250 and is kept, the second is
    // dropped.
    const QString name = QString(249, QChar(u'я')) + face + face;
    WriteUserLog(2002, 7, 0, komment, name, QString(400, QLatin1Char('c')));
    const int id = lastIdReg();
    const QString sql = QStringLiteral("select char_length(KOMMENT) || '/' || "
                                       "char_length(OBJ_ZAG_NAME) || '/' || "
                                       "char_length(OBJ_CNT_NAME) from LOG_USER_MONITOR "
                                       "where ID_REG = :ID");
    // The server counts whole characters here: 1000 for the comment, 250 for each name, the last
    // one cut down from 400.
    EXPECT_EQ(scalar(db->conn(), sql, id).toString(), QStringLiteral("1000/250/250"));
    EXPECT_EQ(scalar(db->conn(),
                     QStringLiteral("select KOMMENT from LOG_USER_MONITOR where ID_REG = :ID"), id)
                  .toString(),
              QString(999, QLatin1Char('k')) + face);

    // A key that is taken already: the error is the caller's, nothing is swallowed.
    FbQuery(db->conn(), QStringLiteral("set generator GEN_ID_REG to %1").arg(id - 1)).exec();
    // The generator was set back to id - 1, so this write draws id again, which the row above
    // already holds.
    EXPECT_THROW(WriteUserLogShort(2003, 7, 0, {}), FbError);
    // Moves the generator past the used key. A rollback does not restore generators, so without
    // this later writes could meet a taken key.
    FbQuery(db->conn(), QStringLiteral("set generator GEN_ID_REG to %1").arg(id + 1)).exec();
}

TEST_F(UserLog, SaleTextUsesTheLocalesDateAndSeparatorWithoutGroups) {
    const QLocale saved;
    // Fixes the date order and the decimal comma that the expected texts rely on; the former
    // default is put back at the end.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    FbQuery ins(db->conn(), QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, SYMA, SYMA_PLAT) "
                                           "values (:ID, :D, :S, :P)"));
    // Amounts are given as whole digits and a number of decimals: {150000, 2} is 1500,00.
    struct Sale {
        int id;
        QDate date;
        Decimal syma, plat;
    } const sales[] = {
        {15, QDate(2025, 3, 1), {150000, 2}, {124950, 2}},
        {16, QDate(2025, 12, 31), {123456789, 2}, {123456789, 2}},
        {17, QDate(2025, 1, 9), {10000, 2}, {15000, 2}},
    };
    for (const Sale& s : sales) {
        ins.setParam(QStringLiteral("ID"), s.id);
        ins.setParam(QStringLiteral("D"), s.date);
        ins.setParam(QStringLiteral("S"), s.syma);
        ins.setParam(QStringLiteral("P"), s.plat);
        ins.exec();
    }
    // The debt is the sum less the payment. Sale 15 gives 1500,00 - 1249,50 = 250,50; sale 17 is
    // overpaid and gives 100,00 - 150,00 = -50,00. Sale 16 shows that 1234567,89 is written
    // without group separators.
    struct Case {
        int kind, id;
        QString text;
    } const cases[] = {
        {1, 15, QStringLiteral("Продажа № 15 от 01.03.2025 на сумму 1500,00, долг 250,50")},
        {1, 16, QStringLiteral("Продажа № 16 от 31.12.2025 на сумму 1234567,89, долг 0,00")},
        {1, 17, QStringLiteral("Продажа № 17 от 09.01.2025 на сумму 100,00, долг -50,00")},
        {1, 999, QString()}, // no such sale
        {2, 15, QString()},  // no other kind describes an object
        {0, 15, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUserLogObjText(c.kind, c.id), c.text) << c.kind << " " << c.id;
    QLocale::setDefault(saved);
}

TEST(UserLogKinds, ThirtyNineCodesInTheirOrderWithoutSixThousandEleven) {
    // The list starts with an entry of its own, so a size of 39 and not 40 shows that filling
    // replaces the old content.
    TUserLogKinds kinds{{1, QStringLiteral("старое")}};
    FillUserLogKinds(kinds);
    ASSERT_EQ(kinds.size(), 39u);
    EXPECT_EQ(kinds.front(), std::make_pair(1001, QStringLiteral("Разрешение свободного доступа")));
    EXPECT_EQ(kinds[14],
              std::make_pair(2107, QStringLiteral("Кабинет. Выключение питания по кнопке")));
    EXPECT_EQ(kinds[21], std::make_pair(4001, QStringLiteral("Вход пользователя в программу")));
    EXPECT_EQ(kinds[36], std::make_pair(6012, QStringLiteral("Оплата строки продажи")));
    EXPECT_EQ(kinds.back(), std::make_pair(6014, QStringLiteral("Останов сеанса")));
    // Strictly rising codes also rule out duplicates.
    for (size_t i = 1; i < kinds.size(); ++i)
        EXPECT_LT(kinds[i - 1].first, kinds[i].first);
    for (const auto& [code, text] : kinds) {
        EXPECT_NE(code, 6011);
        EXPECT_FALSE(text.isEmpty()) << code;
    }
}

TEST(UserLogKinds, CategoryIsTheThousandsDigitShownByItsTextOrNumber) {
    // The category is the code divided by 1000 without remainder: 6013 gives 6. Code 6011 still
    // gets its text although it is not in the list of kinds. Categories without a text show their
    // number, as 7001 gives 7 and 999 gives 0.
    struct Case {
        int vid;
        QString text;
    } const cases[] = {
        {1001, QStringLiteral("Клиенты")},
        {2107, QStringLiteral("Товары / услуги")},
        {3006, QStringLiteral("Залы / кабинеты")},
        {4001, QStringLiteral("Сеанс")},
        {5005, QStringLiteral("Посещения")},
        {6013, QStringLiteral("Продажи")},
        {6011, QStringLiteral("Продажи")},
        {7001, QStringLiteral("7")},
        {999, QStringLiteral("0")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserLogCategoryText(UserLogCategory(c.vid)), c.text) << c.vid;
}

TEST(RegMonitorCondition, CodesAsNumbersRangeAndIdsAsParameters) {
    // Takes the row id before the header id, the reverse of their order in the SQL. The range
    // defaults to 0 and 0, meaning none.
    auto filter = [](QList<int> codes, int rowId, int headerId, int from = 0, int to = 0) {
        TRegMonitorFilter f;
        f.codes = std::move(codes);
        f.rowId = rowId;
        f.headerId = headerId;
        f.vidFrom = from;
        f.vidTo = to;
        return f;
    };
    // Ids of 0 or -1 add no condition. With neither codes nor a range, "1 = 0" makes the query
    // return nothing instead of the whole log; a range alone takes its place, as with 6000 to
    // 6999. An upper bound alone is enough for a range: 0 to 2999 binds both ends, including the
    // 0.
    struct Case {
        TRegMonitorFilter filter;
        QString sql;
        QMap<QString, QVariant> params;
    } const cases[] = {
        {filter({2001, 2002, 2003}, 0, 17),
         " and l.vid in (2001,2002,2003) and id_obj_zag = :ID_OBJ_ZAG",
         {{"ID_OBJ_ZAG", 17}}},
        {filter({3001}, 9, 4),
         " and l.vid in (3001) and id_obj_zag = :ID_OBJ_ZAG and id_obj_cnt = :ID_OBJ_CNT",
         {{"ID_OBJ_ZAG", 4}, {"ID_OBJ_CNT", 9}}},
        {filter({1001}, 0, 0), " and l.vid in (1001)", {}},
        {filter({-5}, -1, -1), " and l.vid in (-5)", {}},
        {filter({}, 0, 3), " and 1 = 0 and id_obj_zag = :ID_OBJ_ZAG", {{"ID_OBJ_ZAG", 3}}},
        {filter({}, 0, 15, 6000, 6999),
         " and l.vid between :VID_FROM and :VID_TO and id_obj_zag = :ID_OBJ_ZAG",
         {{"VID_FROM", 6000}, {"VID_TO", 6999}, {"ID_OBJ_ZAG", 15}}},
        {filter({2001}, 0, 0, 0, 2999),
         " and l.vid in (2001) and l.vid between :VID_FROM and :VID_TO",
         {{"VID_FROM", 0}, {"VID_TO", 2999}}},
    };
    for (const Case& c : cases) {
        const TRegMonitorCondition got = RegMonitorCondition(c.filter);
        EXPECT_EQ(got.sql, c.sql);
        EXPECT_EQ(got.params, c.params) << c.sql.toStdString();
    }
}
