// A server that goes away between a receipt and its row: the payment (or the deletion of one) is
// kept on the workstation and written once when its program starts again, the paper tape showing
// one receipt and the sale's sums right.
#include "ServerDesks.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;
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

// A server of the case's own with a fresh copy of the cases' database: killed and started
// again on its port under the desks.
struct OwnDatabase {
    OwnServer own;
    QString file = own.dir.filePath(QStringLiteral("brinbase.fdb"));
    bool ready = own.server && CopyTestDatabase(file);

    const TestServer& server() const { return *own.server; }
    // A desk's "connect" to the database as SYSDBA, at the host given.
    QString connect(const char* host = "localhost") const {
        return QStringLiteral("connect ") + server().sysdba(file, host);
    }
    // The next receipt printed is followed at once by the server's end by SIGKILL.
    QString killAfterPrint() const {
        return QStringLiteral("stop-server-after-print %1|kill").arg(own.dir.path());
    }
    bool startAgain() const { return TestServer::start(own.dir.path(), server().port).has_value(); }
    // The desk connects, logs in, and pays the sale owing 1500 (saleOwing1500), the command
    // "before" sent first; the receipt prints and the server is killed before the row, the card
    // staying open. The sale.
    int payAsTheServerDies(DeskProcess& a, const QString& connect,
                           const QString& before = {}) const {
        EXPECT_EQ(a(connect), "0");
        EXPECT_EQ(a("login Админ|1"), "0");
        const int id = saleOwing1500(a);
        if (!before.isEmpty())
            a(before);
        a(killAfterPrint());
        EXPECT_EQ(a("pay-add"), "1500.00");
        EXPECT_EQ(a("pay-ok"), "open");
        EXPECT_THAT(s(a.shown()), StartsWith("Чек напечатан, но платеж не записан в базу данных:\n"
                                             "Нет связи с сервером базы данных"));
        return id;
    }
};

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
        OwnDatabase db;
        ASSERT_TRUE(db.ready) << "the case's own server or database did not start";
        const QString connect = db.connect();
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
            a(QStringLiteral("stop-server-after-print ") + db.own.dir.path());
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
        ASSERT_TRUE(db.startAgain());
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

namespace {

// The database's own identity, as a desk reads it.
QString identityOn(DeskProcess& desk) {
    return desk("value select ID_BASA from SYS_BASA");
}

// The files of the workstation's journal of printed payments (its folder under home).
QStringList journalFiles(const QString& home) {
    return QDir(home + QStringLiteral("/data/Selvant/PAY"))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A payment printed on "localhost/<port>:<file>", the server killed before its row, left for later;
// the workstation then reaches the server at "127.0.0.1/<port>:<file>". The journal knows the
// database by the identity it holds: the payment is written once at the new address, and never
// into another database of the same server, though that one has a sale of the same number owing
// the same; there it is listed at every start, with the database it belongs to.
TEST(LostServerAfterAReceipt, PaymentIsWrittenOnceIntoItsDatabaseAtAnyAddressAndNoOtherOne) {
    OwnDatabase db;
    ASSERT_TRUE(db.ready) << "the case's own server or database did not start";
    const QString other = db.own.dir.filePath(QStringLiteral("other.fdb"));
    ASSERT_TRUE(CopyTestDatabase(other));
    const QString atLocalhost = db.connect(), atAddress = db.connect("127.0.0.1");
    const QString otherAtAddress =
        QStringLiteral("connect ") + db.server().sysdba(other, "127.0.0.1");
    QTemporaryDir home;
    int id = 0;
    QString identity;
    {
        // The other database: its own identity, and a sale of the same number owing the same.
        DeskProcess d("other database");
        ASSERT_EQ(d(atLocalhost), "0");
        identity = identityOn(d);
        ASSERT_EQ(d(otherAtAddress), "0");
        d("exec update SYS_BASA set ID_BASA = 'fedcba9876543210fedcba9876543210'");
        d("commit");
        EXPECT_EQ(AddSaleOwing1500(d, kDay), 1);
    }
    {
        DeskProcess a("A", home.path());
        ASSERT_NE(identity, "fedcba9876543210fedcba9876543210");
        id = db.payAsTheServerDies(a, atLocalhost);
        ASSERT_EQ(id, 1);
        EXPECT_EQ(a("pay-cancel"), "1"); // "Записать позже"
        EXPECT_EQ(a("receipts"), kPaymentLine);
    }
    ASSERT_TRUE(db.startAgain());

    // Twice on the other database: nothing written there, the payment listed each time.
    const QString listed = QStringLiteral("Платежи другой базы данных, будут записаны при "
                                          "подключении к ней:\nпродажа %1: оплата 1500.00, касса "
                                          "2, чек от ")
                               .arg(id);
    const QString itsDatabase =
        QStringLiteral(": база данных %1, код %2").arg(db.server().path(db.file), identity);
    for (int start = 0; start < 2; ++start) {
        DeskProcess a("A on the other database", home.path());
        ASSERT_EQ(a(otherAtAddress), "0");
        ASSERT_EQ(a("login Админ|1"), "0");
        const QString told = a.shown();
        EXPECT_THAT(s(told), StartsWith(s(listed)));
        EXPECT_THAT(s(told), HasSubstr(s(itsDatabase)));
        EXPECT_EQ(a(rows(id)), "");
        EXPECT_EQ(a(sums(id)), "0.00/1500.00");
        EXPECT_EQ(a("journal"), "1");
        EXPECT_THAT(s(a("log")), HasSubstr("Журнал напечатанных платежей: запись другой базы "
                                           "данных: продажа 1: оплата 1500.00"));
    }
    // Its own database at the other address: written once, nothing printed again.
    for (int start = 0; start < 2; ++start) {
        DeskProcess a("A at 127.0.0.1", home.path());
        ASSERT_EQ(a(atAddress), "0");
        ASSERT_EQ(a("login Админ|1"), "0");
        const QString told = a.shown();
        if (start == 0) {
            EXPECT_THAT(s(told), StartsWith("Записаны платежи, чеки которых были напечатаны без "
                                            "записи в базу данных:\nпродажа 1: оплата 1500.00"));
        } else {
            EXPECT_EQ(told, "");
        }
        EXPECT_EQ(a(rows(id)), "1:1500.00:2:0");
        EXPECT_EQ(a(sums(id)), "1500.00/0.00");
        EXPECT_EQ(a("journal"), "0");
        EXPECT_EQ(a("receipts"), kPaymentLine);
    }
    EXPECT_TRUE(journalFiles(home.path()).isEmpty()) << s(journalFiles(home.path()).join(' '));
}

// The receipt is out, the server killed before the row, and the journal cannot make the entry
// being printed that of a printed payment. The card keeps it as its own meanwhile (the
// reconnection's replay asks nothing about it), and once the row is stored the entry goes: the
// program killed and started again finds nothing to ask or write, the payment stored once.
TEST(LostServerAfterAReceipt, EntryLeftAsBeingPrintedGoesOnceItsRowIsStored) {
    OwnDatabase db;
    ASSERT_TRUE(db.ready) << "the case's own server or database did not start";
    const QString connect = db.connect();
    QTemporaryDir home;
    int id = 0;
    {
        DeskProcess a("A", home.path());
        id = db.payAsTheServerDies(a, connect, QStringLiteral("refuse-printed-entry"));
        EXPECT_EQ(journalFiles(home.path()).size(), 1);
        EXPECT_TRUE(journalFiles(home.path()).value(0).endsWith(".printing"));
        ASSERT_TRUE(db.startAgain());
        // Found again: the replay leaves the card's receipt alone.
        a("answer yes");
        EXPECT_EQ(a("settle"),
                  "written 0 stored 0 waiting 0 aside 0 not-printed 0 damaged 0 other 0");
        EXPECT_THAT(s(a.shown()), Not(HasSubstr("Работа программы была прервана")));
        EXPECT_EQ(a("pay-ok"), "stored 1");
        EXPECT_TRUE(journalFiles(home.path()).isEmpty()) << s(journalFiles(home.path()).join(' '));
        a.kill();
    }
    DeskProcess again("A started again", home.path());
    again("answer yes"); // were it asked whether the receipt came out, it did
    ASSERT_EQ(again(connect), "0");
    ASSERT_EQ(again("login Админ|1"), "0");
    EXPECT_EQ(again.shown(), "");
    EXPECT_EQ(again(rows(id)), "1:1500.00:2:0");
    EXPECT_EQ(again(sums(id)), "1500.00/0.00");
    EXPECT_EQ(again("receipts"), kPaymentLine);
}

// Workstation A prints a payment and goes down with it kept (killed, the server killed too); the
// client pays again at workstation B. A started again writes its payment, as its receipt is on
// the tape, and names the sale it leaves overpaid, in its message and in the user action log.
TEST(LostServerAfterAReceipt, PaymentTakenAgainElsewhereIsWrittenAndTheOverpaidSaleNamed) {
    OwnDatabase db;
    ASSERT_TRUE(db.ready) << "the case's own server or database did not start";
    const QString connect = db.connect();
    QTemporaryDir homeA, homeB;
    int id = 0;
    {
        DeskProcess a("A", homeA.path());
        id = db.payAsTheServerDies(a, connect);
        a.kill();
    }
    ASSERT_TRUE(db.startAgain());
    {
        DeskProcess b("B", homeB.path());
        ASSERT_EQ(b(connect), "0");
        ASSERT_EQ(b("login Админ|1"), "0");
        b("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'Касса Б', 100)");
        EXPECT_EQ(b("kkm 1"), "1");
        EXPECT_EQ(b(QStringLiteral("sales %1|%2").arg(QString::fromLatin1(kDay)).arg(id)),
                  "1500.00");
        EXPECT_EQ(b("pay-add"), "1500.00");
        EXPECT_EQ(b("pay-ok"), "stored 1");
        EXPECT_EQ(b("receipts"), kPaymentLine);
    }
    DeskProcess a("A started again", homeA.path());
    ASSERT_EQ(a(connect), "0");
    ASSERT_EQ(a("login Админ|1"), "0");
    const QString named = QStringLiteral("Продажа № %1 переплачена на 1500.00: проверьте, не "
                                         "оплачена ли она дважды")
                              .arg(id);
    const QString told = a.shown();
    EXPECT_THAT(s(told), StartsWith("Записаны платежи, чеки которых были напечатаны без записи в "
                                    "базу данных:\n"));
    EXPECT_THAT(s(told), HasSubstr("\n\n" + s(named)));
    EXPECT_EQ(a(rows(id)), "1:1500.00:1:0 2:1500.00:2:0");
    EXPECT_EQ(a(sums(id)), "3000.00/-1500.00");
    EXPECT_EQ(a("receipts"), kPaymentLine);
    EXPECT_EQ(a(QStringLiteral("value select VID || '|' || KOMMENT || '|' || USER_NAME from "
                               "LOG_USER_MONITOR where ID_OBJ_ZAG = %1")
                    .arg(id)),
              QStringLiteral("6012|%1|Админ").arg(named));
    EXPECT_THAT(s(a("log")), HasSubstr("Журнал напечатанных платежей: " + s(named)));
}

// The journal's folder is a link to another folder: said at start, and before the receipt, which
// prints only when the cashier chooses to go on; nothing is written where the link leads.
TEST_F(OnServer, JournalFolderThatIsALinkIsSaidAtStartAndBeforeTheReceipt) {
    QTemporaryDir home, elsewhere;
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data/Selvant"))));
    const QString folder = home.filePath(QStringLiteral("data/Selvant/PAY"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    DeskProcess a("A", home.path());
    logIn(a);
    EXPECT_EQ(a.shown(), QStringLiteral("Журнал напечатанных платежей не может быть использован: "
                                        "%1 - символическая ссылка, а не папка.\nЧеки печатаются "
                                        "без его защиты: если после печати чека платеж не "
                                        "запишется в базу данных, на этом рабочем месте о нем не "
                                        "останется записи. Сообщите администратору.")
                             .arg(folder));
    const int id = saleOwing1500(a);
    EXPECT_EQ(a("pay-add"), "1500.00");
    const QString asked = QStringLiteral("Журнал напечатанных платежей не записан:\n%1 - "
                                         "символическая ссылка, а не папка\n\n")
                              .arg(folder);
    a("answer no");
    EXPECT_EQ(a("pay-ok"), "open");
    EXPECT_THAT(s(a.shown()), StartsWith(s(asked)));
    EXPECT_EQ(a("receipts"), "");
    EXPECT_EQ(a(rows(id)), "");
    a("answer yes");
    EXPECT_EQ(a("pay-ok"), "stored 1");
    EXPECT_THAT(s(a.shown()), StartsWith(s(asked)));
    EXPECT_EQ(a("receipts"), kPaymentLine);
    EXPECT_EQ(a(rows(id)), "1:1500.00:2:0");
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}
