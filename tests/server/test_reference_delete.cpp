// One workstation deletes a reference row while another stores a document naming it. Keys are the
// maximum plus one, so a document left naming a deleted row would belong to the next row added:
// whichever comes first, the other is refused, and no document ever names a deleted row.
#include "ServerDesks.h"

#include <QDateTime>
#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Documents and movements that name a counterparty, desk, hall, goods item or price list that is
// not there.
const char* const kOrphans =
    "value select (select count(*) from DOC_KASSA k where k.ID_PRED <> 0 and not exists "
    "(select 1 from SPR_PRED p where p.ID_PRED = k.ID_PRED)) || '/' || "
    "(select count(*) from REG_KASSA_MOVE r where r.ID_CLIENT <> 0 and not exists "
    "(select 1 from SPR_PRED p where p.ID_PRED = r.ID_CLIENT)) || '/' || "
    "(select count(*) from DOC_KASSA k where k.ID_KASSA <> 0 and not exists "
    "(select 1 from SPR_KASSA d where d.ID_KASSA = k.ID_KASSA)) || '/' || "
    "(select count(*) from DOC_EXP e where e.ID_ZAL <> 0 and not exists "
    "(select 1 from SPR_ZAL z where z.ID_ZAL = e.ID_ZAL)) || '/' || "
    "(select count(*) from DOC_EXP_CNT c where c.ID_TOV <> 0 and not exists "
    "(select 1 from SPR_TOV g where g.ID_TOV = c.ID_TOV)) || '/' || "
    "(select count(*) from DOC_EXP_TIMES t where t.ID_PRICE_ZAG <> 0 and not exists "
    "(select 1 from SPR_PRICE_ZAG p where p.ID_PRICE = t.ID_PRICE_ZAG)) from RDB$DATABASE";

constexpr const char* kNoOrphans = "0/0/0/0/0/0";

class ReferencesOnServer : public OnServer {
protected:
    // Both desks logged in, with the desk 1 "Касса" the documents go to.
    void twoDesks(DeskProcess& a, DeskProcess& b) {
        logIn(a);
        logIn(b);
        a("exec insert into SPR_KASSA (ID_KASSA, NAME) values (1, 'Касса')");
        a("commit");
    }
    static QString counterparty(int id) {
        return QStringLiteral("exec insert into SPR_PRED (ID_PRED, NAME) values (%1, 'Контрагент "
                              "%1')")
            .arg(id);
    }
    // A moment shortly ahead, for two desks to act at once.
    static qint64 soon() { return QDateTime::currentMSecsSinceEpoch() + 200; }
};

} // namespace

TEST_F(ReferencesOnServer, ACounterpartyADocumentIsBeingStoredWithStaysAndOneDeletedIsRefused) {
    DeskProcess a("A"), b("B");
    twoDesks(a, b);
    a(counterparty(1));
    a(counterparty(2));
    a("commit");

    // B is storing a cash document of counterparty 1 (written, not committed yet): A's "Удалить"
    // meets it and nothing is deleted.
    b("exec insert into DOC_KASSA (DOCDATE, VID, SYMA, ID_KASSA, ID_PRED) values (current_date, "
      "1, 100, 1, 1)");
    EXPECT_EQ(a("ref-delete counterparties|1"), "0");
    const QString conflict = a.shown();
    EXPECT_THAT(s(conflict), StartsWith("Удалить?\nЗапись нельзя удалить: на другом рабочем месте "
                                        "сейчас сохраняется документ, в котором она выбрана.\n"));
    EXPECT_THAT(s(conflict), HasSubstr("Foreign key references are present"));
    b("commit");
    // Stored: asked again, A says what uses it and keeps it.
    EXPECT_EQ(a("ref-delete counterparties|1"), "0");
    EXPECT_EQ(a.shown(), "Контрагент используется в кассовых документах: 1\n"
                         "Контрагент используется в движениях регистра «Касса»: 1");

    // A has deleted counterparty 2 and not committed yet: B's card meets the delete.
    a("exec delete from SPR_PRED where ID_PRED = 2");
    EXPECT_EQ(b("cashdoc-add 1|0|2"), "0");
    EXPECT_THAT(s(b.shown()), StartsWith("Запись сейчас изменяется на другом рабочем месте. "
                                         "Повторите сохранение.\n"));
    a("commit");
    // Deleted: B's card is refused, saying which row is gone.
    EXPECT_EQ(b("cashdoc-add 1|0|2"), "0");
    EXPECT_THAT(s(b.shown()), HasSubstr("В справочнике \"Контрагенты\" нет записи с кодом 2"));
    EXPECT_EQ(b("value select count(*) from DOC_KASSA where ID_PRED = 2"), "0");
    EXPECT_EQ(a(kOrphans), kNoOrphans);

    // The next new counterparty takes the freed number and no document with it.
    a(counterparty(2));
    a("commit");
    EXPECT_EQ(b("value select count(*) from REG_KASSA_MOVE where ID_CLIENT = 2"), "0");
}

// Both at the same moment, several times over: each time exactly one of the two gets through, and
// nothing is left naming a deleted counterparty or hall. At the very same moment each may meet
// the other and both be refused; the document's save, told that a row is being changed
// elsewhere, is repeated a moment later as its card asks.
TEST_F(ReferencesOnServer, DeleteAndDocumentAtTheSameMomentOneGetsThroughAndNothingIsOrphaned) {
    DeskProcess a("A"), b("B");
    twoDesks(a, b);
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const int pred = 100 + round, hall = 200 + round;
        a(counterparty(pred));
        a(QStringLiteral("exec insert into SPR_ZAL (ID_ZAL, NAME) values (%1, 'Зал %1')")
              .arg(hall));
        a("commit");

        qint64 at = soon();
        a.post(QStringLiteral("ref-delete counterparties|%1|%2").arg(pred).arg(at));
        b.post(QStringLiteral("cashdoc-add 1|0|%1|%2|100").arg(pred).arg(at));
        const QString deleted = a.reply(), stored = b.reply();
        EXPECT_NE(deleted, stored)
            << "counterparty: deleted " << s(deleted) << ", stored " << s(stored) << "\n"
            << s(a.shown()) << "\n"
            << s(b.shown());

        at = soon();
        a.post(QStringLiteral("ref-delete halls|%1|%2").arg(hall).arg(at));
        b.post(QStringLiteral("exec-at %1|100|insert into DOC_EXP (DOCDATE, ID_ZAL) values "
                              "(current_date, %2)")
                   .arg(at)
                   .arg(hall));
        const QString hallDeleted = a.reply(), sold = b.reply();
        EXPECT_NE(hallDeleted, sold)
            << "hall: deleted " << s(hallDeleted) << ", sold " << s(sold) << "\n"
            << s(a.shown()) << "\n"
            << s(b.shown());
        a.shown();
        b.shown();
    }
    EXPECT_EQ(a(kOrphans), kNoOrphans);
}

// The cashier's own cards against the reference books' "Удалить", at the same moment or a few
// milliseconds apart: a goods item deleted while a goods line of it is saved, a price list while a
// period under it is saved (a new sale on planner cells). Each time exactly one of the two gets
// through (a card that met the delete is OK'd again a moment later, as its message asks), and
// nothing is left naming a deleted row.
TEST_F(ReferencesOnServer, ADeleteRacingACashiersCardLetsExactlyOneThrough) {
    DeskProcess a("A"), b("B");
    twoDesks(a, b);
    a("exec insert into SPR_ZAL (ID_ZAL, NAME) values (7001, 'Сауна')");
    a("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL) values (7100, '2035-06-01', 0, "
      "0)");
    a("commit");
    const QDate first(2036, 4, 1);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // 0 to 18 ms apart, the delete ahead every second round and the card in the others.
        const int item = 300 + round, price = 400 + round, apart = 2 * round;
        const qint64 del = round % 2 ? apart : 0, save = round % 2 ? 0 : apart;
        // A price list of the round's own day, with its one tariff line.
        const QString day = first.addDays(round).toString(Qt::ISODate);
        a(QStringLiteral("exec insert into SPR_TOV (ID_TOV, NAME) values (%1, 'Товар %1')")
              .arg(item));
        a(QStringLiteral("exec insert into SPR_PRICE_ZAG (ID_PRICE, DATE_BEG, DATE_END) values "
                         "(%1, '%2', '%2')")
              .arg(price)
              .arg(day));
        a(QStringLiteral("exec insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ZENA, RESERV_VID) "
                         "values (%1, 1, 100, 7)")
              .arg(price));
        a("commit");

        qint64 at = soon();
        a.post(QStringLiteral("ref-delete goods|%1|%2").arg(item).arg(at + del));
        b.post(QStringLiteral("goods-add 2035-06-01|7100|%1|50|%2|100").arg(item).arg(at + save));
        const bool itemGone = a.reply() == "1", lineStored = b.reply() == "stored";
        EXPECT_NE(itemGone, lineStored) << s(a.shown()) << "\n" << s(b.shown());

        at = soon();
        a.post(QStringLiteral("ref-delete prices|%1|%2").arg(price).arg(at + del));
        b.post(QStringLiteral("sale-add 7001|%1T10:00|%1T11:00|%2|1|100|%3|100")
                   .arg(day)
                   .arg(price)
                   .arg(at + save));
        const bool priceGone = a.reply() == "1";
        const bool periodSaved = b.reply().startsWith(QStringLiteral("saved "));
        EXPECT_NE(priceGone, periodSaved) << s(a.shown()) << "\n" << s(b.shown());
        a.shown();
        b.shown();
    }
    EXPECT_EQ(a(kOrphans), kNoOrphans);
}
