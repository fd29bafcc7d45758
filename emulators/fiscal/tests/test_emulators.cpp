/*
 * Drives the Spark, Shtrikh and Atol register emulators through their name-based call, property
 * and setProperty interface, and checks result codes, counters and the printed tape. The early
 * tests exercise single emulators with receipts, reports, refusals and injected faults; the later
 * ones lean on drivenKinds(), a table of open, sale and report closures that lets one scenario run
 * against several kinds. Within a run the order matters: open the device, sell, then report. The
 * last three tests make successive emulator objects over one temporary folder, where the tape and
 * a JSON state file carry the counters from one object to the next.
 */
#include "fiscalemu/AtolEmulator.h"
#include "fiscalemu/FiscalEmulators.h"
#include "fiscalemu/ShtrikhEmulator.h"
#include "fiscalemu/SparkEmulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using automation::AutomationError;
using automation::Variant;
using namespace fiscalemu;

namespace {
// Only unwraps the returned result code; the caller still has to compare it with 0 or an error
// constant.
int32_t ok(Variant v) {
    return v.toInt();
}
} // namespace

TEST(SparkEmulator, ReceiptAndReportsKeepCountersAndTape) {
    QTemporaryDir dir;
    const QString tape = tapeFileName(dir.path(), SparkEmulator::kProgId);
    SparkEmulator e(tape);
    // InitDevice stays refused with the same code until the right key has been accepted, so the
    // key has to come first.
    EXPECT_EQ(ok(e.call("SetAccessKey", {Variant("000000")})), SparkEmulator::WrongAccessKey);
    EXPECT_EQ(ok(e.call("InitDevice")), SparkEmulator::WrongAccessKey);
    EXPECT_EQ(ok(e.call("SetAccessKey", {Variant("604827")})), 0);
    EXPECT_EQ(ok(e.call("SetDeviceOpt", {Variant(int32_t(1)), Variant(int32_t(12))})), 0);
    // The lower-case spelling must reach the same method as InitDevice above: names are matched
    // regardless of case.
    EXPECT_EQ(ok(e.call("initdevice")), 0);
    EXPECT_EQ(ok(e.call("StartSession", {Variant("Cashier"), Variant(int32_t(0))})), 0);

    // Quantities are in thousandths and money in kopecks: 1500 thousandths at 1000 kopecks make
    // 1500 kopecks, which the tape shows as 10.00 x 1.5 = 15.00.
    int32_t kind = 1, docnum = 0, qty = 1500, price = 1000, total = 1500;
    // The document number comes back through the reference to docnum, which is 1 for the first
    // document of a fresh register.
    EXPECT_EQ(ok(e.call("StartDocument", {Variant::byRef(&kind), Variant(int32_t(1)),
                                          Variant::byRef(&docnum), Variant("Петров")})),
              0);
    EXPECT_EQ(docnum, 1);
    EXPECT_EQ(ok(e.call("Item", {Variant::byRef(&qty), Variant::byRef(&price), Variant("Сауна"),
                                 Variant(int32_t(0))})),
              0);
    // The tender covers the total exactly, so EndDocument can close the receipt without an
    // underpayment.
    EXPECT_EQ(ok(e.call("Tender",
                        {Variant::byRef(&total), Variant(int32_t(8)), Variant(""), Variant("")})),
              0);
    EXPECT_EQ(ok(e.call("EndDocument")), 0);
    EXPECT_EQ(e.counters().shiftSales, 1500);
    EXPECT_EQ(ok(e.call("PrintReport", {Variant(int32_t(1))})), 0);
    EXPECT_EQ(ok(e.call("PrintReport", {Variant(int32_t(3))})), 0);
    EXPECT_EQ(e.counters().xReports, 1);
    EXPECT_EQ(e.counters().zReports, 1);
    // The Z report clears the shift total, while document numbers run on: the receipt was 1, the X
    // report 2 and the Z report 3.
    EXPECT_EQ(e.counters().shiftSales, 0);
    EXPECT_EQ(e.counters().lastDocument, 3);

    // The emulator is still alive here, so the tape has to reach the file as it is printed and not
    // only at destruction.
    QFile f(tape);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Сауна 10.00 x 1.5 = 15.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("ИТОГ 15.00"));
    EXPECT_TRUE(text.contains("(Z) СМЕНА 1"));
}

// Misuse of the interface raises AutomationError, unlike a refusal by the register itself, which
// comes back as a result code.
TEST(SparkEmulator, RefusesArgumentsOfOtherKinds) {
    SparkEmulator e;
    int32_t n = 1;
    // The digits are those of the accepted key, but an integer is not converted to the string the
    // method wants.
    EXPECT_THROW(e.call("SetAccessKey", {Variant(int32_t(604827))}), AutomationError);
    // The document kind is given by value here; the receipt test above passes it by reference, and
    // only that form is accepted.
    EXPECT_THROW(e.call("StartDocument", {Variant(int32_t(1)), Variant(int32_t(1)),
                                          Variant::byRef(&n), Variant("")}),
                 AutomationError);
    EXPECT_THROW(e.call("CancelDocument"), AutomationError);
    // ResultCode can be read on the Shtrikh and Atol emulators, but the Spark one has no such
    // property and reports results as return values.
    EXPECT_THROW(e.property("ResultCode"), AutomationError);
}

TEST(ShtrikhEmulator, ReceiptNeedsPaymentAndReportsCanBeBusy) {
    ShtrikhEmulator e;
    int32_t port = 0;
    // The port number has to be passed by reference; the last line of this test checks that a
    // plain integer is refused.
    e.setProperty("ComNumber", Variant::byRef(&port));
    e.setProperty("BaudRate", Variant(int32_t(6)));
    EXPECT_EQ(ok(e.call("Connect")), 0);
    e.setProperty("CheckType", Variant(int32_t(0)));
    e.call("OpenCheck");
    EXPECT_EQ(e.property("ECRMode").toInt(), ShtrikhEmulator::DocumentMode);
    e.setProperty("StringForPrinting", Variant("Массаж"));
    e.setProperty("Price", Variant(12.5));
    e.setProperty("Quantity", Variant(2.0));
    e.call("Sale");
    EXPECT_EQ(e.property("ResultCode").toInt(), 0);
    // Closing with no payment set is refused but leaves the receipt open, so the second CloseCheck
    // succeeds once Summ1 is filled in.
    e.call("CloseCheck");
    EXPECT_EQ(e.property("ResultCode").toInt(), ShtrikhEmulator::Underpaid);
    e.setProperty("Summ1", Variant(25.0));
    e.call("CloseCheck");
    EXPECT_EQ(e.property("ResultCode").toInt(), 0);
    // Two units at 12.50 make 25.00, which the counters hold as 2500 kopecks.
    EXPECT_EQ(e.counters().shiftSales, 2500);

    // The report makes the next two calls answer Busy; the third goes through, so each refused
    // call uses up one of the two.
    e.setBusyAfterReport(2);
    e.call("PrintReportWithoutCleaning");
    EXPECT_EQ(ok(e.call("CutCheck")), ShtrikhEmulator::Busy);
    EXPECT_EQ(ok(e.call("CutCheck")), ShtrikhEmulator::Busy);
    EXPECT_EQ(ok(e.call("CutCheck")), 0);
    EXPECT_THROW(e.setProperty("ComNumber", Variant(int32_t(0))), AutomationError);
}

TEST(AtolEmulator, ReportModesCheckTheirPasswords) {
    // Own passwords replace the default ones: mode 2 accepts "11" here and refuses "22".
    AtolEmulator e({}, "11", "22");
    e.setProperty("DeviceEnabled", Variant(true));
    EXPECT_EQ(e.property("ResultCode").toInt(), 0);
    e.setProperty("Password", Variant("22"));
    e.setProperty("Mode", Variant(int32_t(2)));
    EXPECT_EQ(ok(e.call("SetMode")), AtolEmulator::BadPassword);
    e.setProperty("Password", Variant("11"));
    EXPECT_EQ(ok(e.call("SetMode")), 0);
    // ReportType 1 is the Z report and does not fit mode 2, which prints X reports; type 2 does.
    // The refused attempt must leave the mode entered, since the next Report works without another
    // SetMode.
    e.setProperty("ReportType", Variant(int32_t(1)));
    EXPECT_EQ(ok(e.call("Report")), AtolEmulator::BadMode);
    e.setProperty("ReportType", Variant(int32_t(2)));
    EXPECT_EQ(ok(e.call("Report")), 0);
    EXPECT_EQ(ok(e.call("ResetMode")), 0);
    EXPECT_EQ(e.counters().xReports, 1);
}

// Calls are numbered from 0, and property writes, property reads and method calls all take a
// number. Adding any access to this test therefore shifts the injections that follow it.
TEST(FiscalEmulator, InjectionsHitTheChosenCall) {
    AtolEmulator e;
    e.injectResult(1, 42);
    e.injectException(3);
    e.setProperty("DeviceEnabled", Variant(true));      // call 0
    EXPECT_EQ(e.property("ResultCode").toInt(), 42);    // call 1: injected
    EXPECT_EQ(ok(e.call("GetStatus")), 0);              // call 2
    EXPECT_THROW(e.call("GetStatus"), AutomationError); // call 3
    // Busy begins at call 5 and lasts for one call, so call 4 is still normal and the call after 5
    // answers 0 again.
    e.injectBusy(5, 1);
    EXPECT_EQ(ok(e.call("GetStatus")), 0);  // call 4
    EXPECT_EQ(ok(e.call("GetStatus")), 80); // call 5
    EXPECT_EQ(ok(e.call("GetStatus")), 0);
    // The log has one form for each kind of access: name=type:value for a write, name? for a read
    // and name() for a call. The read at index 1 is logged although its result was injected.
    EXPECT_EQ(e.callStrings().first(), "DeviceEnabled=bool:true");
    EXPECT_EQ(e.callStrings().at(1), "ResultCode?");
    EXPECT_EQ(e.callStrings().at(2), "GetStatus()");
}

TEST(FiscalEmulators, FactoryServesTheThreeProgIds) {
    automation::ObjectFactory f;
    // Answers "1" for the emulators key and an empty string for any other, so the factory sees
    // only that one setting.
    f.setSettingsReader([](const QString& k) {
        return k == automation::ObjectFactory::emulatorsKey() ? QString("1") : QString();
    });
    registerFiscalEmulators(f, {});
    for (const char* id : {"KKS.Spark617TF", "AddIn.Drvfr", "AddIn.FprnM45"})
        EXPECT_NE(f.create(id), nullptr) << id;
}

namespace {

using automation::AutomationObject;

// Works on the base interface, so the closures below can drive any kind the factory returns. The
// method name is converted from Latin-1 and must stay within it.
int32_t result(AutomationObject& o, const char* method, const QList<Variant>& args = {}) {
    return o.call(QString::fromLatin1(method), args).toInt();
}

// A register kind driven as its driver drives it: opened at program start, a sale receipt of
// some kopecks, an X or a Z report.
struct DrivenKind {
    const char* progId;
    // Has to run once on each new object before sale or report.
    std::function<void(AutomationObject&)> open;
    std::function<void(AutomationObject&, int32_t kopecks)> sale;
    // True prints the Z report, which closes the shift; false prints the X report, which leaves
    // the totals alone.
    std::function<void(AutomationObject&, bool z)> report;
};

// The order of the entries matters, because a later test takes the Shtrikh one by its index 1. The
// checks inside the closures are EXPECTs, so a refused step is recorded and the remaining steps
// still run.
std::vector<DrivenKind> drivenKinds() {
    return {
        {SparkEmulator::kProgId,
         [](AutomationObject& o) {
             EXPECT_EQ(result(o, "SetAccessKey", {Variant("604827")}), 0);
             EXPECT_EQ(result(o, "InitDevice"), 0);
             EXPECT_EQ(result(o, "StartSession", {Variant("Cashier"), Variant(int32_t(0))}), 0);
         },
         [](AutomationObject& o, int32_t kopecks) {
             // A quantity of 1000 thousandths is one unit, so price and total are both the given
             // amount. These locals are passed by reference and must outlive the calls that use
             // them.
             int32_t kind = 1, docnum = 0, qty = 1000, price = kopecks, total = kopecks;
             EXPECT_EQ(result(o, "StartDocument",
                              {Variant::byRef(&kind), Variant(int32_t(1)), Variant::byRef(&docnum),
                               Variant("Кассир")}),
                       0);
             EXPECT_EQ(result(o, "Item",
                              {Variant::byRef(&qty), Variant::byRef(&price),
                               Variant("Оплата за услуги"), Variant(int32_t(0))}),
                       0);
             EXPECT_EQ(
                 result(o, "Tender",
                        {Variant::byRef(&total), Variant(int32_t(8)), Variant(""), Variant("")}),
                 0);
             EXPECT_EQ(result(o, "EndDocument"), 0);
         },
         [](AutomationObject& o, bool z) {
             EXPECT_EQ(result(o, "PrintReport", {Variant(int32_t(z ? 3 : 1))}), 0);
         }},
        {ShtrikhEmulator::kProgId,
         [](AutomationObject& o) {
             int32_t port = 0;
             o.setProperty("ComNumber", Variant::byRef(&port));
             o.setProperty("BaudRate", Variant(int32_t(6)));
             EXPECT_EQ(result(o, "Connect"), 0);
         },
         [](AutomationObject& o, int32_t kopecks) {
             o.setProperty("CheckType", Variant(int32_t(0)));
             EXPECT_EQ(result(o, "OpenCheck"), 0);
             o.setProperty("StringForPrinting", Variant("Оплата за услуги"));
             // Amounts cross this interface as fractions of the main unit: 25050 kopecks are
             // passed as 250.5.
             o.setProperty("Price", Variant(kopecks / 100.0));
             o.setProperty("Quantity", Variant(1.0));
             EXPECT_EQ(result(o, "Sale"), 0);
             // Without this payment CloseCheck would answer Underpaid.
             o.setProperty("Summ1", Variant(kopecks / 100.0));
             EXPECT_EQ(result(o, "CloseCheck"), 0);
         },
         [](AutomationObject& o, bool z) {
             EXPECT_EQ(result(o, z ? "PrintReportWithCleaning" : "PrintReportWithoutCleaning"), 0);
         }},
        {AtolEmulator::kProgId,
         [](AutomationObject& o) { o.setProperty("DeviceEnabled", Variant(true)); },
         [](AutomationObject& o, int32_t kopecks) {
             // Sales need mode 1, and the closure leaves it again at the end so that a following
             // report can enter its own mode.
             o.setProperty("Mode", Variant(int32_t(1)));
             EXPECT_EQ(result(o, "SetMode"), 0);
             o.setProperty("Name", Variant("Оплата за услуги"));
             o.setProperty("Price", Variant(kopecks / 100.0));
             o.setProperty("Quantity", Variant(1.0));
             EXPECT_EQ(result(o, "Registration"), 0);
             // No payment is set beforehand; this kind closes the receipt without one, unlike the
             // Shtrikh.
             EXPECT_EQ(result(o, "CloseCheck"), 0);
             EXPECT_EQ(result(o, "ResetMode"), 0);
         },
         [](AutomationObject& o, bool z) {
             // One password serves both report modes, since these emulators are created with their
             // default passwords.
             o.setProperty("Password", Variant("30"));
             o.setProperty("Mode", Variant(int32_t(z ? 3 : 2)));
             EXPECT_EQ(result(o, "SetMode"), 0);
             // The report type has to agree with the mode chosen above: mode 3 goes with type 1,
             // mode 2 with type 2.
             o.setProperty("ReportType", Variant(int32_t(z ? 1 : 2)));
             EXPECT_EQ(result(o, "Report"), 0);
             EXPECT_EQ(result(o, "ResetMode"), 0);
         }},
    };
}

// A tape that cannot be opened gives an empty list. Blank lines are dropped, so positions in the
// result count printed lines only.
QStringList tapeLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines of the report that begins with the document `title`.
QStringList reportOf(const QStringList& tape, const QString& title) {
    // The title must equal a whole line. Five lines are the title and the four shift totals; when
    // the title is absent the list is empty, and value(1) on it yields an empty string that fails
    // the comparison.
    const qsizetype at = tape.indexOf(title);
    return at < 0 ? QStringList{} : tape.mid(at, 5);
}

} // namespace

TEST(FiscalEmulators, FiscalMemoryOutlivesTheProgramUntilAZReportClosesTheShift) {
    for (const DrivenKind& k : drivenKinds()) {
        SCOPED_TRACE(k.progId);
        // A fresh folder for each kind makes its first run start without memory.
        QTemporaryDir dir;
        automation::ObjectFactory f;
        f.setSettingsReader([](const QString& key) {
            return key == automation::ObjectFactory::emulatorsKey() ? QString("1") : QString();
        });
        registerFiscalEmulators(f, dir.path());
        const QString tape = tapeFileName(dir.path(), k.progId);
        // Each block is one program run: the register object is made at start and goes at exit.
        const auto run = [&](const std::function<void(AutomationObject&)>& work) {
            std::unique_ptr<AutomationObject> o = f.create(k.progId);
            // ASSERT_TRUE returns from this lambda only: a failed creation skips one run, and the
            // test goes on.
            ASSERT_TRUE(o);
            k.open(*o);
            work(*o);
        };
        // The two sales fall in separate runs: 150000 + 25050 = 175050 kopecks, so the X report
        // shows 1750.50 only if the first amount survived the end of its object.
        run([&](AutomationObject& o) { k.sale(o, 150000); });
        run([&](AutomationObject& o) {
            k.sale(o, 25050);
            k.report(o, false);
        });
        QStringList lines = tapeLines(tape);
        EXPECT_TRUE(lines.contains("ДОК 2 ПРОДАЖА")) << lines.join('\n').toStdString();
        EXPECT_EQ(reportOf(lines, "ДОК 3 ОТЧЕТ БЕЗ ГАШЕНИЯ (X) 1"),
                  (QStringList{"ДОК 3 ОТЧЕТ БЕЗ ГАШЕНИЯ (X) 1", "ПРОДАЖИ 1750.50", "ВОЗВРАТЫ 0.00",
                               "ВНЕСЕНИЯ 0.00", "ВЫПЛАТЫ 0.00"}))
            << lines.join('\n').toStdString();

        // The Z report must print the totals before it clears them, and the X report of the next
        // run must then find zeros.
        run([&](AutomationObject& o) { k.report(o, true); });
        run([&](AutomationObject& o) { k.report(o, false); });
        lines = tapeLines(tape);
        EXPECT_EQ(reportOf(lines, "ДОК 4 ОТЧЕТ С ГАШЕНИЕМ (Z) СМЕНА 1").value(1),
                  "ПРОДАЖИ 1750.50");
        EXPECT_TRUE(lines.contains("СМЕНА ЗАКРЫТА"));
        EXPECT_EQ(reportOf(lines, "ДОК 5 ОТЧЕТ БЕЗ ГАШЕНИЯ (X) 2").value(1), "ПРОДАЖИ 0.00")
            << lines.join('\n').toStdString();
        // Only the very first run met a register without memory.
        EXPECT_EQ(lines.filter("ПАМЯТЬ ККМ").size(), 1);
        EXPECT_TRUE(lines.first().startsWith("ПАМЯТЬ ККМ НЕ НАЙДЕНА"))
            << lines.first().toStdString();
        // Nothing but the tape and the state is left in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }
}

TEST(ShtrikhEmulator, AShiftLeftOpenIsStillOpenAtTheNextStart) {
    QTemporaryDir dir;
    const QString tape = tapeFileName(dir.path(), ShtrikhEmulator::kProgId);
    // Index 1 is the Shtrikh entry of the table.
    const DrivenKind shtrikh = drivenKinds()[1];
    {
        ShtrikhEmulator e(tape);
        EXPECT_EQ(e.ecrMode(), ShtrikhEmulator::ShiftClosed);
        shtrikh.open(e);
        shtrikh.sale(e, 1000);
    }
    // The mode and the total are checked before open(), so they can only come from the state read
    // during construction.
    ShtrikhEmulator e(tape);
    EXPECT_EQ(e.ecrMode(), ShtrikhEmulator::ShiftOpen);
    EXPECT_EQ(e.counters().shiftSales, 1000);
    shtrikh.open(e);
    shtrikh.report(e, true);
    // The other emulator still exists at this point, so the closed shift must have been saved by
    // the report itself.
    EXPECT_EQ(ShtrikhEmulator(tape).ecrMode(), ShtrikhEmulator::ShiftClosed);
}

TEST(FiscalEmulator, AMissingOrDamagedStateStartsAFreshRegisterAndTheTapeSaysSo) {
    // Most cases below are this text with one change. QByteArray::replace does nothing when its
    // pattern is not found, so spelling and spacing here must match the patterns, or a case would
    // feed in the intact state.
    const QByteArray good = R"({"format": 1, "lastDocument": 7, "receipts": 5,
        "shiftOpen": true, "shiftSales": 120000, "shiftReturns": 0, "shiftCashIn": 0,
        "shiftCashOut": 0, "xReports": 1, "zReports": 1})";
    const struct {
        const char* name;
        std::optional<QByteArray> state; // none: no state file
        const char* said;                // the tape's first line begins so; null: nothing said
    } cases[] = {
        {"kept", good, nullptr},
        {"missing", std::nullopt, "ПАМЯТЬ ККМ НЕ НАЙДЕНА (AddIn.FprnM45.state.json)"},
        {"cut short", good.left(good.size() / 2),
         "ПАМЯТЬ ККМ ПОВРЕЖДЕНА (AddIn.FprnM45.state.json: "},
        {"not an object", "[1, 2]", "ПАМЯТЬ ККМ ПОВРЕЖДЕНА"},
        {"another format", QByteArray(good).replace("\"format\": 1", "\"format\": 2"),
         "ПАМЯТЬ ККМ ПОВРЕЖДЕНА"},
        {"negative total", QByteArray(good).replace("120000", "-5"), "ПАМЯТЬ ККМ ПОВРЕЖДЕНА"},
        {"fraction", QByteArray(good).replace("\"lastDocument\": 7", "\"lastDocument\": 7.5"),
         "ПАМЯТЬ ККМ ПОВРЕЖДЕНА"},
        {"no shift state", QByteArray(good).replace("\"shiftOpen\": true,", ""),
         "ПАМЯТЬ ККМ ПОВРЕЖДЕНА"},
        {"binary", QByteArray("\x00\xff\x13", 3), "ПАМЯТЬ ККМ ПОВРЕЖДЕНА"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tape = tapeFileName(dir.path(), AtolEmulator::kProgId);
        // The state file lies beside the tape and takes its name from it.
        const QString state = FiscalEmulator::stateFileName(tape);
        EXPECT_EQ(state, QDir(dir.path()).filePath("AddIn.FprnM45.state.json"));
        if (c.state) {
            // The file object closes at the end of this block, which flushes the content before
            // the emulator reads it.
            QFile f(state);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.state);
        }
        AtolEmulator e(tape);
        // An intact state is loaded silently, and its values appear in the counters.
        if (!c.said) {
            EXPECT_TRUE(e.tape().isEmpty());
            EXPECT_EQ(e.counters().lastDocument, 7);
            EXPECT_EQ(e.counters().shiftSales, 120000);
            EXPECT_TRUE(e.counters().shiftOpen);
            continue;
        }
        // A damaged state is dropped as a whole: even the fields that could still be read must be
        // back at their defaults.
        EXPECT_EQ(e.counters(), FiscalEmulator::Counters{});
        ASSERT_FALSE(e.tape().isEmpty());
        EXPECT_TRUE(e.tape().first().startsWith(QString::fromUtf8(c.said)))
            << e.tape().first().toStdString();
        // The message must be in the tape file too, as its first line, and not only in memory.
        EXPECT_EQ(tapeLines(tape).value(0), e.tape().first());
        if (c.state) {
            // The damaged memory is kept for a look beside the fresh one.
            QFile bad(state + ".bad");
            ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
            EXPECT_EQ(bad.readAll(), *c.state);
        }
        // The fresh register's memory is written at once: the next start says nothing.
        AtolEmulator next(tape);
        EXPECT_TRUE(next.tape().isEmpty()) << next.tape().join('|').toStdString();
    }
}
