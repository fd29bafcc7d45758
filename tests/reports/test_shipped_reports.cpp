/*
 * Prints the seven shipped report templates over known sales and cash documents and compares the
 * text of the resulting PDFs with sums worked out by hand. The suite makes one database and one
 * data module, shared by all the tests; each test has its own main window. A test puts the ids to
 * print into the window's ReportContext and calls print, which runs the print action; the
 * ShowReport callback prepares the document and exports it, and pdftotext turns the file back into
 * text. The last test exports the prepared document to DBF and CSV as well.
 */
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"
#include "operations/ReportExchange.h"
#include "report/ReportEngine.h"
#include "report/ReportExport.h"
#include "report/ReportPainter.h"
#include "shell/ReportWordFunctions.h"
#include "shell/UData.h"
#include "shell/UMain.h"
#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace brindova::report;

namespace {

// The bracket makes this a call: without it, u8 before a quote is the language's own prefix for a
// UTF-8 literal.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Runs pdftotext with its result sent to standard output, -layout keeping the cells of a row on
// one line. A failed run returns its error as the text, so checks for expected words fail and show
// the reason. A run of two or more blanks becomes exactly two, hence the two blanks between a
// label and its sum in the expected texts.
QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    // Columns are padded with runs of blanks; one blank is enough to read the words.
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("[ \\t]{2,}")), QStringLiteral("  "));
}

// The demo database with the shipped templates and one working shift: a sale with periods,
// goods, payments (one of them marked deleted) and a return, a deleted sale, cash documents of
// both kinds (one deleted), all in shift 2; desk 2 gets one more income.
class ShippedReports : public ::testing::Test {
protected:
    // Runs once for the suite, in an order that matters: structure, demo data, templates, then the
    // data module, since fill writes through data->Basa.
    static void SetUpTestSuite() {
        db = new FbTestDb(QStringLiteral("demo.fdb"));
        db->loadStructure();
        db->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/demo.sql"));
        // The demo database comes with a day of sales on the day it is made; here they lie 400
        // days back, so that the reports of today see only the sales made below. The cash
        // movements go first: a changed payment moves its own movement to its new date.
        db->runScript(QStringLiteral(
            "update REG_KASSA_MOVE set FDATE = FDATE - 400, FDATETIME = FDATETIME - 400;\n"
            "update DOC_EXP_PLAT set FDATE = FDATE - 400;\n"
            "update DOC_EXP_TIMES set TIME_BEG = TIME_BEG - 400, TIME_END = TIME_END - 400;\n"
            "update DOC_EXP set DOCDATE = DOCDATE - 400, DATETIME_BEG = DATETIME_BEG - 400, "
            "DATETIME_END = DATETIME_END - 400, DATETIME_BEG_FACT = DATETIME_BEG_FACT - 400, "
            "DATETIME_END_FACT = DATETIME_END_FACT - 400;\n"));
        // Committed so that the second connection, opened below as data->Basa, sees the demo data.
        db->conn().defaultTransaction().commitRetaining();
        ASSERT_EQ(
            InstallShippedReports(db->conn(), QStringLiteral(BRINDOVA_SOURCE_DIR "/db/reports")),
            7);
        data = new TFrmData(db->dir());
        data->Basa.open(db->params());
        data->Trans().ensureActive();
        data->id_user = 2;
        data->User_Name = u8("Кассир");
        data->User_Full_Name = u8("Иванова Мария Петровна");
        FrmData = data;
        fill(data->Basa);
    }
    static void TearDownTestSuite() {
        // The global pointer is cleared before what it points to goes, and data goes before db,
        // whose database its Basa was opened on.
        FrmData = nullptr;
        delete data;
        delete db;
    }

    static void exec(FbConnection& c, const QString& sql,
                     const std::vector<std::pair<QString, FbValue>>& params = {}) {
        FbQuery q(c, sql);
        for (const auto& [n, v] : params)
            q.setParam(n, v);
        q.exec();
    }
    static QDateTime at(int h, int m) { return QDateTime(today, QTime(h, m)); }

    // Writes the figures the expected texts rest on. The periods come to 3000 + 750 + 0 and the
    // goods to 500 + 85.50, together 4335.50; the payments come to 4000 - 100 = 3900, as the
    // deleted 200 does not count, so 435.50 is still owed. Everything is committed once, at the
    // end.
    static void fill(FbConnection& c) {
        exec(c,
             QStringLiteral("insert into SPR_SMENA (ID_SMENA) values (gen_id(GEN_ID_SMENA, 1))"));
        // gen_id with a step of 0 reads the generator without moving it, which gives the id the
        // insert above has just drawn.
        smena = int(FbQuery(c, QStringLiteral("select gen_id(GEN_ID_SMENA, 0) from rdb$database"))
                        .scalar()
                        .toInt());
        auto sale = [&](int id, int isDel) {
            exec(c,
                 QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, ID_SMENA) "
                                "values (:ID, :D, 1, :DEL, :S)"),
                 {{"ID", id}, {"D", today}, {"DEL", isDel}, {"S", smena}});
        };
        // VID 1, 2 and 3 give the receipt's lines of main time, extension and service. Amounts
        // come as text and go through Decimal, so none passes through a binary fraction.
        auto period = [&](int id, int str, int vid, QDateTime b, QDateTime e, const char* zena,
                          const char* cnt) {
            exec(c,
                 QStringLiteral(
                     "insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, "
                     "ID_PRICE_ZAG, ID_PRICE_CNT, ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, "
                     "ID_SMENA) values (:ID, :S, :V, :B, :E, 1, 2, :Z, :C, 1, :SM)"),
                 {{"ID", id},
                  {"S", str},
                  {"V", vid},
                  {"B", b},
                  {"E", e},
                  {"Z", Decimal::fromString(QString::fromLatin1(zena))},
                  {"C", Decimal::fromString(QString::fromLatin1(cnt))},
                  {"SM", smena}});
        };
        // PRC_DISCOUNT is a percentage: a price of 90 with 5 gives 90 * 0.95 = 85.50.
        auto goods = [&](int id, int str, int tov, const char* zena, const char* cnt,
                         const char* discount) {
            exec(c,
                 QStringLiteral("insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, "
                                "PRC_DISCOUNT, ID_SMENA) values (:ID, :S, :T, :Z, :C, :P, :SM)"),
                 {{"ID", id},
                  {"S", str},
                  {"T", tov},
                  {"Z", Decimal::fromString(QString::fromLatin1(zena))},
                  {"C", Decimal::fromString(QString::fromLatin1(cnt))},
                  {"P", Decimal::fromString(QString::fromLatin1(discount))},
                  {"SM", smena}});
        };
        // SYMA is positive in both directions; VID holds the sign, 1 for a payment and -1 for a
        // return.
        auto pay = [&](int id, int plat, int vid, const char* syma, int isDel) {
            exec(c,
                 QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, "
                                "ID_KASSA, IS_DEL, ID_SMENA) values (:ID, :P, :V, :D, :S, 1, :DEL, "
                                ":SM)"),
                 {{"ID", id},
                  {"P", plat},
                  {"V", vid},
                  {"D", today},
                  {"S", Decimal::fromString(QString::fromLatin1(syma))},
                  {"DEL", isDel},
                  {"SM", smena}});
        };
        // DOCNUM is 0 for each of them, while the orders are expected to carry the id, as in №
        // 601. VID works as in pay: 1 brings money in, -1 takes it out.
        auto cash = [&](int id, int vid, const char* syma, int kassa, int stat, int pred,
                        int isDel) {
            exec(c,
                 QStringLiteral("insert into DOC_KASSA (ID_DOC, DOCDATE, DOCNUM, VID, SYMA, "
                                "ID_KASSA, ID_STAT, ID_PRED, ID_SOTR, ID_SMENA, KOMMENT, IS_DEL) "
                                "values (:ID, :D, 0, :V, :S, :K, :ST, :P, 2, :SM, 'касса', :DEL)"),
                 {{"ID", id},
                  {"D", today},
                  {"V", vid},
                  {"S", Decimal::fromString(QString::fromLatin1(syma))},
                  {"K", kassa},
                  {"ST", stat},
                  {"P", pred},
                  {"SM", smena},
                  {"DEL", isDel}});
        };
        sale(kSale, 0);
        period(kSale, 1, 1, at(10, 0), at(12, 0), "1500", "2");    // 3 000,00
        period(kSale, 2, 2, at(12, 0), at(12, 30), "1500", "0.5"); //   750,00
        period(kSale, 3, 3, at(12, 30), at(13, 0), "0", "0.5");    //     0,00
        goods(kSale, 1, 2, "250", "2", "0");                       //   500,00
        goods(kSale, 2, 3, "90", "1", "5");                        //    85,50
        pay(kSale, 1, 1, "4000", 0);
        pay(kSale, 2, -1, "100", 0);
        pay(kSale, 3, 1, "200", 1); // cancelled at once
        sale(kDeletedSale, 1);
        // 999 occurs in no other row written here, so finding 999,00 in a report shows that the
        // deleted sale got into it.
        period(kDeletedSale, 1, 1, at(14, 0), at(15, 0), "999", "1");
        cash(kIncome, 1, "1234.50", 1, 1, 0, 0);
        cash(kExpense, -1, "300", 1, 4, 1, 0);
        // Deleted, yet the shift's totals count it on both sides: 50 out and 50 back in, net 0.
        // The cancelled payment of 200 does the same the other way round.
        cash(kDeletedExpense, -1, "50", 1, 4, 0, 1);
        cash(kBarIncome, 1, "100", 2, 2, 0, 0);
        OperContext ctx{c, {}, nullptr};
        RecalcDocTimes(ctx, kSale);
        RecalcDocTimes(ctx, kDeletedSale);
        // The actual times differ from the planned 10:00 to 13:00, so the texts show which pair a
        // report prints: HallLoad expects 10:05 – 13:02, the shift's table of sales 10:00 – 13:00.
        exec(c,
             QStringLiteral("update DOC_EXP set DATETIME_BEG_FACT = :B, DATETIME_END_FACT = :E "
                            "where ID_DOC = :ID"),
             {{"B", at(10, 5)}, {"E", at(13, 2)}, {"ID", kSale}});
        c.defaultTransaction().commitRetaining();
    }

    // A new window for each test keeps the ReportContext of one test out of the next. Messages are
    // gathered instead of shown, and print fails when there are any.
    void SetUp() override {
        w = std::make_unique<TFrmMain>();
        w->ShowMessage = [this](const QString& t) { messages << t; };
        brindova::words::registerReportWordFunctions(w->frxReport1(), [] { RefreshBasa(); });
        w->ShowReport = [this](ReportEngine& engine, const QString& title) {
            const ReportDocument doc = engine.prepare(engine.defaultParameterValues());
            pages = int(doc.pages.size());
            // With BRINDOVA_REPORT_PDF_DIR set, the files stay for a look after the run; otherwise
            // they go with the test's temporary folder.
            QString dir = qEnvironmentVariable("BRINDOVA_REPORT_PDF_DIR");
            if (dir.isEmpty())
                dir = tmp.path();
            pdf = QDir(dir).filePath(title + QStringLiteral(".pdf"));
            // A second print of one title must not overwrite the first: Title.pdf is followed by
            // Title (2).pdf, then Title (3).pdf. In a kept folder this also holds for the files of
            // earlier runs.
            for (int n = 2; QFile::exists(pdf); ++n)
                pdf = QDir(dir).filePath(QStringLiteral("%1 (%2).pdf").arg(title).arg(n));
            exportPdf(doc, pdf, title);
            document = doc;
        };
    }
    // The callbacks write to messages, pdf and document, which are declared after w and so would
    // be destroyed before it; the window has to go first.
    void TearDown() override { w.reset(); }

    int formId(const QString& name) {
        FbQuery q(data->Basa,
                  QStringLiteral("select ID_FORM from SPR_REP_FORMS where FORM_NAME = :N"));
        q.setParam(QStringLiteral("N"), name);
        return q.scalar().toInt();
    }
    // Prints the template as its list's print menu would, and reads the PDF back.
    QString print(const char* name) {
        // Cleared so that a print that does not reach ShowReport cannot pass off the previous file
        // as its own.
        pdf.clear();
        w->APrintExecute(formId(u8(name)));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u8("\n")).toStdString();
        EXPECT_FALSE(pdf.isEmpty()) << name;
        return pdf.isEmpty() ? QString() : pdfText(pdf);
    }
    static void expectAll(const QString& text, const QStringList& parts) {
        for (const QString& p : parts)
            EXPECT_TRUE(text.contains(p)) << "missing «" << p.toStdString() << "» in:\n"
                                          << text.toStdString();
    }
    static void expectNone(const QString& text, const QStringList& parts) {
        for (const QString& p : parts)
            EXPECT_FALSE(text.contains(p)) << "unexpected «" << p.toStdString() << "»";
    }

    static constexpr int kSale = 501, kDeletedSale = 502, kIncome = 601, kExpense = 602,
                         kDeletedExpense = 603, kBarIncome = 604;
    static inline FbTestDb* db = nullptr;
    static inline TFrmData* data = nullptr;
    static inline int smena = 0;
    // Read once, so the stored rows and the dates in the expected texts mean the same day.
    static inline const QDate today = QDate::currentDate();

    QTemporaryDir tmp;
    std::unique_ptr<TFrmMain> w;
    QStringList messages;
    QString pdf;
    int pages = 0;
    ReportDocument document; // the last one printed
};

// Only parsing is checked, without data. The count guards against an empty table, over which the
// loop would pass without looking at anything.
TEST_F(ShippedReports, EveryTemplateIsValid) {
    FbQuery q(data->Basa, QStringLiteral("select FORM_NAME, FORM_BODY from SPR_REP_FORMS"));
    q.exec();
    int n = 0;
    while (q.next()) {
        ++n;
        EXPECT_NO_THROW(parseTemplate(q.value(1).toString()))
            << q.value(0).toString().toStdString();
    }
    EXPECT_EQ(n, 7);
}

// The receipt counts five names: three periods and two goods, the service at 0,00 included. The
// amount in words is that of the total, 4335.50, not of the 435.50 still owed.
TEST_F(ShippedReports, SalesReceipt) {
    w->ReportContext.idDoc = kSale;
    const QString text = print("Товарный чек");
    expectAll(text,
              {u8("ТОВАРНЫЙ ЧЕК № 501 от ") + today.toString(u8("dd.MM.yyyy")), u8("Зал «Лотос»"),
               u8("Основное время"), u8("Продление"), u8("Сервис"), u8("будни, день)"),
               u8("Чай травяной"), u8("Вода минеральная 0,5 л"), u8("3 000,00"), u8("750,00"),
               u8("500,00"), u8("85,50"), u8("Итого:  4 335,50"), u8("Оплачено:  3 900,00"),
               u8("К оплате:  435,50"), u8("Всего наименований 5, на сумму 4 335,50 руб."),
               u8("Четыре тысячи триста тридцать пять рублей 50 копеек"),
               u8("/ Иванова Мария Петровна /"),
               u8("Подготовлено в системе Селвант. Бриндова, версия ") + ProgramVersionText()});
    EXPECT_EQ(pages, 1);
    // A deleted sale prints no receipt.
    w->ReportContext.idDoc = kDeletedSale;
    expectNone(print("Товарный чек"), {u8("ТОВАРНЫЙ ЧЕК")});
}

TEST_F(ShippedReports, ServicesAct) {
    w->ReportContext.idDoc = kSale;
    expectAll(print("Акт оказанных услуг"),
              {u8("АКТ № 501"), u8("об оказании услуг"), u8("Итого:  4 335,50"),
               u8("Всего оказано услуг 5, на сумму 4 335,50 руб."),
               u8("Четыре тысячи триста тридцать пять рублей 50 копеек"), u8("ИСПОЛНИТЕЛЬ"),
               u8("ЗАКАЗЧИК")});
}

// One template serves both kinds: VID 1 turns the heading into an income order and -1 into an
// expense order. The last check looks for the words common to both headings, so neither may appear
// for a deleted document.
TEST_F(ShippedReports, CashOrderOfBothKinds) {
    w->ReportContext.idDoc = kIncome;
    expectAll(print("Кассовый ордер"),
              {u8("ПРИХОДНЫЙ КАССОВЫЙ ОРДЕР № 601"), u8("Касса ресепшн (АТОЛ)"), u8("Принято от:"),
               u8("Иванова Мария Петровна"), u8("Размен на начало смены"), u8("1 234,50"),
               u8("Одна тысяча двести тридцать четыре рубля 50 копеек"), u8("Главный бухгалтер"),
               u8("Внес")});
    w->ReportContext.idDoc = kExpense;
    expectAll(print("Кассовый ордер"),
              {u8("РАСХОДНЫЙ КАССОВЫЙ ОРДЕР № 602"), u8("Выдать:"), u8("ООО «Чистый дом»"),
               u8("Хозяйственные расходы"), u8("300,00"), u8("Триста рублей 00 копеек"),
               u8("Получил")});
    w->ReportContext.idDoc = kDeletedExpense;
    expectNone(print("Кассовый ордер"), {u8("КАССОВЫЙ ОРДЕР")});
}

// 3,00 equals the periods' counts, 2 + 0.5 + 0.5, and not the actual 10:05 to 13:02, which is 2
// hours 57 minutes. The total counts one sale although the deleted 502 lies in the same hall.
TEST_F(ShippedReports, HallLoad) {
    w->ReportContext.idZal = 1;
    const QString text = print("Загрузка кабинета");
    expectAll(text, {u8("ЗАГРУЗКА КАБИНЕТА"), u8("Зал «Лотос»"), u8("501"), u8("Завершен"),
                     u8("10:05 – 13:02"), u8("3,00"), u8("4 335,50"), u8("3 900,00"), u8("435,50"),
                     u8("Итого по кабинету, продаж: 1")});
    expectNone(text, {u8("502"), u8("999,00")});
    w->ReportContext.idZal = 4; // the sauna has no sales
    expectNone(print("Загрузка кабинета"), {u8("501")});
}

TEST_F(ShippedReports, ShiftReport) {
    // The net of the shift is what the cash movements say.
    FbQuery q(data->Basa, QStringLiteral("select sum(SYMA_PUT), sum(SYMA_EXP), "
                                         "sum(SYMA_PUT - SYMA_EXP) from REG_KASSA_MOVE "
                                         "where ID_SMENA = :S"));
    q.setParam(QStringLiteral("S"), smena);
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u8("5584.50"));
    EXPECT_EQ(q.value(1).toString(), u8("650.00"));
    // The net spans both desks: 4834.50 of desk 1 plus the 100 of desk 2, the same as 5584.50 -
    // 650.
    EXPECT_EQ(q.value(2).toString(), u8("4934.50"));

    w->ReportContext.idSmena = smena;
    w->ReportContext.idDoc = kIncome; // a sales print before leaves nothing behind
    const QString text = print("Отчет по смене");
    expectAll(text, {u8("ОТЧЕТ ПО СМЕНЕ № %1").arg(smena), u8("Касса: Касса ресепшн (АТОЛ)"),
                     u8("Касса: Касса бара (Штрих-М)"), u8("Оплата продажи"),
                     u8("Возврат оплаты продажи"), u8("Отмена оплаты продажи"),
                     u8("Внесение денег в кассу"), u8("Выдача денег из кассы"),
                     u8("Отмена выдачи денег из кассы"),
                     // desk 1: in 4000 + 200 + 1234.50 + 50, out 100 + 200 + 300 + 50
                     u8("Итого по кассе  5 484,50  650,00"), u8("4 834,50"),
                     u8("Сальдо:  4 934,50"), u8("Приход:  5 584,50"), u8("Расход:  650,00"),
                     u8("Продажи смены"), u8("Итого, продаж: 1")});
    expectNone(text, {u8("999,00")});
    // A shift print must not hand the document's id to the report, though ReportContext still
    // holds the one set above.
    EXPECT_FALSE(w->frxReport1().variables().contains(u8("Код_Документа")));
    // The outline lists the desks and the sales as their headings read, not by their ids.
    QStringList outline;
    for (const OutlineEntry& e : document.outline)
        outline << e.text;
    // The comparison takes in the order, so the bar's desk must come before the reception's.
    EXPECT_EQ(outline, QStringList({u8("Касса: Касса бара (Штрих-М)"),
                                    u8("Касса: Касса ресепшн (АТОЛ)"), u8("Продажи смены")}));
}

// No id is set in ReportContext here, as these reports cover all halls and desks. One sale in the
// whole period shows both that the deleted one is left out and that the demo sales, moved back 400
// days, lie outside it.
TEST_F(ShippedReports, GeneralReportsOfThePeriod) {
    const QString sales = print("Продажи за период");
    expectAll(sales, {u8("ПРОДАЖИ ЗА ПЕРИОД"), u8("501"), u8("Зал «Лотос»"),
                      u8("Итого за день, продаж: 1"), u8("Всего за период, продаж: 1"),
                      u8("4 335,50"), u8("3 900,00"), u8("435,50")});
    expectNone(sales, {u8("502"), u8("999,00")});
    const QString cash = print("Движение денег по кассам за период");
    expectAll(cash, {u8("ДВИЖЕНИЕ ДЕНЕГ ПО КАССАМ"), u8("Касса: Касса ресепшн (АТОЛ)"),
                     u8("Хозяйственные расходы"), u8("ООО «Чистый дом»"),
                     u8("Сальдо за период (приход − расход)  4 934,50"),
                     u8("Всего по всем кассам  5 584,50  650,00")});
}

// The shift report as tables: DBF a record a data row with a field a value, named after the
// data it shows, read back by pgdbf; CSV a line a visual row with the columns of each table
// side by side.
TEST_F(ShippedReports, ShiftReportAsTables) {
    w->ReportContext.idSmena = smena;
    // Printed for its side effect: ShowReport leaves the prepared report in document, which the
    // exports below use.
    print("Отчет по смене");
    QString dir = qEnvironmentVariable("BRINDOVA_REPORT_PDF_DIR");
    if (dir.isEmpty())
        dir = tmp.path();
    const QString dbf = QDir(dir).filePath(u8("Отчет по смене.dbf"));
    const QString csv = QDir(dir).filePath(u8("Отчет по смене.csv"));
    exportReport(document, ExportFormat::Dbf, dbf, defaultExportOptions(ExportFormat::Dbf));
    exportReport(document, ExportFormat::Csv, csv, defaultExportOptions(ExportFormat::Csv));
    QProcess p;
    // pgdbf turns the table into SQL for PostgreSQL on its standard output; -s names the encoding
    // of the table's text.
    p.start(QStringLiteral("pgdbf"), {QStringLiteral("-s"), QStringLiteral("cp1251"), dbf});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString sql = QString::fromUtf8(p.readAllStandardOutput());
    QStringList names;
    const QRegularExpression column(QStringLiteral("(\\w+) (VARCHAR|NUMERIC)"));
    for (auto it = column.globalMatch(sql); it.hasNext();)
        names << it.next().captured(1).toUpper();
    // Six values of a movement, the shift's totals, seven of a sale.
    EXPECT_EQ(names, QStringList({u8("FDATETIME"), u8("OPER_NAME"), u8("SOURCE_NAM"), u8("KOMMENT"),
                                  u8("SYMA_PUT"), u8("SYMA_EXP"), u8("CNT"), u8("SYMA_NET"),
                                  u8("ID_DOC"), u8("ZAL_NAME"), u8("DATETIME_B"), u8("STATE"),
                                  u8("SYMA"), u8("SYMA_PLAT"), u8("SYMA_DOLG")}))
        << sql.toStdString();
    // A tab parts two fields and \N stands for null: a payment in has no expense. The nine
    // movements are three payments and the cancelling one, 1234.50, 300, the 50 out and back, and
    // the bar's 100.
    expectAll(sql, {u8("\tОплата продажи\tПродажи № 501\t\t4000.00\t\\N\t"),
                    u8("\t\t\t\t5584.50\t650.00\tДвижений: 9\t4934.50\t"),
                    u8("\t501\tЗал «Лотос»\t") + today.toString(u8("dd.MM.yyyy")) +
                        u8(" 10:00 – 13:00\tЗавершен\t4335.50\t3900.00\t435.50")});
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(f.readAll());
    // A part with a line end on both sides must match a whole line. The movements have six columns
    // and the sales seven, so a movement's line ends in ';' for the empty seventh.
    expectAll(lines,
              {u8("\r\nВремя;Операция;Основание;Комментарий;Приход;Расход;\r\n"),
               u8(";Оплата продажи;Продажи № 501;;4 000,00;;\r\n"),
               u8("\r\nИтого по кассе;;;;5 484,50;650,00;\r\n"),
               u8("\r\nИтого по смене;;Приход:;;5 584,50;;\r\n"),
               u8("\r\nДвижений: 9;;Расход:;;650,00;;\r\n"), u8("\r\n;;Сальдо:;;4 934,50;;\r\n"),
               u8("\r\nПродажа;Кабинет;Время;Состояние;Сумма;Оплачено;Долг\r\n")});
}

} // namespace
