/*
 * Drives the whole layer through a Rig and checks where each request ends: at a driver, in the
 * log, in a message to the user, or nowhere. Most tests open a desk, call clear() to drop what the
 * opening recorded, make one request, and then compare the emulator's calls with the log and
 * messages. The emulator is held by the Rig as well as by the layer's object, so its record can
 * still be read after the layer has released the driver. Expected logs carry the "E:" or "I:"
 * prefix that the Rig's sink adds.
 */
#include "KKMRig.h"

#include <gtest/gtest.h>

namespace {
const QString kNotInitialised =
    "ККМ не инициализирована на данном рабочем месте. Проверьте связь, перегрузите программу";
}

TEST(Routing, DriverChosenFromTheWorkstationDesk) {
    struct Case {
        int32_t idKassa;
        std::optional<int32_t> isKkm; // nothing: the desk has no row
        QString progId;               // empty: nothing created
    } cases[] = {
        {0, 8, ""},
        {5, 1, "KKS.Spark617TF"},
        {5, 8, "KKS.Spark617TF"},
        {5, 9, "KKS.Spark617TF"},
        {5, 100, "AddIn.FprnM45"},
        {5, 101, "AddIn.Drvfr"},
        {5, 104, "AddIn.Drvfr"},
        {5, 0, "AddIn.FprnM45"}, // not a register, still the fallback driver
        {5, 55, "AddIn.FprnM45"},
        {5, std::nullopt, "AddIn.FprnM45"},
    };
    for (const Case& c : cases) {
        Rig rig;
        // With no value the row is left out, and the lookup returns nothing instead of a kind.
        if (c.isKkm)
            rig.desks.rows[c.idKassa] = *c.isKkm;
        rig.layer.setWorkstationDesk(c.idKassa);
        rig.layer.KKMOpenKassa("Иванов", rig.desks);
        EXPECT_EQ(rig.created, c.progId.isEmpty() ? QStringList() : QStringList{c.progId})
            << c.idKassa << " " << c.isKkm.value_or(-1);
        EXPECT_EQ(rig.layer.KKMCashier, "Иванов");
    }
}

TEST(Routing, NoRegisterOnThisWorkstation) {
    Rig rig;
    rig.layer.setWorkstationDesk(0);
    rig.layer.KKMOpenKassa("Иванов", rig.desks);
    EXPECT_EQ(rig.log, (QStringList{"Открытие кассы", "Касса не предусмотрена"}));
    // Desk 0 is settled without asking the database.
    EXPECT_EQ(rig.desks.reads, 0);
    EXPECT_FALSE(rig.layer.KKMReportX());
    EXPECT_FALSE(rig.layer.KKMReportZ());
    rig.layer.KKMCloseKassa();
    // Closing adds no line when there was no register, but it still clears the cashier's name.
    EXPECT_EQ(rig.log.size(), 2);
    EXPECT_TRUE(rig.layer.KKMCashier.isEmpty());
}

TEST(Routing, NoDriverInstalled) {
    Rig rig;
    // The factory's reader looks into this map at each request, so removing the key after the Rig
    // is built still turns the emulators off.
    rig.settings.remove(automation::ObjectFactory::emulatorsKey());
    rig.open(5, 100);
    EXPECT_EQ(rig.messages.shown, QStringList{"Не удалось создать объект общего драйвера ККМ!"});
    EXPECT_EQ(rig.log.last(), "Ошибка. Не удалось создать объект общего драйвера ККМ!");
    EXPECT_TRUE(rig.released());
    rig.clear();
    // Reports without a driver return false in silence, while a receipt also tells the user why it
    // was not printed.
    EXPECT_FALSE(rig.layer.KKMReportX());
    EXPECT_TRUE(rig.log.isEmpty());
    EXPECT_FALSE(rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
    EXPECT_EQ(rig.messages.shown, QStringList{kNotInitialised});
    // A deposit payment needs no register.
    rig.clear();
    EXPECT_TRUE(rig.layer.KKMPrintCheck(KKMSale, 0, sampleCheck(), rig.desks, {}));
    EXPECT_EQ(rig.log.last(), "ККМ не инициализирована на данном рабочем месте");
    EXPECT_TRUE(rig.messages.shown.isEmpty());

    // SPARK shows the same message, but the last log line is the one its own opening sequence
    // passes to createObject.
    Rig spark;
    spark.settings.remove(automation::ObjectFactory::emulatorsKey());
    spark.open(5, 8);
    EXPECT_EQ(spark.messages.shown, QStringList{"Не удалось создать объект общего драйвера ККМ!"});
    EXPECT_EQ(spark.log.last(), "Открытие кассы - попытка создание объекта - ошибка");
}

// Each case ends at a different point of the checks made before printing. Only the last one
// reaches the driver; several others still return true, because nothing needed printing.
TEST(Routing, ReceiptsByCashDesk) {
    const QString otherDesk = "На данной ККМ этот чек пробить нельзя.\n\rОн предназначен для "
                              "другой ККМ, подключенной на другое рабочее место";
    struct Case {
        int32_t kind;
        int32_t idKassa;
        bool empty;
        bool result;
        QString message;
        QString lastLog;
        bool driverCalled;
    } cases[] = {
        {KKMSale, 5, true, true, "", "Печать чека - чек пустой - не печатаем", false},
        {KKMReturn, 5, true, true, "", "Печать чека - чек пустой - не печатаем", false},
        {KKMSale, 6, false, true, "", "Чек не проходит по кассе", false}, // IS_KKM 0
        {KKMSale, 9, false, true, "", "Чек не проходит по кассе", false}, // no such desk
        {KKMSale, 7, false, false, otherDesk,
         "На данной ККМ этот чек пробить нельзя. Он предназначен для другой ККМ, подключенной на "
         "другое рабочее место",
         false},
        {KKMSale, 0, false, true, "", "Оплата депозитом", false}, // SPARK: nothing printed
        {KKMSale, 5, false, true, "", "Печать чека успешно завершена", true},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.desks.rows[6] = 0;
        // Desk 7 has the same register kind as the open desk 5. The receipt is refused because the
        // desk differs, not because the kind does.
        rig.desks.rows[7] = 8;
        rig.open(5, 8);
        rig.clear();
        TKKMCheck check = sampleCheck();
        // A zero price and a zero quantity each make a line that doesn't print, so the check
        // counts as empty although it has two lines.
        if (c.empty)
            check.ArrStr = {{"Ноль", 0, 1000}, {"Ничего", 100, 0}};
        EXPECT_EQ(rig.layer.KKMPrintCheck(c.kind, c.idKassa, check, rig.desks, {}), c.result)
            << c.idKassa;
        EXPECT_EQ(rig.messages.shown, c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.idKassa;
        EXPECT_EQ(rig.log.last(), c.lastLog) << c.idKassa;
        EXPECT_EQ(!rig.calls().isEmpty(), c.driverCalled) << c.idKassa;
        if (c.empty) {
            // An empty check is settled before the desk is looked up, so it costs no database
            // read.
            EXPECT_EQ(rig.desks.reads, 0);
        }
    }
}

// The totals are -500, 1000 - 2000 = -1000, and 4,000,000,000, which is above the 32-bit limit of
// 2,147,483,647. In the last case each line fits by itself and only the sum does not. The SPARK
// sequence casts the total to 32 bits and relies on this refusal.
TEST(Routing, NegativeOrOversizedTotalIsRefusedBeforeTheDriver) {
    struct Case {
        int32_t isKkm;
        QList<TKKMCheckLine> lines;
        QString message;
    } cases[] = {
        {8, {{"Возврат", -500, 1000}}, "Сумма чека не может быть отрицательной"},
        {100, {{"a", 1000, 1000}, {"b", -2000, 1000}}, "Сумма чека не может быть отрицательной"},
        {101,
         {{"a", 2'000'000'000, 1000}, {"b", 2'000'000'000, 1000}},
         "Сумма чека превышает допустимую для ККМ"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.open(5, c.isKkm);
        rig.clear();
        TKKMCheck check;
        check.ArrStr = c.lines;
        EXPECT_FALSE(rig.layer.KKMPrintCheck(KKMSale, 5, check, rig.desks, {}));
        EXPECT_EQ(rig.messages.shown, QStringList{c.message});
        EXPECT_EQ(rig.log.last(), "E:" + c.message);
        EXPECT_TRUE(rig.calls().isEmpty());
        // Refusing the amount is no register failure, so the driver stays open for the next
        // receipt.
        EXPECT_FALSE(rig.released());
    }
}

TEST(Routing, ZeroTotalCashDocumentsGoOn) {
    Rig rig;
    rig.open(5, 101);
    rig.clear();
    TKKMCheck check;
    // The amount is in syma and there are no lines, so the total of the lines is 0. A sale like
    // this would end as an empty check; a cash document must go on to the driver.
    check.syma = Decimal{10, 0};
    EXPECT_TRUE(rig.layer.KKMPrintCheck(KKMCashOut, 5, check, rig.desks, {}));
    EXPECT_TRUE(rig.calls().contains("CashOutcome()"));
    EXPECT_TRUE(rig.log.contains("Печать чека - сумма чека 0"));
}

// An ATOL receipt error releases the driver, unlike SPARK, which keeps it. The next receipt then
// fails with the message about an uninitialised register until the desk is opened again.
TEST(Routing, AfterAnAtolReceiptErrorTheRegisterStaysDown) {
    Rig rig;
    rig.open(5, 100);
    rig.clear();
    rig.emu->injectResult(1, 7); // SetMode
    EXPECT_FALSE(rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
    rig.clear();
    EXPECT_FALSE(rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
    EXPECT_EQ(rig.messages.shown, QStringList{kNotInitialised});
    rig.layer.KKMReportZ();
    // The counter is read from the emulator the Rig still holds, which shows that the Z report
    // never reached the register.
    EXPECT_EQ(rig.emu->counters().zReports, 0);
}

// The refused line leaves its document open. The next receipt finds it by reading ECRMode, cancels
// it, cuts and resets, and only then prints, so one receipt is counted and not two.
TEST(Routing, ShtrikhRefusedLineIsCancelledByTheNextReceipt) {
    Rig rig;
    rig.open(5, 101);
    rig.clear();
    rig.emu->injectResult(12, 7); // Sale
    EXPECT_FALSE(rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
    rig.clear();
    EXPECT_TRUE(rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
    EXPECT_EQ(rig.log.at(2), "Печать чека - посылка данных. Штрих");
    EXPECT_EQ(rig.log.at(3), "I:Отмена открытого документа");
    EXPECT_EQ(rig.calls().mid(0, 4),
              (QStringList{"ECRMode?", "CancelCheck()", "CutCheck()", "ResetECR()"}));
    EXPECT_EQ(rig.emu->counters().receipts, 1);
}

// The kind is read again for each receipt while the driver stays the one chosen at login. With 100
// in the row no Shtrikh payment field is picked, and the sums sent are all 0.
TEST(Routing, ShtrikhDeskChangedAfterLoginPaysNoSum) {
    Rig rig;
    rig.open(5, 101);
    rig.desks.rows[5] = 100; // still a register, no longer a Shtrikh payment kind
    rig.clear();
    EXPECT_FALSE(rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
    for (const QString& c : rig.calls())
        EXPECT_FALSE(c.startsWith("Summ") && !c.endsWith("=int:0")) << c.toStdString();
    EXPECT_EQ(rig.messages.shown,
              QStringList{"Ошибка закрытия чека"}); // the register wants payment
}

// Desk 0 makes this a deposit. For a return no text is printed, and the calls listed are all that
// the driver gets.
TEST(Routing, DepositOfAReturnOnShtrikhOnlyCancelsAnOpenDocument) {
    Rig rig;
    rig.open(5, 101);
    rig.clear();
    rig.emu->injectResult(0, 8); // ECRMode: a document is open
    EXPECT_TRUE(rig.layer.KKMPrintCheck(KKMReturn, 0, sampleCheck(), rig.desks, {}));
    EXPECT_EQ(rig.calls(), (QStringList{"ECRMode?", "CancelCheck()", "CutCheck()", "ResetECR()"}));
}

TEST(Routing, DepositCommentAndQuantityFormats) {
    Rig rig;
    rig.open(5, 101);
    rig.clear();
    TKKMCheck check;
    check.ArrStr = {{"Чай", 150, 2500}, {"Пусто", 150, 0}};
    EXPECT_TRUE(rig.layer.KKMPrintCheck(KKMSale, 0, check, rig.desks, "Клиент Петров"));
    const QStringList calls = rig.calls();
    // 1.50 x 2.5 is 3.75. The line is expected twice, as is the comment, and the line with zero
    // quantity is left out.
    EXPECT_EQ(calls.count("StringForPrinting=text:Чай 1.50 x 2.5 = 3.75"), 2);
    EXPECT_EQ(calls.count("StringForPrinting=text:Клиент Петров"), 2);
    for (const QString& c : calls)
        EXPECT_FALSE(c.contains("Пусто"));
}

// Deposit lines are worked out in exact decimals: a line sum that ends in half a kopeck
// rounds up, which a binary fraction of 2.01 * 0.5 would not, and the digits are grouped and
// separated as the locale writes them.
TEST(Routing, DepositAmountsAreExactUnderTheLocale) {
    // The Russian locale groups digits with a no-break space, so a plain space in the expected
    // text would not match.
    const QString nbsp = QString(QChar(0x00A0));
    struct Case {
        QLocale locale;
        TKKMCheckLine line;
        QString printed;
        QString total;
    } cases[] = {
        {QLocale::c(), {"Чай", 201, 500}, "Чай 2.01 x 0.5 = 1.01", "Итого: 1.00"},
        {QLocale::c(),
         {"Зал", 12345678, 1000},
         "Зал 123456.78 x 1 = 123456.78",
         "Итого: 123456.78"},
        {QLocale(QLocale::Russian),
         {"Зал", 12345678, 1250},
         "Зал 123" + nbsp + "456,78 x 1,25 = 154" + nbsp + "320,98",
         "Итого: 154" + nbsp + "320,98"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.open(5, 101);
        rig.clear();
        // Has to come after the Rig is built, because its constructor sets the default locale to
        // C.
        QLocale::setDefault(c.locale);
        TKKMCheck check;
        check.ArrStr = {c.line};
        EXPECT_TRUE(rig.layer.KKMPrintCheck(KKMSale, 0, check, rig.desks, {}));
        // The default locale belongs to the whole process, so it is put back before the results
        // are compared and the next case starts.
        QLocale::setDefault(QLocale::c());
        const QStringList calls = rig.calls();
        EXPECT_EQ(calls.count("StringForPrinting=text:" + c.printed), 2)
            << calls.join("\n").toStdString();
        EXPECT_EQ(calls.count("StringForPrinting=text:" + c.total), 2) << c.total.toStdString();
    }
}

TEST(Routing, CredentialsComeFromSettingsAndStayOutOfLogAndMessages) {
    Rig spark;
    // Set before the opening, since that is when the SPARK sequence reads the key.
    spark.settings[FiscalRegisterLayer::sparkAccessKeySetting()] = "271828";
    spark.open(5, 8);
    EXPECT_EQ(spark.calls().first(), "SetAccessKey(text:271828)");
    // The emulated register expects the default key: the failure names no key.
    EXPECT_EQ(spark.messages.shown, QStringList{"Ошибка установки пароля 1"});
    for (const QString& s : spark.log + spark.messages.shown)
        EXPECT_FALSE(s.contains("271828") || s.contains("604827")) << s.toStdString();

    struct Case {
        bool z;
        QString password;
        QString message;
    } cases[] = {{false, "11", "Ошибка входа в режим без гашения"},
                 {true, "22", "Ошибка входа в режим с гашением"}};
    for (const Case& c : cases) {
        Rig atol;
        atol.settings[c.z ? FiscalRegisterLayer::atolPasswordZSetting()
                          : FiscalRegisterLayer::atolPasswordXSetting()] = c.password;
        atol.open(5, 100);
        // Drops the calls of the opening, so that the first one recorded is the password set for
        // the report.
        atol.clear();
        EXPECT_FALSE(c.z ? atol.layer.KKMReportZ() : atol.layer.KKMReportX());
        // The emulated register wants its default password, so the mode is refused.
        EXPECT_EQ(atol.calls().first(), "Password=text:" + c.password);
        EXPECT_EQ(atol.messages.shown, QStringList{c.message});
        for (const QString& s : atol.log + atol.messages.shown)
            EXPECT_FALSE(s.contains(c.password)) << s.toStdString();
    }
}

// The desk is read from the database before the register is driven: a connection lost there is
// the database's failure, in its own words, and never a register error.
TEST(Routing, DatabaseFailureIsReportedNotThrownAndNotAsTheRegisters) {
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "opening" : "receipt");
        Rig rig;
        if (!opening)
            rig.open(5, 8);
        rig.clear();
        rig.desks.rows[5] = 8;
        rig.layer.setWorkstationDesk(5);
        rig.desks.fail = true;
        bool result = true;
        // Opening returns nothing, so result keeps its initial true; the check after this branch
        // therefore tests it for the receipt only.
        if (opening)
            EXPECT_NO_THROW(rig.layer.KKMOpenKassa(QStringLiteral("Кассир"), rig.desks));
        else
            EXPECT_NO_THROW(result =
                                rig.layer.KKMPrintCheck(KKMSale, 5, sampleCheck(), rig.desks, {}));
        EXPECT_FALSE(result && !opening);
        ASSERT_EQ(rig.messages.shown.size(), 1);
        const QString shown = rig.messages.shown.first();
        // The text starts with the layer's own heading and ends with the server's words, each on
        // its own line.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Нет связи с сервером базы данных\n")))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\nError writing data to the connection.")));
        EXPECT_FALSE(shown.contains(QStringLiteral("ККМ"))) << shown.toStdString();
        EXPECT_TRUE(rig.log.contains(QStringLiteral("E:") + shown));
        EXPECT_TRUE(rig.calls().isEmpty());
    }
}

TEST(Routing, CloseFailureKeepsTheDriverAndWritesNoEndLine) {
    Rig rig;
    rig.open(5, 8);
    rig.clear();
    // DeinitDevice is the only call a SPARK closing makes, so the injected 4 lands on it.
    rig.emu->injectResult(0, 4);
    rig.layer.KKMCloseKassa();
    EXPECT_FALSE(rig.released());
    EXPECT_EQ(rig.log, (QStringList{"Закрытие кассы - начало", "Закрытие кассы - ошибка"}));
    // The cashier's name is cleared even though the driver stays.
    EXPECT_TRUE(rig.layer.KKMCashier.isEmpty());
}
