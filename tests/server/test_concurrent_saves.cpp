// Two workstations saving at the same moment, as a busy front desk does, through the cashier's own
// paths: cash documents of one income or expense item (the journal's list and card), periods of
// two sales under one price list (a new sale on planner cells and its period card), goods lines of
// one goods item (the goods line card) and payments on one shared cash desk (the payment card).
// Documents naming one reference row never meet each other: every save is stored, round after
// round, whichever desk is a few milliseconds ahead. A row another desk holds for a moment keeps
// the card open with what was typed, and the next OK stores it.
#include "ServerDesks.h"

#include <QDateTime>
#include <QThread>
#include <functional>
#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Rounds of each race; BRINDOVA_RACE_ROUNDS for a longer measure.
int rounds() {
    const int n = qEnvironmentVariableIntValue("BRINDOVA_RACE_ROUNDS");
    return n > 0 ? n : 30;
}

constexpr const char* kHeld =
    "Запись сейчас изменяется на другом рабочем месте. Повторите сохранение.";

class SavesOnServer : public OnServer {
protected:
    static constexpr const char* kDay = "2035-06-01";
    static constexpr int kItem = 1, kGoods = 1, kPrice = 1, kTariff = 1;
    static constexpr int kHallA = 7001, kHallB = 7002, kFirstSale = 7100;

    // Both desks logged in; two cash desks without a register, one expense item, one goods
    // item, a price list with a tariff line for every hall, two halls, and sales of the day.
    void SetUp() override {
        OnServer::SetUp();
        logIn(a);
        logIn(b);
        for (const char* sql :
             {"insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'Касса 1', 0)",
              "insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (2, 'Касса 2', 0)",
              "insert into SPR_STAT (ID_STAT, VID, NAME) values (1, -1, 'Хозяйственные')",
              "insert into SPR_TOV (ID_TOV, NAME, ZENA_EXP) values (1, 'Полотенце', 50)",
              "insert into SPR_PRICE_ZAG (ID_PRICE, DATE_BEG, DATE_END, KOMMENT) values (1, "
              "'2030-01-01', '2040-12-31', 'Основной')",
              "insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, ZENA, FILTER_DAYS_WEEK, "
              "FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID) values (1, 1, 0, 100, 127, 0, 24, 7)",
              "insert into SPR_ZAL (ID_ZAL, NAME) values (7001, 'Сауна')",
              "insert into SPR_ZAL (ID_ZAL, NAME) values (7002, 'Хаммам')"})
            a(QStringLiteral("exec ") + QString::fromUtf8(sql));
        for (int i = 0; i < 4 * rounds(); ++i)
            a(QStringLiteral("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, SYMA) "
                             "values (%1, '%2', 0, 0, 1500)")
                  .arg(kFirstSale + i)
                  .arg(QString::fromLatin1(kDay)));
        a("commit");
    }

    // The two commands started at one moment, desk B's the offset later (a negative one: earlier);
    // their replies, each with what its desk showed.
    struct Replies {
        QString a, b, shownA, shownB;
        std::string text() const { return s(a + " | " + b + " | " + shownA + " | " + shownB); }
    };
    Replies race(const std::function<QString(qint64)>& forA,
                 const std::function<QString(qint64)>& forB, int offsetMs) {
        const qint64 at = QDateTime::currentMSecsSinceEpoch() + 150;
        a.post(forA(offsetMs < 0 ? at - offsetMs : at));
        b.post(forB(offsetMs < 0 ? at : at + offsetMs));
        Replies r;
        r.a = a.reply();
        r.b = b.reply();
        r.shownA = a.shown();
        r.shownB = b.shown();
        return r;
    }
    // Round r: 0 to 20 ms apart, the other desk ahead every second round.
    static int offset(int round) { return (round % 2 ? -1 : 1) * (round % 21); }

    QString count(const QString& sql) { return a(QStringLiteral("value ") + sql); }

    DeskProcess a{"A"}, b{"B"};
};

} // namespace

TEST_F(SavesOnServer, CashDocumentsOfOneItemSavedAtOnceAreAllStored) {
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE(round);
        // Each desk its own cash desk, both the one expense item.
        const Replies r =
            race([](qint64 at) { return QStringLiteral("cashdoc-add 1|1|0|%1").arg(at); },
                 [](qint64 at) { return QStringLiteral("cashdoc-add 2|1|0|%1").arg(at); },
                 offset(round));
        EXPECT_EQ(r.a, "1") << r.text();
        EXPECT_EQ(r.b, "1") << r.text();
        EXPECT_EQ(r.shownA + r.shownB, "") << r.text();
    }
    EXPECT_EQ(count("select count(*) from DOC_KASSA where ID_STAT = 1"),
              QString::number(2 * rounds()));
}

TEST_F(SavesOnServer, PeriodsUnderOnePriceListSavedAtOnceAreAllStored) {
    const QDate first(2036, 3, 2);
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE(round);
        // A new sale on each desk, in halls of their own, on a day of the round's own.
        const QString day = first.addDays(round).toString(Qt::ISODate);
        const auto saleIn = [&](int hall) {
            return [hall, day](qint64 at) {
                return QStringLiteral("sale-add %1|%2T10:00|%2T11:00|%3|%4|100|%5")
                    .arg(hall)
                    .arg(day)
                    .arg(kPrice)
                    .arg(kTariff)
                    .arg(at);
            };
        };
        const Replies r = race(saleIn(kHallA), saleIn(kHallB), offset(round));
        EXPECT_THAT(s(r.a), ::testing::StartsWith("saved ")) << r.text();
        EXPECT_THAT(s(r.b), ::testing::StartsWith("saved ")) << r.text();
        EXPECT_EQ(r.shownA + r.shownB, "") << r.text();
    }
    EXPECT_EQ(
        count("select count(*) from DOC_EXP_TIMES where ID_PRICE_ZAG = 1 and ID_PRICE_CNT = 1"),
        QString::number(2 * rounds()));
}

TEST_F(SavesOnServer, GoodsLinesOfOneItemSavedAtOnceAreAllStored) {
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE(round);
        const auto lineOf = [](int sale) {
            return [sale](qint64 at) {
                return QStringLiteral("goods-add %1|%2|%3|50|%4")
                    .arg(QString::fromLatin1(kDay))
                    .arg(sale)
                    .arg(kGoods)
                    .arg(at);
            };
        };
        const Replies r =
            race(lineOf(kFirstSale + 2 * round), lineOf(kFirstSale + 2 * round + 1), offset(round));
        EXPECT_EQ(r.a, "stored") << r.text();
        EXPECT_EQ(r.b, "stored") << r.text();
        EXPECT_EQ(r.shownA + r.shownB, "") << r.text();
    }
    EXPECT_EQ(count("select count(*) from DOC_EXP_CNT where ID_TOV = 1"),
              QString::number(2 * rounds()));
}

// Two cashiers paying their own sales on one shared cash desk at the same moment: each payment
// is its sale's first, key 1, printed nowhere (the desk has no register).
TEST_F(SavesOnServer, PaymentsOnOneSharedCashDeskAtOnceTakeTheirSalesFirstKey) {
    a("kkm 1");
    b("kkm 1");
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE(round);
        const int saleA = kFirstSale + 2 * rounds() + 2 * round, saleB = saleA + 1;
        for (auto [desk, sale] : {std::pair{&a, saleA}, std::pair{&b, saleB}}) {
            EXPECT_EQ(
                (*desk)(QStringLiteral("sales %1|%2").arg(QString::fromLatin1(kDay)).arg(sale)),
                "1500.00");
            EXPECT_EQ((*desk)("pay-add"), "1500.00");
        }
        const Replies r =
            race([](qint64 at) { return QStringLiteral("pay-ok |%1").arg(at); },
                 [](qint64 at) { return QStringLiteral("pay-ok |%1").arg(at); }, offset(round));
        EXPECT_EQ(r.a, "stored 1") << r.text();
        EXPECT_EQ(r.b, "stored 1") << r.text();
        EXPECT_EQ(r.shownA + r.shownB, "") << r.text();
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) || '/' || sum(SYMA) from DOC_EXP_PLAT where "
                                   "ID_PLAT = 1 and ID_KASSA = 1 and ID_DOC >= %1")
                        .arg(kFirstSale + 2 * rounds())),
              QStringLiteral("%1/%2.00").arg(2 * rounds()).arg(2 * rounds() * 1500));
}

// Another desk holds the sale (its header being saved there) when a goods line of it is saved:
// the card opens again with what was typed and says so; the cashier's next OK, once the other
// desk is done, stores the line.
TEST_F(SavesOnServer, AGoodsLineMeetingTheSaleHeldElsewhereKeepsItsCardAndIsStoredNext) {
    const int sale = kFirstSale;
    a(QStringLiteral("exec update DOC_EXP set KOMMENT = 'Иванов' where ID_DOC = %1").arg(sale));
    // OK again half a second after the message; the other desk commits meanwhile.
    b.post(QStringLiteral("goods-add %1|%2|%3|75|0|500")
               .arg(QString::fromLatin1(kDay))
               .arg(sale)
               .arg(kGoods));
    QThread::msleep(200);
    a("commit");
    EXPECT_EQ(b.reply(), "stored");
    const QString shown = b.shown();
    EXPECT_THAT(s(shown), ::testing::StartsWith(std::string(kHeld) + "\n")) << s(shown);
    EXPECT_THAT(s(shown), HasSubstr("update conflicts with concurrent update"));
    EXPECT_THAT(s(b("log")), HasSubstr(kHeld));
    EXPECT_EQ(count(QStringLiteral("select SYMA || '/' || KOMMENT from DOC_EXP where ID_DOC = %1")
                        .arg(sale)),
              "75.00/Иванов");
}

// A payment meeting the sale held for a moment elsewhere waits for it and is stored under the
// sale's first key, its card closing at the first OK.
TEST_F(SavesOnServer, APaymentMeetingTheSaleHeldElsewhereWaitsAndTakesTheFirstKey) {
    const int sale = kFirstSale;
    b("kkm 1");
    EXPECT_EQ(b(QStringLiteral("sales %1|%2").arg(QString::fromLatin1(kDay)).arg(sale)), "1500.00");
    EXPECT_EQ(b("pay-add"), "1500.00");
    a(QStringLiteral("exec update DOC_EXP set KOMMENT = 'Иванов' where ID_DOC = %1").arg(sale));
    b.post("pay-ok");
    QThread::msleep(300);
    a("commit");
    EXPECT_EQ(b.reply(), "stored 1");
    EXPECT_EQ(b.shown(), "");
    EXPECT_EQ(
        count(QStringLiteral("select SYMA_PLAT || '/' || KOMMENT from DOC_EXP where ID_DOC = %1")
                  .arg(sale)),
        "1500.00/Иванов");
}
