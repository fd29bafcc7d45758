// A server that goes away between a receipt and its row: the payment (or the deletion of one) is
// kept on the workstation and written once when its program starts again, the paper tape showing
// one receipt and the sale's sums right.
#include "ServerDesks.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr const char* kDay = "2035-06-01";
constexpr const char* kPaymentLine = "Оплата за услуги 1500.00 x 1 = 1500.00";
constexpr const char* kReturnLine = "Возврат оплаты за услуги 1500.00 x 1 = 1500.00";

// Desk 2, a Shtrikh register, is the workstation's; the sale owes 1500. Returns the sale.
int saleOwing1500(DeskProcess& desk) {
    desk("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (2, 'Касса', 101)");
    const int id = AddSaleOwing1500(desk, kDay);
    EXPECT_EQ(desk("kkm 2"), "1");
    EXPECT_EQ(desk(QStringLiteral("sales %1|%2").arg(QString::fromLatin1(kDay)).arg(id)),
              "1500.00");
    return id;
}

QString rows(int id) {
    return QStringLiteral("value select list(ID_PLAT || ':' || SYMA || ':' || ID_KASSA || ':' || "
                          "IS_DEL, ' ') from (select * from DOC_EXP_PLAT where ID_DOC = %1 "
                          "order by ID_PLAT)")
        .arg(id);
}

QString sums(int id) {
    return QStringLiteral("value select SYMA_PLAT || '/' || SYMA_DOLG from DOC_EXP "
                          "where ID_DOC = %1")
        .arg(id);
}

} // namespace

TEST(LostServerAfterAReceipt, PaymentIsWrittenOnceWhenTheProgramStartsAgain) {
    enum class End { CardLeftForLater, ProgramKilled, ProgramClosed };
    const struct {
        const char* name;
        bool deletion; // the return receipt of a payment's deletion, else a payment
        End end;
        const char* rowsAfter;
        const char* sumsAfter;
        QStringList tape;
    } cases[] = {
        {"payment left for later on its card",
         false,
         End::CardLeftForLater,
         "1:1500.00:2:0",
         "1500.00/0.00",
         {kPaymentLine}},
        {"payment, the program killed with its card open",
         false,
         End::ProgramKilled,
         "1:1500.00:2:0",
         "1500.00/0.00",
         {kPaymentLine}},
        {"deletion of a payment, the program closed",
         true,
         End::ProgramClosed,
         "1:1500.00:2:1",
         "0.00/1500.00",
         {kPaymentLine, kReturnLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnServer own;
        ASSERT_TRUE(own.server) << "the case's own server did not start";
        const TestServer& srv = *own.server;
        const QString file = own.dir.filePath(QStringLiteral("brinbase.fdb"));
        ASSERT_TRUE(CopyTestDatabase(file));
        const QString connect = QStringLiteral("connect ") + srv.sysdba(file);
        // The workstation's own folders: its journal, log and paper tape outlive its program.
        QTemporaryDir home;
        int id = 0;
        {
            DeskProcess a("A", home.path());
            ASSERT_EQ(a(connect), "0");
            ASSERT_EQ(a("login Админ|1"), "0");
            id = saleOwing1500(a);
            if (c.deletion) {
                EXPECT_EQ(a("pay-add"), "1500.00");
                EXPECT_EQ(a("pay-ok"), "stored 1");
                a(QStringLiteral("sales %1|%2").arg(QString::fromLatin1(kDay)).arg(id));
            }
            a(QStringLiteral("stop-server-after-print ") + own.dir.path());
            if (c.deletion) {
                a("answer yes");
                EXPECT_EQ(a("pay-del 1"), "pending");
                EXPECT_THAT(s(a.shown()),
                            HasSubstr("Чек возврата напечатан, но удаление платежа не записано в "
                                      "базу данных:\nНет связи с сервером базы данных"));
            } else {
                EXPECT_EQ(a("pay-add"), "1500.00");
                // Printed; the server is gone before the row.
                EXPECT_EQ(a("pay-ok"), "open");
                EXPECT_THAT(s(a.shown()),
                            StartsWith("Чек напечатан, но платеж не записан в базу данных:\n"
                                       "Нет связи с сервером базы данных"));
                // OK once more cannot succeed without the server, and prints nothing.
                EXPECT_EQ(a("pay-ok"), "open");
                a.shown();
            }
            EXPECT_EQ(a("receipts"), c.tape.join(QLatin1Char('\n')));
            EXPECT_EQ(a("journal"), "1");
            switch (c.end) {
            case End::CardLeftForLater:
                EXPECT_EQ(a("pay-cancel"), "1");
                EXPECT_THAT(s(a.shown()), StartsWith("Платеж не записан в базу данных и сохранен "
                                                     "на этом рабочем месте"));
                a.quit();
                break;
            case End::ProgramKilled:
                a.kill();
                break;
            case End::ProgramClosed:
                a.quit();
                break;
            }
        }

        // The server is back where it was; the workstation's program starts again.
        ASSERT_TRUE(TestServer::start(own.dir.path(), srv.port));
        {
            DeskProcess b("A started again", home.path());
            ASSERT_EQ(b(connect), "0");
            ASSERT_EQ(b("login Админ|1"), "0");
            const QString told = b.shown();
            EXPECT_THAT(s(told), StartsWith("Записаны платежи, чеки которых были напечатаны без "
                                            "записи в базу данных:\n"));
            EXPECT_THAT(s(told), HasSubstr(QStringLiteral("продажа %1: ").arg(id).toStdString()));
            EXPECT_EQ(b("journal"), "0");
            EXPECT_EQ(b(rows(id)), c.rowsAfter);
            EXPECT_EQ(b(sums(id)), c.sumsAfter);
            // Nothing was printed again.
            EXPECT_EQ(b("receipts"), c.tape.join(QLatin1Char('\n')));
            EXPECT_THAT(s(b("log")), HasSubstr(QStringLiteral("Журнал напечатанных платежей: "
                                                              "записано: продажа %1: ")
                                                   .arg(id)
                                                   .toStdString()));
        }
        // And once only.
        DeskProcess again("A started once more", home.path());
        ASSERT_EQ(again(connect), "0");
        ASSERT_EQ(again("login Админ|1"), "0");
        EXPECT_EQ(again.shown(), "");
        EXPECT_EQ(again(rows(id)), c.rowsAfter);
        EXPECT_EQ(again(sums(id)), c.sumsAfter);
    }
}
