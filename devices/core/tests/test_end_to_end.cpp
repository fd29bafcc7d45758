// The layer on a real embedded database with the emulators behind the factory, as the program
// wires it: desks read from SPR_KASSA, receipts and reports on the paper tape.
#include "FbTestDb.h"
#include "devices/FiscalRegisterLayer.h"
#include "devices/SharedKKM.h"
#include "fiscalemu/FiscalEmulators.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Shown : KKMMessageHandler {
    QStringList texts;
    void showMessage(const QString& t) override { texts << t; }
};

// A tape that can't be opened reads as empty text, so the checks for expected lines fail instead
// of the test crashing.
QString readTape(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The program's table of cash desks, with the rows the script inserts.
void createCashDesks(FbTestDb& db, const QString& inserts) {
    // The table and its rows go in as one script, with the table first because the inserts need
    // it. A row that leaves out IS_KKM gets 0, while an explicit null stays null.
    db.runScript(QStringLiteral(R"(
        create table SPR_KASSA (
            ID_KASSA integer not null primary key,
            NAME varchar(250),
            SYMA numeric(18,2) default 0,
            IS_KKM integer default 0);
    )") + inserts);
}

} // namespace

// Runs the same day on each of the three register kinds: a sale, a return, a sale on a desk
// without a register, then X, Z and X reports and the closing. The tape is read afterwards, so the
// checks cover what was printed and not only what the layer returned.
TEST(EndToEnd, ReceiptsAndReportsOnTheTapeForEachRegisterKind) {
    FbTestDb db;
    createCashDesks(db, QStringLiteral(R"(
        insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'СПАРК', 8);
        insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (2, 'Штрих', 101);
        insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (3, 'АТОЛ', 100);
        insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (4, 'Без ККМ', 0);
        insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (5, 'Пустая', null);
    )"));
    db.conn().defaultTransaction().commitRetaining();
    FbCashDeskLookup desks(db.conn());
    EXPECT_EQ(desks.isKkm(1), 8);
    // A null IS_KKM reads as 0, which is a desk without a register; a desk with no row gives
    // nothing at all. Callers can tell the two apart.
    EXPECT_EQ(desks.isKkm(5), 0);
    EXPECT_EQ(desks.isKkm(99), std::nullopt);

    struct Case {
        int32_t desk;
        const char* progId;
    } cases[] = {{1, "KKS.Spark617TF"}, {2, "AddIn.Drvfr"}, {3, "AddIn.FprnM45"}};
    for (const Case& c : cases) {
        // A new directory for each register keeps the documents of one case off the tape of the
        // next.
        QTemporaryDir tapes;
        QHash<QString, QString> settings{{automation::ObjectFactory::emulatorsKey(), "1"}};
        auto reader = [&settings](const QString& k) { return settings.value(k); };
        automation::ObjectFactory factory;
        factory.setSettingsReader(reader);
        fiscalemu::registerFiscalEmulators(factory, tapes.path());

        FiscalRegisterLayer layer;
        Shown shown;
        QStringList log;
        layer.setObjectFactory(&factory);
        layer.setSettingsReader(reader);
        layer.setMessageHandler(&shown);
        layer.setLogSink([&log](QChar, const QString& t) { log << t; });
        // Waiting is replaced by nothing, so the test doesn't spend real time on pauses.
        layer.setSleeper([](int) {});

        layer.setWorkstationDesk(c.desk);
        layer.KKMOpenKassa("Иванов", desks);
        ASSERT_NE(layer.KKMDriver(), nullptr) << c.progId;

        TKKMCheck check;
        // 120000 kopecks by 1500 thousandths is 1200.00 x 1.5 = 1800.00, the line and the sales
        // figure looked for on the tape below.
        check.ArrStr = {{"Аренда зала", 120000, 1500}};
        EXPECT_TRUE(layer.KKMPrintCheck(KKMSale, c.desk, check, desks, {})) << c.progId;
        check.ArrStr = {{"Возврат оплаты за услуги", 30000, 1000}};
        EXPECT_TRUE(layer.KKMPrintCheck(KKMReturn, c.desk, check, desks, {})) << c.progId;
        // The check still holds the 300.00 line. Had this sale been printed, the X report would
        // show sales of 2100.00 instead of 1800.00.
        EXPECT_TRUE(layer.KKMPrintCheck(KKMSale, 4, check, desks, {})); // no register: no receipt
        layer.KKMReportX();
        layer.KKMReportZ();
        layer.KKMReportX();
        layer.KKMCloseKassa();
        EXPECT_EQ(layer.KKMDriver(), nullptr);
        EXPECT_TRUE(shown.texts.isEmpty()) << c.progId << shown.texts.join("|").toStdString();
        // The end line is written only when the closing succeeds, so it also shows that the
        // register reported no error.
        EXPECT_EQ(log.last(), "Закрытие кассы - завершено");

        const QString tape = readTape(fiscalemu::tapeFileName(tapes.path(), c.progId));
        EXPECT_TRUE(tape.contains("Аренда зала 1200.00 x 1.5 = 1800.00")) << tape.toStdString();
        EXPECT_TRUE(tape.contains("ВОЗВРАТ ПРОДАЖИ")) << c.progId;
        EXPECT_FALSE(tape.contains("Без ККМ"));
        // The first X report sees the shift's sales and returns, the Z report closes the shift,
        // and the X report after it starts from 0.
        const qsizetype x1 = tape.indexOf("(X) 1"), z1 = tape.indexOf("(Z) СМЕНА 1"),
                        x2 = tape.indexOf("(X) 2");
        // An assertion that stops the test, because the three offsets cut the tape into the parts
        // checked next; a missing report would give -1 and a meaningless cut.
        ASSERT_TRUE(x1 >= 0 && z1 > x1 && x2 > z1) << tape.toStdString();
        EXPECT_TRUE(tape.mid(x1, z1 - x1).contains("ПРОДАЖИ 1800.00"));
        EXPECT_TRUE(tape.mid(x1, z1 - x1).contains("ВОЗВРАТЫ 300.00"));
        EXPECT_TRUE(tape.mid(x2).contains("ПРОДАЖИ 0.00"));
    }
}

// Goes through the free functions, which take a database connection and work on the one shared
// layer. That layer outlives the test, so its state has to be set up at the start and taken down
// at the end.
TEST(EndToEnd, ProgramWideLayerOnTheProgramConnection) {
    FbTestDb db;
    createCashDesks(db, QStringLiteral(R"(
        insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'Касса 1', 104);
    )"));
    QTemporaryDir tapes;
    // Answers the emulator switch only. It captures nothing, so the shared layer can hold it past
    // the end of the test without pointing at dead locals.
    auto reader = [](const QString& k) {
        return k == automation::ObjectFactory::emulatorsKey() ? QStringLiteral("1") : QString();
    };
    automation::ObjectFactory factory;
    factory.setSettingsReader(reader);
    fiscalemu::registerFiscalEmulators(factory, tapes.path());
    FiscalRegisterLayer& kkm = SharedKKM();
    // Another test in the same process may have used the shared layer, so it is reset before being
    // wired.
    kkm.reset();
    kkm.setObjectFactory(&factory);
    kkm.setSettingsReader(reader);
    kkm.setSleeper([](int) {});
    kkm.setWorkstationDesk(1);
    KKMOpenKassa("Иванов", db.conn());
    TKKMCheck check;
    check.ArrStr = {{"Оплата за услуги", 50000, 1000}};
    EXPECT_TRUE(KKMPrintCheck(KKMSale, 1, check, db.conn(), {}));
    KKMReportZ();
    KKMCloseKassa();
    EXPECT_EQ(kkm.KKMDriver(), nullptr);
    const QString tape = readTape(fiscalemu::tapeFileName(tapes.path(), "AddIn.Drvfr"));
    EXPECT_TRUE(tape.contains("Оплата за услуги 500.00 x 1 = 500.00")) << tape.toStdString();
    EXPECT_TRUE(tape.contains("ОПЛАТА 500.00")); // paid as Summ4, the card payment
    kkm.reset();
    // The factory is a local of this test and the shared layer is not, so the pointer is withdrawn
    // before the factory is destroyed.
    kkm.setObjectFactory(nullptr);
}
