#include "fiscalemu/AtolEmulator.h"
#include "fiscalemu/FiscalEmulators.h"
#include "fiscalemu/ShtrikhEmulator.h"
#include "fiscalemu/SparkEmulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using automation::AutomationError;
using automation::Variant;
using namespace fiscalemu;

namespace {
int32_t ok(Variant v) {
    return v.toInt();
}
} // namespace

TEST(SparkEmulator, ReceiptAndReportsKeepCountersAndTape) {
    QTemporaryDir dir;
    const QString tape = tapeFileName(dir.path(), SparkEmulator::kProgId);
    SparkEmulator e(tape);
    EXPECT_EQ(ok(e.call("SetAccessKey", {Variant("000000")})), SparkEmulator::WrongAccessKey);
    EXPECT_EQ(ok(e.call("InitDevice")), SparkEmulator::WrongAccessKey);
    EXPECT_EQ(ok(e.call("SetAccessKey", {Variant("604827")})), 0);
    EXPECT_EQ(ok(e.call("SetDeviceOpt", {Variant(int32_t(1)), Variant(int32_t(12))})), 0);
    EXPECT_EQ(ok(e.call("initdevice")), 0);
    EXPECT_EQ(ok(e.call("StartSession", {Variant("Cashier"), Variant(int32_t(0))})), 0);

    int32_t kind = 1, docnum = 0, qty = 1500, price = 1000, total = 1500;
    EXPECT_EQ(ok(e.call("StartDocument", {Variant::byRef(&kind), Variant(int32_t(1)),
                                          Variant::byRef(&docnum), Variant("Петров")})),
              0);
    EXPECT_EQ(docnum, 1);
    EXPECT_EQ(ok(e.call("Item", {Variant::byRef(&qty), Variant::byRef(&price), Variant("Сауна"),
                                 Variant(int32_t(0))})),
              0);
    EXPECT_EQ(ok(e.call("Tender",
                        {Variant::byRef(&total), Variant(int32_t(8)), Variant(""), Variant("")})),
              0);
    EXPECT_EQ(ok(e.call("EndDocument")), 0);
    EXPECT_EQ(e.counters().shiftSales, 1500);
    EXPECT_EQ(ok(e.call("PrintReport", {Variant(int32_t(1))})), 0);
    EXPECT_EQ(ok(e.call("PrintReport", {Variant(int32_t(3))})), 0);
    EXPECT_EQ(e.counters().xReports, 1);
    EXPECT_EQ(e.counters().zReports, 1);
    EXPECT_EQ(e.counters().shiftSales, 0);
    EXPECT_EQ(e.counters().lastDocument, 3);

    QFile f(tape);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Сауна 10.00 x 1.5 = 15.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("ИТОГ 15.00"));
    EXPECT_TRUE(text.contains("(Z) СМЕНА 1"));
}

TEST(SparkEmulator, RefusesArgumentsOfOtherKinds) {
    SparkEmulator e;
    int32_t n = 1;
    EXPECT_THROW(e.call("SetAccessKey", {Variant(int32_t(604827))}), AutomationError);
    EXPECT_THROW(e.call("StartDocument", {Variant(int32_t(1)), Variant(int32_t(1)),
                                          Variant::byRef(&n), Variant("")}),
                 AutomationError);
    EXPECT_THROW(e.call("CancelDocument"), AutomationError);
    EXPECT_THROW(e.property("ResultCode"), AutomationError);
}

TEST(ShtrikhEmulator, ReceiptNeedsPaymentAndReportsCanBeBusy) {
    ShtrikhEmulator e;
    int32_t port = 0;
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
    e.call("CloseCheck");
    EXPECT_EQ(e.property("ResultCode").toInt(), ShtrikhEmulator::Underpaid);
    e.setProperty("Summ1", Variant(25.0));
    e.call("CloseCheck");
    EXPECT_EQ(e.property("ResultCode").toInt(), 0);
    EXPECT_EQ(e.counters().shiftSales, 2500);

    e.setBusyAfterReport(2);
    e.call("PrintReportWithoutCleaning");
    EXPECT_EQ(ok(e.call("CutCheck")), ShtrikhEmulator::Busy);
    EXPECT_EQ(ok(e.call("CutCheck")), ShtrikhEmulator::Busy);
    EXPECT_EQ(ok(e.call("CutCheck")), 0);
    EXPECT_THROW(e.setProperty("ComNumber", Variant(int32_t(0))), AutomationError);
}

TEST(AtolEmulator, ReportModesCheckTheirPasswords) {
    AtolEmulator e({}, "11", "22");
    e.setProperty("DeviceEnabled", Variant(true));
    EXPECT_EQ(e.property("ResultCode").toInt(), 0);
    e.setProperty("Password", Variant("22"));
    e.setProperty("Mode", Variant(int32_t(2)));
    EXPECT_EQ(ok(e.call("SetMode")), AtolEmulator::BadPassword);
    e.setProperty("Password", Variant("11"));
    EXPECT_EQ(ok(e.call("SetMode")), 0);
    e.setProperty("ReportType", Variant(int32_t(1)));
    EXPECT_EQ(ok(e.call("Report")), AtolEmulator::BadMode);
    e.setProperty("ReportType", Variant(int32_t(2)));
    EXPECT_EQ(ok(e.call("Report")), 0);
    EXPECT_EQ(ok(e.call("ResetMode")), 0);
    EXPECT_EQ(e.counters().xReports, 1);
}

TEST(FiscalEmulator, InjectionsHitTheChosenCall) {
    AtolEmulator e;
    e.injectResult(1, 42);
    e.injectException(3);
    e.setProperty("DeviceEnabled", Variant(true));      // call 0
    EXPECT_EQ(e.property("ResultCode").toInt(), 42);    // call 1: injected
    EXPECT_EQ(ok(e.call("GetStatus")), 0);              // call 2
    EXPECT_THROW(e.call("GetStatus"), AutomationError); // call 3
    e.injectBusy(5, 1);
    EXPECT_EQ(ok(e.call("GetStatus")), 0);  // call 4
    EXPECT_EQ(ok(e.call("GetStatus")), 80); // call 5
    EXPECT_EQ(ok(e.call("GetStatus")), 0);
    EXPECT_EQ(e.callStrings().first(), "DeviceEnabled=bool:true");
    EXPECT_EQ(e.callStrings().at(1), "ResultCode?");
    EXPECT_EQ(e.callStrings().at(2), "GetStatus()");
}

TEST(FiscalEmulators, FactoryServesTheThreeProgIds) {
    automation::ObjectFactory f;
    f.setSettingsReader([](const QString& k) {
        return k == automation::ObjectFactory::emulatorsKey() ? QString("1") : QString();
    });
    registerFiscalEmulators(f, {});
    for (const char* id : {"KKS.Spark617TF", "AddIn.Drvfr", "AddIn.FprnM45"})
        EXPECT_NE(f.create(id), nullptr) << id;
}
