// The display of controller events in the main window, end to end: the controller library on an
// in-process emulated line (a controller at address 1 with 1024 events), the program's database
// and the main window offscreen.
#include "EmulatedLine.h"
#include "FbTestDb.h"
#include "LogLines.h"
#include "devices/ControllerImports.h"
#include "devices/UTQWorkstation.h"
#include "fb/FbQuery.h"
#include "shell/MessagePump.h"
#include "shell/UConsts.h"
#include "shell/UMain.h"
#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// writeIdx is wrapped with this number, so it has to match the ring of the emulated controller;
// otherwise the batches built here would point at the wrong records.
constexpr int kRing = 1024; // events of the emulated controller

class ControllerEvents : public ::testing::Test {
protected:
    // One database serves the whole suite, so rows that a test commits stay for the tests after
    // it. The row counts in the burst test start from 0 because no other test here inserts into
    // SPR_EQUIP.
    static void SetUpTestSuite() {
        db = new FbTestDb(QStringLiteral("events.fdb"));
        db->loadStructure();
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    // The connection is set before the window is built. log.mark() stands last, so the lines a
    // test compares begin after the set-up.
    void SetUp() override {
        ASSERT_TRUE(line.ok());
        SetMainBasa(&db->conn());
        w = std::make_unique<TFrmMain>();
        w->ShowMessage = [this](const QString& t) { messages << t; };
        w->setClock(&clock);
        KovanCtrls = {{line.controllers[0], 1, 10001, 0}};
        log.mark();
    }
    // The window goes first, while the list and the connection it works with are still in place.
    // The rest are process-wide variables, among them the import table that some tests override,
    // and they must not reach the next test.
    void TearDown() override {
        w.reset();
        KovanCtrls.clear();
        WorkstationCtrls.clear();
        CvtHandle = nullptr;
        CtrlImports() = ControllerImports{};
        ConvertExist = false;
        ConverControlIds.clear();
        SetMainBasa(nullptr);
    }

    // The controller logs the records; the notification data that announces them.
    TX_CtrNewEvents logged(std::initializer_list<emu::Record> records) {
        // Taken before the loop, since the batch is the half-open range from here to writeIdx,
        // modulo 1024. Three records logged at 1022 land at 1022, 1023 and 0, and the result is
        // {3, 1, 1022}. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        const int from = writeIdx;
        for (const emu::Record& r : records) {
            EXPECT_TRUE(line.line->logEvent(1, r));
            writeIdx = (writeIdx + 1) % kRing;
        }
        return {static_cast<std::int32_t>(records.size()), writeIdx, from, {}};
    }
    // The write pointer moved on by n records that nobody reads.
    void skip(int n) {
        // ASSERT leaves only this helper, not the test that called it. The local index moves by
        // the same n to stay level with the controller's pointer.
        ASSERT_TRUE(line.line->movePointers(1, n));
        writeIdx = (writeIdx + n) % kRing;
    }
    // Calls the handler directly, so its work is done when this returns and no event loop is
    // needed.
    void show(const TX_CtrNewEvents& e) { w->OnControllerEvents(nullptr, KovanCtrls[0], &e); }
    QString stamped(const QString& text) const {
        // The fixed clock makes the time prefix predictable, so the status text can be compared
        // whole.
        return DateTimeToStrShort(clock.now()) + QStringLiteral(" : ") + text;
    }
    QString status() const { return w->SBInfoPanel1->text(); }
    // What another workstation sees committed in SPR_EQUIP.
    qint64 rowsSeenElsewhere() const {
        // A second attachment with its own transaction does not see what db->conn() has pending.
        // The count therefore grows only when the shared transaction is committed.
        auto other = db->attachAgain();
        FbTransaction tr(*other);
        FbQuery q(*other, tr, QStringLiteral("select count(*) from SPR_EQUIP"));
        return q.scalar().toInt64();
    }
    // Left pending on purpose: the row is the marker by which a test sees whether the handler
    // committed.
    void addRowUncommitted(int id) {
        FbQuery q(db->conn(), QStringLiteral("insert into SPR_EQUIP (ID_EQUIP) values (:ID)"));
        q.setParam(QStringLiteral("ID"), id);
        q.exec();
    }

    static inline FbTestDb* db = nullptr;
    // The 3 among the settings belongs together with faults().silent = 3 in the failed read test:
    // each try has to go unanswered for the read to fail.
    telvex_testing::OpenLine line{{1}, TX_CvtWaitSettings{200, 3, nullptr, 0, 100}};
    int writeIdx = 0;
    LogLines log;
    FixedClock clock{QDateTime(QDate(2026, 12, 17), QTime(12, 30, 15))};
    // TearDown resets this by hand. Members are destroyed in reverse order, so messages, which the
    // ShowMessage callback fills, would otherwise go before the window.
    std::unique_ptr<TFrmMain> w;
    QStringList messages;
};

// The code and the next two bytes vary between tests; the other five are fixed and do not appear
// in the expected lines. With code 36, b1 chooses the text: 1 gives «Питание включено», 0 gives
// «Питание выключено».
emu::Record event(std::uint8_t code, std::uint8_t b1 = 0, std::uint8_t b2 = 0) {
    return {code, b1, b2, 0x15, 0x30, 0x12, 0x17, 0x12};
}
// The expected text «Неизвестный ключ 123, 12345» depends on these bytes, so the two have to be
// changed together.
const emu::Record kUnknownKey{0x55, 0x00, 0x39, 0x30, 0x7B, 0x00, 0x00, 0x00};

} // namespace

TEST_F(ControllerEvents, ABurstOfMoreThanFiveIsLeftAloneAndFiveOrNoneCommit) {
    addRowUncommitted(901);
    const int requests = line.line->requestCount();
    // Six is the first count over the limit: the handler neither reads nor commits, and row 901
    // stays pending.
    show(logged({event(0), event(0), event(0), event(0), event(0), event(0)}));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(line.line->requestCount(), requests) << "nothing read";
    EXPECT_EQ(rowsSeenElsewhere(), 0) << "nothing committed";

    // A count of zero with equal indexes commits without reading, so the other attachment now sees
    // row 901.
    show({0, writeIdx, writeIdx, {}});
    EXPECT_EQ(rowsSeenElsewhere(), 1) << "committed";
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(line.line->requestCount(), requests) << "nothing read";

    addRowUncommitted(902);
    // Five is the largest count still handled. The batch starts at index 6, so the six records
    // passed over above do not appear, and codes 0 and 1 give the same line five times.
    show(logged({event(0), event(1), event(0), event(1), event(0)}));
    EXPECT_EQ(rowsSeenElsewhere(), 2);
    EXPECT_EQ(log.lines(), QStringList(5, QStringLiteral("Адрес 1 [Открыто кнопкой]")));
    EXPECT_EQ(status(), stamped(QStringLiteral("Адрес 1 [Открыто кнопкой]")));
}

TEST_F(ControllerEvents, EachEventHasItsLine) {
    // A non-zero start value makes the clearing visible; of the codes sent here it is the pass,
    // code 16, that sets it to 0.
    KovanCtrls[0].LastTimeOpenCommand = 77;
    show(logged({event(0), event(16), event(36, 1), event(36, 0), kUnknownKey}));
    EXPECT_EQ(log.take(), (QStringList{"Адрес 1 [Открыто кнопкой]", "Адрес 1 [Проход состоялся]",
                                       "Адрес 1 [Питание включено]", "Адрес 1 [Питание выключено]",
                                       "Адрес 1 Неизвестный ключ 123, 12345"}));
    EXPECT_EQ(KovanCtrls[0].LastTimeOpenCommand, 0) << "a pass clears it";
    EXPECT_EQ(status(), stamped(QStringLiteral("Адрес 1 Неизвестный ключ 123, 12345")));

    KovanCtrls[0].LastTimeOpenCommand = 5;
    // Code 37 has no text and shows as <>, while code 2 has one and is still reported as not
    // handled. Neither touches LastTimeOpenCommand.
    show(logged({event(37), event(2)}));
    EXPECT_EQ(log.take(), (QStringList{"Адрес 1 не обработано событие [<>]",
                                       "Адрес 1 не обработано событие [Ключ не найден в банке "
                                       "ключей]"}));
    EXPECT_EQ(KovanCtrls[0].LastTimeOpenCommand, 5);
}

TEST_F(ControllerEvents, ABatchOverTheRingsEndIsReadInTwo) {
    // Puts the write index at 1022, two short of the end, so three records occupy 1022, 1023 and
    // 0.
    skip(kRing - 2);
    const TX_CtrNewEvents batch = logged({event(0), event(36, 1), event(37)});
    ASSERT_EQ(batch.previousWriteIndex, 1022);
    ASSERT_EQ(batch.writeIndex, 1);
    const QStringList lines{"Адрес 1 [Открыто кнопкой]", "Адрес 1 [Питание включено]",
                            "Адрес 1 не обработано событие [<>]"};
    show(batch);
    EXPECT_EQ(log.take(), lines);

    // When the second read fails, the first one's lines come, then the error.
    int reads = 0;
    // Replaces one entry of the import table. The first call goes on to the library and the second
    // reports no answer, so the lines from 1022 and 1023 appear but the one from index 0 does not.
    CtrlImports().TX_Ctr_ReadEvents = [&reads](TX_HANDLE h, std::int32_t start, TX_CtrEvent* e,
                                               std::int32_t count, TX_ProgressProc p, void* u) {
        return ++reads == 2 ? TX_E_NO_ANSWER : ::TX_Ctr_ReadEvents(h, start, e, count, p, u);
    };
    show(batch);
    EXPECT_EQ(reads, 2);
    const QString error = QStringLiteral("Ошибка чтения событий контроллера -2147220733");
    EXPECT_EQ(log.take(), (QStringList{lines[0], lines[1], QStringLiteral("[E] ") + error}));
    EXPECT_EQ(status(), stamped(error));

    // A batch ending exactly at the ring's end is one read.
    reads = 0;
    // Counts the calls and passes them all on, which separates one read from a second, empty one.
    CtrlImports().TX_Ctr_ReadEvents = [&reads](TX_HANDLE h, std::int32_t start, TX_CtrEvent* e,
                                               std::int32_t count, TX_ProgressProc p, void* u) {
        ++reads;
        return ::TX_Ctr_ReadEvents(h, start, e, count, p, u);
    };
    // 1022 + 2 is 1024, which wraps to a write index of 0. That must not be taken for a batch that
    // continues at the start of the ring.
    show({2, 0, 1022, {}});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(log.take(), lines.mid(0, 2));
}

TEST_F(ControllerEvents, AFailedReadGivesOneErrorLineAndNoEvents) {
    const TX_CtrNewEvents batch = logged({event(0), event(16)});
    // The fault sits on the emulated line and not in the import table, so the error code comes out
    // of the library's own retries.
    line.line->faults().silent = 3; // three tries without an answer
    show(batch);
    const QString error = QStringLiteral("Ошибка чтения событий контроллера -2147220733");
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[E] ") + error});
    EXPECT_EQ(status(), stamped(error));
}

TEST_F(ControllerEvents, ACommitThatFailsIsShownAndTheEventsAreStillRead) {
    // Without a connection the commit fails. The error line comes before the event line, which
    // fixes the order: commit first, then read.
    SetMainBasa(nullptr);
    show(logged({event(36, 1)}));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[E] FbError ошибка с сообщением : ")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Адрес 1 [Питание включено]"));
}

TEST_F(ControllerEvents, ARecordThatFailsIsPanicAndTheNextGoesOn) {
    // Throws while the first record is being decoded. The good record after it must still give its
    // line, so the error has to be caught per record and not around the whole batch.
    CtrlImports().TX_Ctr_DecodeUnkKeyEvent = [](TX_HANDLE, const std::uint8_t*,
                                                TX_KeyNum*) -> std::int32_t {
        throw std::runtime_error("ключ не читается");
    };
    show(logged({kUnknownKey, event(16)}));
    const QString panic =
        QStringLiteral("std::runtime_error ошибка с сообщением : ключ не читается Паника");
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("[E] ") + panic,
                                        QStringLiteral("Адрес 1 [Проход состоялся]")}));
}

// --- Installation at the first showing, and the notifications' way in ------------------------

TEST_F(ControllerEvents, TheWindowTakesTheEventsOnlyWhenTheWorkstationServesControllers) {
    // The controller list is empty here, so showing installs the status hook but not the event
    // hook.
    w->show();
    EXPECT_FALSE(CtrlEventHandler);
    ASSERT_TRUE(CtrlStatusPanel);
    ShowCtrlStatus(QStringLiteral("Подключены контроллеры - 0"));
    EXPECT_EQ(status(), QStringLiteral("Подключены контроллеры - 0"));

    WorkstationCtrls = {{10001, 1, 1, QStringLiteral("Контроллер зала «Лотос»")}};
    // A second window is needed because the hooks are installed at a window's first showing, and w
    // has had its own. When it goes both hooks become empty, though w still exists.
    auto second = std::make_unique<TFrmMain>();
    second->show();
    EXPECT_TRUE(CtrlEventHandler);
    second.reset();
    EXPECT_FALSE(CtrlEventHandler) << "a window that goes takes its hooks along";
    EXPECT_FALSE(CtrlStatusPanel);
}

TEST_F(ControllerEvents, TheStartUpShowsItsStatusAndBoxesInTheWindow) {
    ConvertExist = true;
    ConverControlIds = {1};
    // 0x00031C03 is 203779 in decimal, the number expected in the third log line.
    CtrlImports().TX_GetVersion = [] { return 0x00031C03u; }; // 3.28
    w->ConnectControllers = ConnectWorkstationControllers;
    w->show();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Ошибка инициализации")});
    EXPECT_EQ(log.lines().mid(0, 3),
              (QStringList{"Подключение библиотек ...", "Загрузка библиотеки",
                           "[I] Версия библиотеки 203779"}));
    // The test does not fill WorkstationCtrls itself, so the handler shows that the start-up had
    // filled it by the time the window looked.
    EXPECT_TRUE(CtrlEventHandler) << "the workstation's list is not empty";
}

TEST_F(ControllerEvents, NotificationsReachTheDisplayUnderAModalDialog) {
    MessagePump pump;
    WorkstationCtrls = {{10001, 1, 1, QStringLiteral("Контроллер зала «Лотос»")}};
    w->show();
    // The program's way of opening: a second handle on the line's controller, notifying.
    CvtHandle = line.cvt;
    // The null handle replaces the entry made in SetUp, so the controller has to be opened by
    // OpenControllers.
    KovanCtrls = {{nullptr, 1, 10001, 0}};
    ASSERT_TRUE(OpenControllers());

    QDialog dialog(w.get());
    // Fires inside the event loop of dialog.exec(), which blocks this function; the timers must
    // therefore be started before it.
    QTimer::singleShot(50, [this] { line.line->logEvent(1, event(36, 1)); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (status().endsWith(QStringLiteral("Адрес 1 [Питание включено]")))
            dialog.accept();
    });
    poll.start(10);
    // Turns a lost notification into a failed comparison instead of a test that hangs.
    QTimer::singleShot(5000, &dialog, &QDialog::reject); // nothing came
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3);
    // One event logged at index 0 gives a count of 1 and a write index of 1. The text in front of
    // it is not compared.
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral(" : Событие nNewCount=1 nWriteIdx=1 nReadIdx=0  0, 0 Адрес 1")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Адрес 1 [Питание включено]"));
}

// Not a check: the status bar as a user sees it after a controller event (BRINDOVA_SHOT_DIR).
TEST_F(ControllerEvents, Picture) {
    const QString dir = qEnvironmentVariable("BRINDOVA_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "BRINDOVA_SHOT_DIR not set";
    w->resize(1024, 300);
    w->show();
    show(logged({kUnknownKey}));
    w->grab().save(QDir(dir).filePath(QStringLiteral("main_status_event.png")));
}
