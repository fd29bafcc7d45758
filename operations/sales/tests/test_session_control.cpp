// Session control without the window: start, stop, automatic stop, extension and service of a
// visit, and the warning break and automatic stops of the open-visits pass. The hall power is a
// fake that records its calls, the clock is fixed, the questions, messages and cards are
// scripted.
#include "FakePower.h"
#include "LogLines.h"
#include "SalesTestDb.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/SessionControl.h"

#include <gtest/gtest.h>

namespace {

class SessionControlTest : public SalesDbTest {
protected:
    SessionControlTest() { session.User_Law = AllRights(true); }

    // The journal on a day at a time, with session control over the fake power.
    void open(const QDate& day, QTime at) {
        clock.set(QDateTime(day, at));
        journal = journalOn(day, settings);
        SessionControl::Ui ui;
        ui.message = [this](const QString& t) { shown << QStringLiteral("message: ") + t; };
        ui.error = [this](const QString& t) { shown << QStringLiteral("error: ") + t; };
        ui.ask = [this](const QString& t) {
            shown << QStringLiteral("ask: ") + t;
            if (whileAsked)
                whileAsked();
            return answer;
        };
        ui.periodCard = [this](const PeriodCardRequest& r) {
            FbDataset& t = journal->QDocExpTimes();
            shown << QStringLiteral("card %1 start %2: kind %3 %4-%5 shift %6")
                         .arg(r.idZal)
                         .arg(r.begEnabled ? "on" : "off")
                         .arg(t.field("VID").toInt())
                         .arg(t.field("TIME_BEG").toDateTime().toString("HH:mm"),
                              t.field("TIME_END").toDateTime().toString("HH:mm"),
                              t.field("ID_SMENA").isNull() ? QStringLiteral("empty")
                                                           : t.field("ID_SMENA").toString());
            if (!cardOk)
                return false;
            if (beforeSave)
                beforeSave();
            lastSave = r.save();
            return lastSave == PeriodSaveResult::Saved;
        };
        ui.refresh = [this] {
            shown << QStringLiteral("refresh");
            journal->Refresh();
        };
        ui.rsh = [this] { shown << QStringLiteral("rsh"); };
        ui.sleep = [this](int ms) { power.calls << QStringLiteral("sleep %1").arg(ms); };
        ui.pause = [this](int) {
            if (whilePaused)
                whilePaused();
        };
        ui.status = [this](const QString& t) { statuses << t; };
        deskUi = ui;
        control = std::make_unique<SessionControl>(*journal, session, power, ui);
    }

    // A controller at the bus address; its ID_EQUIP.
    int addEquip(int address) {
        const int id = freshId();
        exec("insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS) values (:E, 'Контроллер', :A)",
             {{"E", id}, {"A", address}});
        return id;
    }
    // A hall with a controller at the address (none for 0), under the upper hall.
    int hallAt(int address, int upper = 0) {
        const int hall = addHall(QStringLiteral("Зал %1").arg(address), upper);
        if (address > 0)
            exec("update SPR_ZAL set ID_EQUIP = :E where ID_ZAL = :Z",
                 {{"E", addEquip(address)}, {"Z", hall}});
        return hall;
    }
    // A sale in the hall with one main period; current in the journal once opened.
    int saleIn(int hall, const QDateTime& b, const QDateTime& e) {
        const int id = addSale(hall, b, e);
        addPeriod(id, 1, b, e);
        return id;
    }
    void startVisit(int id, const QDateTime& at) {
        exec("update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :D", {{"T", at}, {"D", id}});
    }
    void current(int id) {
        journal->Refresh();
        ASSERT_TRUE(journal->LocateSale(id));
    }
    FbValue column(int id, const char* name) {
        return scalar(QStringLiteral("select %1 from DOC_EXP where ID_DOC = :D")
                          .arg(QString::fromLatin1(name)),
                      {{"D", id}});
    }
    int logRows(int vid, int idDoc) {
        return scalar("select count(*) from LOG_USER_MONITOR where VID = :V and ID_OBJ_ZAG = :D",
                      {{"V", vid}, {"D", idDoc}})
            .toInt();
    }
    // A pass of the open-visits panel at the moment, with its warning and stops.
    void passAt(const QDateTime& t) {
        clock.set(t);
        control->WarnAndStop(journal->RefreshZals());
    }

    SalesSettings settings;
    TUserSession session;
    FakePower power;
    std::unique_ptr<SalesJournal> journal;
    std::unique_ptr<SessionControl> control;
    SessionControl::Ui deskUi; // the callbacks of control, for a second workstation's
    QStringList shown;
    QStringList statuses; // the status lines
    bool answer = true;
    bool cardOk = true;
    std::function<void()> whileAsked;
    std::function<void()> whilePaused;
    std::function<void()> beforeSave; // while the period card is open, before its OK saves
    std::optional<PeriodSaveResult> lastSave;
};

QString msg(const char* text) {
    return QStringLiteral("message: ") + QString::fromUtf8(text);
}
QString err(const char* text) {
    return QStringLiteral("error: ") + QString::fromUtf8(text);
}
// The period card as the fake records it: the hall, its start disabled, the new period.
QString card(int hall, int vid, const char* from, const char* to) {
    return QStringLiteral("card %1 start off: kind %2 %3-%4 shift empty")
        .arg(hall)
        .arg(vid)
        .arg(QString::fromLatin1(from), QString::fromLatin1(to));
}
const QString kAskStart = QStringLiteral("ask: Открыть визит?");
const QString kAskStop = QStringLiteral("ask: Закрыть визит?");

} // namespace

// --- Start ----------------------------------------------------------------------------------

TEST_F(SessionControlTest, StartIsAllowedFromBeforeTheStartUntilTheGraceAfterTheEnd) {
    settings.manageTimeBefore = 10;
    settings.manageTimeAfter = 15;
    const QDate d = freshDay();
    struct Case {
        QTime at;
        bool starts;
    } cases[] = {
        {QTime(9, 49, 59), false},
        {QTime(9, 50, 0), true},
        {QTime(11, 14, 59), true},
        {QTime(11, 15, 0), false},
    };
    for (const Case& c : cases) {
        const int hall = hallAt(0);
        const int id = saleIn(hall, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
        open(d, c.at);
        current(id);
        shown.clear();
        control->AStart();
        if (c.starts) {
            EXPECT_EQ(shown, (QStringList{kAskStart, "refresh"})) << c.at.toString().toStdString();
            EXPECT_EQ(column(id, "DATETIME_BEG_FACT").toDateTime(), QDateTime(d, c.at));
        } else {
            EXPECT_EQ(shown, QStringList{msg(SessionTexts::kStartOnlyNow)})
                << c.at.toString().toStdString();
            EXPECT_TRUE(column(id, "DATETIME_BEG_FACT").isNull());
        }
        EXPECT_EQ(power.take().isEmpty(), !c.starts);
    }
}

TEST_F(SessionControlTest, StartSwitchesSubHallsThenTheHallAndStoresTheMomentTakenFirst) {
    const QDate d = freshDay();
    const int hall = hallAt(3);
    hallAt(4, hall);
    hallAt(0, hall); // a sub-hall without a controller is not switched
    hallAt(5, hall);
    const int id = saleIn(hall, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
    open(d, QTime(10, 5));
    current(id);
    // The cashier takes five minutes over the question.
    whileAsked = [this] { clock.advanceSeconds(300); };
    control->AStart();
    EXPECT_EQ(power.calls, (QStringList{"on 4", "on 5", "on 3"}));
    EXPECT_EQ(shown, (QStringList{kAskStart, "refresh"}));
    EXPECT_EQ(column(id, "DATETIME_BEG_FACT").toDateTime(), QDateTime(d, QTime(10, 5)));
    EXPECT_EQ(logRows(kLogSessionStart, id), 1);
    EXPECT_EQ(journal->CurrentIdDoc(), id);
}

TEST_F(SessionControlTest, StartRefusalsChangeNothing) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        const char* what;
        std::function<void(int hall, int id)> prepare;
        bool right36;
        QStringList shown;
    } cases[] = {
        {"already started",
         [&](int, int id) { startVisit(id, b); },
         true,
         {msg(SessionTexts::kStartOnlyPlanned)}},
        {"marked deleted",
         [&](int, int id) {
             exec("update DOC_EXP set IS_DEL = 1 where ID_DOC = :D", {{"D", id}});
         },
         true,
         {msg("Продажа удалена - изменение запрещено")}},
        {"debt 0.01 without right 36",
         [&](int, int id) {
             exec("update DOC_EXP set SYMA = 100.01, SYMA_PLAT = 100 where ID_DOC = :D",
                  {{"D", id}});
         },
         false,
         {err(SessionTexts::kNoUnpaidStart)}},
        // The panel, rebuilt a minute ago, does not show it yet: the database does.
        {"another visit open in the hall",
         [&](int hall, int) { startVisit(saleIn(hall, b.addDays(-1), e.addDays(-1)), b); },
         true,
         {err(SessionTexts::kHallBusy)}},
        {"answered No", [&](int, int) { answer = false; }, true, {kAskStart}},
    };
    for (const Case& c : cases) {
        answer = true;
        const int hall = hallAt(7);
        const int id = saleIn(hall, b, e);
        open(d, QTime(10, 0));
        journal->RefreshZals();
        c.prepare(hall, id);
        session.User_Law[Law::SalesUnpaidStart] = c.right36;
        current(id);
        shown.clear();
        control->AStart();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(power.take(), QStringList{}) << c.what;
        EXPECT_EQ(logRows(kLogSessionStart, id), 0) << c.what;
    }
    session.User_Law[Law::SalesUnpaidStart] = true;
}

TEST_F(SessionControlTest, WithoutRight36OnlyASaleWithoutDebtStarts) {
    session.User_Law[Law::SalesUnpaidStart] = false;
    const QDate d = freshDay();
    struct Case {
        const char* syma;
        const char* plat;
        bool starts;
    } cases[] = {{"100.01", "100", false}, {"100", "100", true}, {"100", "150", true}};
    for (const Case& c : cases) {
        const int id = saleIn(hallAt(0), QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
        exec("update DOC_EXP set SYMA = :S, SYMA_PLAT = :P where ID_DOC = :D",
             {{"S", Decimal::fromString(QString::fromLatin1(c.syma))},
              {"P", Decimal::fromString(QString::fromLatin1(c.plat))},
              {"D", id}});
        open(d, QTime(10, 0));
        current(id);
        control->AStart();
        EXPECT_EQ(column(id, "DATETIME_BEG_FACT").isNull(), !c.starts) << c.syma << "/" << c.plat;
    }
}

TEST_F(SessionControlTest, StartWithoutACurrentSaleShowsTheTimeMessage) {
    open(freshDay(), QTime(10, 0));
    ASSERT_EQ(journal->CurrentIdDoc(), 0);
    control->AStart();
    EXPECT_EQ(shown, QStringList{msg(SessionTexts::kStartOnlyNow)});
    EXPECT_TRUE(power.calls.isEmpty());
}

TEST_F(SessionControlTest, AFailedPowerOnSwitchesBackWhatTheStartSwitchedOn) {
    const QDate d = freshDay();
    struct Case {
        const char* what;
        int failing;
        QStringList calls;
        const char* message;
    } cases[] = {
        // The first sub-hall keeps its power for its own visit; the hall is never switched.
        {"a sub-hall fails", 6, {"on 4", "on 5", "on 6", "off 5"}, SessionTexts::kSubHallsOnFailed},
        {"the hall fails",
         3,
         {"on 4", "on 5", "on 6", "on 3", "off 5", "off 6"},
         SessionTexts::kHallOnFailed},
    };
    for (const Case& c : cases) {
        const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
        const int hall = hallAt(3);
        const int busySub = hallAt(4, hall);
        hallAt(5, hall);
        hallAt(6, hall);
        startVisit(saleIn(busySub, b, e), b);
        const int id = saleIn(hall, b, e);
        power.failing = {c.failing};
        open(d, QTime(10, 0));
        current(id);
        LogLines log;
        control->AStart();
        EXPECT_EQ(power.take(), c.calls) << c.what;
        EXPECT_EQ(shown, (QStringList{kAskStart, msg(c.message)})) << c.what;
        EXPECT_TRUE(column(id, "DATETIME_BEG_FACT").isNull()) << c.what;
        EXPECT_EQ(logRows(kLogSessionStart, id), 0) << c.what;
        EXPECT_TRUE(log.lines().join('\n').contains(
            QStringLiteral("зал %1 (адрес 4) остается включенным").arg(busySub)))
            << c.what;
        shown.clear();
        // Stop the sub-hall's visit, so that the next case's halls are alone.
        exec("update DOC_EXP set DATETIME_END_FACT = :T where ID_ZAL = :Z",
             {{"T", e}, {"Z", busySub}});
    }
    power.failing.clear();
}

TEST_F(SessionControlTest, AStartWhoseVisitWasNotStoredSwitchesBackUnlessTheSaleOpenedElsewhere) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        const char* what;
        // what happens while the question is open (on another workstation)
        std::function<void(FbConnection& other, int id)> meanwhile;
        std::function<void(FbConnection& other)> whilePaused;
        QStringList calls;
    } cases[] = {
        {"the span moved away",
         [&](FbConnection& other, int id) {
             FbQuery q(other, "update DOC_EXP set DATETIME_BEG = :B, DATETIME_END = :E "
                              "where ID_DOC = :D");
             q.setParam("B", b.addDays(1));
             q.setParam("E", e.addDays(1));
             q.setParam("D", id);
             q.exec();
             other.defaultTransaction().commitRetaining();
         },
         {},
         {"on 4", "on 3", "off 4", "off 3"}},
        {"started there, committed",
         [&](FbConnection& other, int id) {
             OperContext ctx{other, {}, nullptr};
             ASSERT_TRUE(SetVisitBegFact(ctx, id, b.addSecs(30)));
         },
         {},
         {"on 4", "on 3"}},
        // The other's start is not committed yet when ours fails: ours waits for it.
        {"started there, committed while ours waits",
         [&](FbConnection& other, int id) {
             FbQuery q(other, "update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :D");
             q.setParam("T", b.addSecs(30));
             q.setParam("D", id);
             q.exec();
         },
         [](FbConnection& other) { other.defaultTransaction().commitRetaining(); },
         {"on 4", "on 3"}},
        {"being written there, then taken back",
         [&](FbConnection& other, int id) {
             FbQuery q(other, "update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :D");
             q.setParam("T", b.addSecs(30));
             q.setParam("D", id);
             q.exec();
         },
         [](FbConnection& other) { other.defaultTransaction().rollback(); },
         {"on 4", "on 3", "off 4", "off 3"}},
    };
    for (const Case& c : cases) {
        const int hall = hallAt(3);
        hallAt(4, hall);
        const int id = saleIn(hall, b, e);
        conn().defaultTransaction().commitRetaining();
        auto other = sharedOperDb().attachAgain();
        open(d, QTime(10, 0));
        current(id);
        shown.clear();
        whileAsked = [&] { c.meanwhile(*other, id); };
        whilePaused = [&] {
            if (c.whilePaused)
                c.whilePaused(*other);
        };
        control->AStart();
        EXPECT_EQ(power.take(), c.calls) << c.what;
        EXPECT_EQ(shown, (QStringList{kAskStart, msg(SessionTexts::kStartFailed), "refresh"}))
            << c.what;
        // The log row stays written.
        EXPECT_EQ(logRows(kLogSessionStart, id), 1) << c.what;
        other->close();
    }
}

TEST_F(SessionControlTest, AHallWithoutAControllerStartsAndStopsWithoutHardware) {
    const QDate d = freshDay();
    const int id = saleIn(hallAt(0), QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
    open(d, QTime(10, 0));
    current(id);
    control->AStart();
    clock.set(QDateTime(d, QTime(10, 40)));
    control->AStop();
    EXPECT_EQ(power.calls, (QStringList{"on 0", "off 0"}));
    EXPECT_EQ(shown, (QStringList{kAskStart, "refresh", kAskStop, "refresh"}));
    EXPECT_EQ(column(id, "DATETIME_END_FACT").toDateTime(), QDateTime(d, QTime(10, 40)));
}

// --- Stop -----------------------------------------------------------------------------------

TEST_F(SessionControlTest, StopSwitchesSubHallsThenTheHallLeavingASubHallWithItsOwnVisit) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int hall = hallAt(3);
    hallAt(4, hall);
    const int busySub = hallAt(5, hall);
    startVisit(saleIn(busySub, b, e), b);
    const int id = saleIn(hall, b, e);
    startVisit(id, b);
    open(d, QTime(10, 30));
    current(id);
    whileAsked = [this] { clock.advanceSeconds(120); };
    control->AStop();
    EXPECT_EQ(power.calls, (QStringList{"off 4", "off 3"}));
    EXPECT_EQ(shown, (QStringList{kAskStop, "refresh"}));
    // The moment taken before the question.
    EXPECT_EQ(column(id, "DATETIME_END_FACT").toDateTime(), QDateTime(d, QTime(10, 30)));
    EXPECT_EQ(logRows(kLogSessionStop, id), 1);
}

TEST_F(SessionControlTest, StopRefusalsAndPowerFailuresLeaveTheVisitOpen) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        const char* what;
        bool started, stopped, yes;
        int failing;
        QStringList calls, shown;
    } cases[] = {
        {"planned", false, false, true, 0, {}, {msg(SessionTexts::kStopOnlyOpen)}},
        {"stopped", true, true, true, 0, {}, {msg(SessionTexts::kStopOnlyOpen)}},
        {"answered No", true, false, false, 0, {}, {kAskStop}},
        {"a sub-hall fails",
         true,
         false,
         true,
         4,
         {"off 4"},
         {kAskStop, msg(SessionTexts::kSubHallsOffFailed)}},
        {"the hall fails",
         true,
         false,
         true,
         3,
         {"off 4", "off 3"},
         {kAskStop, msg(SessionTexts::kHallOffFailed)}},
    };
    for (const Case& c : cases) {
        const int hall = hallAt(3);
        hallAt(4, hall);
        const int id = saleIn(hall, b, e);
        if (c.started)
            startVisit(id, b);
        if (c.stopped)
            exec("update DOC_EXP set DATETIME_END_FACT = :T where ID_DOC = :D",
                 {{"T", b.addSecs(60)}, {"D", id}});
        answer = c.yes;
        power.failing = {c.failing};
        open(d, QTime(10, 30));
        current(id);
        shown.clear();
        control->AStop();
        EXPECT_EQ(power.take(), c.calls) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(logRows(kLogSessionStop, id), 0) << c.what;
        if (!c.stopped) {
            EXPECT_TRUE(column(id, "DATETIME_END_FACT").isNull()) << c.what;
        }
        // Closed for the next case.
        exec("update DOC_EXP set DATETIME_END_FACT = :T where ID_DOC = :D", {{"T", e}, {"D", id}});
    }
    power.failing.clear();
}

TEST_F(SessionControlTest, StopAutoActsByIdWithoutQuestionOrLogRowAndKeepsTheCurrentSale) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int hall = hallAt(3);
    // On another day than the journal shows.
    const int id = saleIn(hall, b.addDays(-2), e.addDays(-2));
    startVisit(id, b.addDays(-2));
    const int shownSale = saleIn(hallAt(0), b, e);
    open(d, QTime(10, 30));
    current(shownSale);
    control->AStopAuto(id);
    EXPECT_EQ(power.calls, QStringList{"off 3"});
    EXPECT_EQ(shown, QStringList{"refresh"});
    EXPECT_EQ(column(id, "DATETIME_END_FACT").toDateTime(), QDateTime(d, QTime(10, 30)));
    EXPECT_EQ(logRows(kLogSessionStop, id), 0);
    EXPECT_EQ(journal->CurrentIdDoc(), shownSale);
    // Stopped already (by an inner pass, or elsewhere): left alone without a word.
    shown.clear();
    power.calls.clear();
    control->AStopAuto(id);
    EXPECT_EQ(shown, QStringList{});
    EXPECT_EQ(power.calls, QStringList{});
}

// --- The pass: warning and automatic stop ----------------------------------------------------

TEST_F(SessionControlTest, AutomaticStopTakesTheVisitWithinTheBandAfterTheGrace) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        int after;
        QDateTime at;
        bool stops;
    } cases[] = {
        {15, QDateTime(d, QTime(11, 14, 59)), false}, {15, QDateTime(d, QTime(11, 15, 0)), true},
        {15, QDateTime(d, QTime(12, 15, 59)), true},  {15, QDateTime(d, QTime(12, 16, 0)), false},
        {0, QDateTime(d, QTime(10, 59, 0)), false},   {0, QDateTime(d, QTime(10, 59, 1)), true},
        {0, QDateTime(d, QTime(12, 0, 59)), true},    {0, QDateTime(d, QTime(12, 1, 0)), false},
    };
    settings.manageTimeAlarm = 0;
    for (const Case& c : cases) {
        settings.manageTimeAfter = c.after;
        const int id = saleIn(hallAt(0), b, e);
        startVisit(id, b);
        open(d, QTime(10, 0));
        passAt(c.at);
        EXPECT_EQ(column(id, "DATETIME_END_FACT").isNull(), !c.stops)
            << c.after << " " << c.at.toString().toStdString();
        if (c.stops) {
            EXPECT_EQ(column(id, "DATETIME_END_FACT").toDateTime(), c.at);
        }
        exec("update DOC_EXP set DATETIME_END_FACT = :T where ID_DOC = :D "
             "and DATETIME_END_FACT is null",
             {{"T", e}, {"D", id}});
    }
}

TEST_F(SessionControlTest, WarningBreakOnlyAtTheLastMinuteWithAlarmAndGraceSet) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        const char* what;
        int alarm, after;
        QTime at;
        QStringList calls;
    } cases[] = {
        {"a whole minute before", 3, 15, QTime(10, 59, 0), {}},
        // Two halls at once: every one off, one pause, every one on; neither the sub-hall nor the
        // hall without a controller is warned.
        {"in the last minute",
         3,
         15,
         QTime(10, 59, 30),
         {"off 21", "off 22", "sleep 3000", "on 21", "on 22"}},
        {"in the first minute after",
         3,
         15,
         QTime(11, 0, 59),
         {"off 21", "off 22", "sleep 3000", "on 21", "on 22"}},
        {"MANAGE_TIME_ALARM 0", 0, 15, QTime(10, 59, 30), {}},
        // No break; the automatic stop takes the visits as ever (sub-halls first).
        {"MANAGE_TIME_AFTER 0", 3, 0, QTime(10, 59, 30), {"off 21", "off 23", "off 22", "off 0"}},
    };
    for (const Case& c : cases) {
        settings.manageTimeAlarm = c.alarm;
        settings.manageTimeAfter = c.after;
        // Names in the order of the panel (by hall name).
        const int first = addHall(QStringLiteral("Аа %1").arg(freshId()));
        exec("update SPR_ZAL set ID_EQUIP = :E where ID_ZAL = :Z",
             {{"E", addEquip(21)}, {"Z", first}});
        const int second = addHall(QStringLiteral("Бб %1").arg(freshId()));
        exec("update SPR_ZAL set ID_EQUIP = :E where ID_ZAL = :Z",
             {{"E", addEquip(22)}, {"Z", second}});
        hallAt(23, second);
        const int noController = hallAt(0);
        std::vector<int> ids;
        for (int hall : {first, second, noController}) {
            ids.push_back(saleIn(hall, b, e));
            startVisit(ids.back(), b);
        }
        open(d, QTime(10, 0));
        passAt(QDateTime(d, c.at));
        EXPECT_EQ(power.take(), c.calls) << c.what;
        for (int id : ids)
            exec("update DOC_EXP set DATETIME_END_FACT = :T where ID_DOC = :D "
                 "and DATETIME_END_FACT is null",
                 {{"T", e}, {"D", id}});
    }
}

TEST_F(SessionControlTest, AStopsRefreshRunsTheNextPassWhichDoesNotTakeTheSameSaleAgain) {
    settings.manageTimeAfter = 15;
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int a = saleIn(hallAt(31), b, e), c = saleIn(hallAt(32), b, e);
    startVisit(a, b);
    startVisit(c, b);
    open(d, QTime(10, 0));
    // Every refresh runs a pass with its stops, as the window's does.
    int passes = 0;
    SessionControl::Ui ui;
    ui.message = [this](const QString& t) { shown << t; };
    ui.refresh = [&] {
        ++passes;
        journal->Refresh();
        control->WarnAndStop(journal->RefreshZals());
    };
    control = std::make_unique<SessionControl>(*journal, session, power, ui);
    passAt(QDateTime(d, QTime(11, 20)));
    // The first stop's pass stops the second; the outer pass finds it stopped and says nothing.
    EXPECT_EQ(power.calls, (QStringList{"off 31", "off 32"}));
    EXPECT_EQ(shown, QStringList{});
    EXPECT_FALSE(column(a, "DATETIME_END_FACT").isNull());
    EXPECT_FALSE(column(c, "DATETIME_END_FACT").isNull());
    EXPECT_EQ(passes, 2);
}

// --- Power follows every open visit ---------------------------------------------------------

TEST_F(SessionControlTest, ASubHallsVisitEndsUnderItsParentsRunningVisitWithItsPowerOn) {
    settings.manageTimeAfter = 15;
    settings.manageTimeAlarm = 3;
    const QDate d = freshDay();
    const int parentHall = hallAt(3);
    const int sub = hallAt(4, parentHall);
    // The parent's visit (which switched the sub-hall on) runs all day.
    const int parent = saleIn(parentHall, QDateTime(d, QTime(9, 0)), QDateTime(d, QTime(20, 0)));
    startVisit(parent, QDateTime(d, QTime(9, 0)));
    const QString kept = QStringLiteral("зал %1 (адрес 4) остается включенным, его питает визит "
                                        "продажи № %2")
                             .arg(sub)
                             .arg(parent);
    struct Case {
        const char* what;
        std::function<void(int id)> end;
        QStringList shown;
    } cases[] = {
        {"stopped by hand",
         [&](int id) {
             clock.set(QDateTime(d, QTime(10, 30)));
             current(id);
             control->AStop();
         },
         {kAskStop, "refresh"}},
        // Its warning break at the planned end leaves it alone too: no pause either.
        {"warned, then stopped automatically",
         [&](int) {
             passAt(QDateTime(d, QTime(10, 59, 30)));
             EXPECT_EQ(power.take(), QStringList{});
             passAt(QDateTime(d, QTime(11, 15)));
         },
         {"refresh"}},
    };
    for (const Case& c : cases) {
        const int id = saleIn(sub, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
        open(d, QTime(10, 0));
        current(id);
        control->AStart();
        EXPECT_EQ(power.take(), QStringList{"on 4"}) << c.what;
        shown.clear();
        LogLines log;
        c.end(id);
        EXPECT_EQ(power.take(), QStringList{}) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_FALSE(column(id, "DATETIME_END_FACT").isNull()) << c.what;
        EXPECT_TRUE(log.lines().join('\n').contains(kept)) << c.what;
    }

    // A start of the sub-hall that does not open its visit leaves the parent's power on as well.
    const int failing = saleIn(sub, QDateTime(d, QTime(12, 0)), QDateTime(d, QTime(13, 0)));
    open(d, QTime(12, 0));
    current(failing);
    shown.clear();
    whileAsked = [&] {
        exec("update DOC_EXP set DATETIME_BEG = :B, DATETIME_END = :E where ID_DOC = :D",
             {{"B", QDateTime(d.addDays(1), QTime(12, 0))},
              {"E", QDateTime(d.addDays(1), QTime(13, 0))},
              {"D", failing}});
    };
    control->AStart();
    whileAsked = nullptr;
    EXPECT_EQ(power.take(), QStringList{"on 4"});
    EXPECT_EQ(shown, (QStringList{kAskStart, msg(SessionTexts::kStartFailed), "refresh"}));
    EXPECT_TRUE(column(failing, "DATETIME_BEG_FACT").isNull());

    // Once the parent's visit ends, both go off.
    clock.set(QDateTime(d, QTime(14, 0)));
    current(parent);
    control->AStop();
    EXPECT_EQ(power.take(), (QStringList{"off 4", "off 3"}));
}

TEST_F(SessionControlTest, OnlyTheWorkstationServingTheControllerWarnsAndStopsAnOverdueVisit) {
    settings.manageTimeAfter = 15;
    settings.manageTimeAlarm = 3;
    const QDate d = freshDay();
    const int hall = hallAt(9); // a controller of another workstation
    const int id = saleIn(hall, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
    startVisit(id, QDateTime(d, QTime(10, 0)));
    open(d, QTime(10, 0));
    power.elsewhere = {9};
    FakePower served; // the workstation that serves it, with its own boxes and pause
    SessionControl::Ui servingUi = deskUi;
    QStringList servingShown;
    servingUi.message = [&](const QString& t) { servingShown << t; };
    servingUi.sleep = [&](int ms) { served.calls << QStringLiteral("sleep %1").arg(ms); };
    servingUi.refresh = [&] { journal->Refresh(); };
    SessionControl servingDesk(*journal, session, served, servingUi);
    const auto servingPassAt = [&](QTime t) {
        clock.set(QDateTime(d, t));
        servingDesk.WarnAndStop(journal->RefreshZals());
    };

    // Its last minute and every minute of the stop band: not a power call, not a message box,
    // not a pause, and the visit stays open for the serving workstation to stop.
    for (QTime t : {QTime(10, 59, 30), QTime(11, 15), QTime(11, 20), QTime(12, 15)})
        passAt(QDateTime(d, t));
    EXPECT_EQ(power.calls, QStringList{});
    EXPECT_EQ(shown, QStringList{});
    EXPECT_TRUE(column(id, "DATETIME_END_FACT").isNull());
    // The panel shows it overdue, and the status line names it.
    const VisitPass& pass = journal->lastVisitPass();
    const auto row = std::find_if(pass.rows.begin(), pass.rows.end(),
                                  [id](const VisitPanelRow& r) { return r.idDoc == id; });
    ASSERT_NE(row, pass.rows.end());
    EXPECT_EQ(row->rest, QStringLiteral("-01:15"));
    const QString line = QStringLiteral("Просрочен визит № %1 («Зал 9»): его остановит рабочее "
                                        "место, к которому подключен контроллер зала")
                             .arg(id);
    EXPECT_EQ(statuses, (QStringList{line, line, line}));

    // The serving workstation warns once in the last minute and stops the visit in the band.
    servingPassAt(QTime(10, 59, 30));
    EXPECT_EQ(served.take(), (QStringList{"off 9", "sleep 3000", "on 9"}));
    servingPassAt(QTime(11, 15, 30));
    EXPECT_EQ(served.take(), QStringList{"off 9"});
    EXPECT_EQ(column(id, "DATETIME_END_FACT").toDateTime(), QDateTime(d, QTime(11, 15, 30)));
    EXPECT_EQ(servingShown, QStringList{});
    // The other workstation's next pass finds nothing left and clears its line.
    statuses.clear();
    passAt(QDateTime(d, QTime(11, 16)));
    EXPECT_EQ(statuses, QStringList{QString()});
    EXPECT_EQ(power.calls, QStringList{});
    EXPECT_EQ(shown, QStringList{});
}

// --- Power released as the start switched it on ---------------------------------------------

// What the start of the sale's visit recorded it switched on: "hall:address" in order.
QStringList recordedPower(FbConnection& conn, int idDoc) {
    QStringList out;
    for (const SubHallController& c : ReadVisitPower(conn, idDoc))
        out << QStringLiteral("%1:%2").arg(c.idZal).arg(c.address);
    return out;
}

// The end of a visit switches off the controllers its start switched on, as recorded with the
// visit: a sub-hall moved under another hall meanwhile loses the power the visit gave it, and
// keeps it while the new parent's visit, which switched it on too, runs; a program started
// anew (another journal and session control over the same database) knows as much.
TEST_F(SessionControlTest, AVisitsEndSwitchesOffWhatItsStartSwitchedOnThoughASubHallMoved) {
    const QDate d = freshDay();
    const int pool = hallAt(3);
    const int cabin = hallAt(4, pool);
    const int bath = hallAt(5);
    const int poolSale = saleIn(pool, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(13, 0)));
    const int bathSale = saleIn(bath, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(13, 0)));
    open(d, QTime(10, 0));
    current(poolSale);
    control->AStart();
    EXPECT_EQ(power.take(), (QStringList{"on 4", "on 3"}));
    EXPECT_EQ(recordedPower(conn(), poolSale),
              (QStringList{QStringLiteral("%1:4").arg(cabin), QStringLiteral("%1:3").arg(pool)}));

    // The cabin moved under the bath; the bath's visit switches it on as its own sub-hall.
    exec("update SPR_ZAL set ID_UPPER = :U where ID_ZAL = :Z", {{"U", bath}, {"Z", cabin}});
    current(bathSale);
    control->AStart();
    EXPECT_EQ(power.take(), (QStringList{"on 4", "on 5"}));

    // A new start of the program; the pool's visit ends: the cabin stays on for the bath's.
    open(d, QTime(11, 0));
    current(poolSale);
    LogLines log;
    control->AStop();
    EXPECT_EQ(power.take(), QStringList{"off 3"});
    EXPECT_TRUE(log.lines().join('\n').contains(
        QStringLiteral("зал %1 (адрес 4) остается включенным, его питает визит продажи № %2")
            .arg(cabin)
            .arg(bathSale)));
    // The cabin moved back to the pool: the bath's visit still switches off what it switched on.
    exec("update SPR_ZAL set ID_UPPER = :U where ID_ZAL = :Z", {{"U", pool}, {"Z", cabin}});
    open(d, QTime(12, 0));
    current(bathSale);
    shown.clear();
    control->AStop();
    EXPECT_EQ(power.take(), (QStringList{"off 4", "off 5"}));
    EXPECT_EQ(shown, (QStringList{kAskStop, "refresh"}));
}

// A hall given another controller, or whose controller was deleted, while its visit runs: the
// warning break, the automatic stop and a stop by hand switch the controller the start switched
// on, never the new one.
TEST_F(SessionControlTest, AVisitsControllerIsTheOneItsStartSwitchedOnThoughTheHallGotAnother) {
    settings.manageTimeAfter = 15;
    settings.manageTimeAlarm = 3;
    const QDate d = freshDay();
    const struct Case {
        const char* what;
        std::function<void(int hall)> change;
        bool byHand;
    } cases[] = {
        {"another controller, stopped automatically",
         [&](int hall) {
             exec("update SPR_ZAL set ID_EQUIP = :E where ID_ZAL = :Z",
                  {{"E", addEquip(7)}, {"Z", hall}});
         },
         false},
        {"another controller, stopped by hand",
         [&](int hall) {
             exec("update SPR_ZAL set ID_EQUIP = :E where ID_ZAL = :Z",
                  {{"E", addEquip(7)}, {"Z", hall}});
         },
         true},
        // As the equipment window deletes a controller: its halls are left without one.
        {"its controller deleted",
         [&](int hall) {
             const int equip =
                 scalar("select ID_EQUIP from SPR_ZAL where ID_ZAL = :Z", {{"Z", hall}}).toInt();
             exec("update SPR_ZAL set ID_EQUIP = 0 where ID_EQUIP = :E", {{"E", equip}});
             exec("delete from SPR_EQUIP where ID_EQUIP = :E", {{"E", equip}});
         },
         false},
    };
    for (const Case& c : cases) {
        const int hall = hallAt(6);
        const int id = saleIn(hall, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
        open(d, QTime(10, 0));
        current(id);
        control->AStart();
        EXPECT_EQ(power.take(), QStringList{"on 6"}) << c.what;
        c.change(hall);
        open(d, QTime(10, 30)); // a new start of the program
        // The last minute: the controller of the visit is broken and switched on again.
        passAt(QDateTime(d, QTime(10, 59, 30)));
        if (std::string(c.what) == "its controller deleted")
            EXPECT_EQ(power.take(), QStringList{}) << c.what << ": the hall has none to warn";
        else
            EXPECT_EQ(power.take(), (QStringList{"off 6", "sleep 3000", "on 6"})) << c.what;
        if (c.byHand) {
            clock.set(QDateTime(d, QTime(11, 5)));
            current(id);
            control->AStop();
        } else {
            passAt(QDateTime(d, QTime(11, 15)));
        }
        EXPECT_EQ(power.take(), QStringList{"off 6"}) << c.what;
        EXPECT_FALSE(column(id, "DATETIME_END_FACT").isNull()) << c.what;
    }
}

// A start that opens no visit records nothing; a visit started before the record was kept (as
// an older program version did) ends by the halls tree as it stands.
TEST_F(SessionControlTest, OnlyAnOpenedVisitRecordsWhatItsStartSwitchedOn) {
    const QDate d = freshDay();
    const int hall = hallAt(3);
    hallAt(4, hall);
    const int refused = saleIn(hall, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
    open(d, QTime(10, 0));
    power.failing = {3};
    current(refused);
    control->AStart();
    EXPECT_EQ(power.take(), (QStringList{"on 4", "on 3", "off 4"}));
    EXPECT_TRUE(recordedPower(conn(), refused).isEmpty());
    power.failing.clear();

    const int older = saleIn(hall, QDateTime(d, QTime(12, 0)), QDateTime(d, QTime(13, 0)));
    startVisit(older, QDateTime(d, QTime(12, 0)));
    EXPECT_TRUE(recordedPower(conn(), older).isEmpty());
    open(d, QTime(12, 30));
    current(older);
    control->AStop();
    EXPECT_EQ(power.take(), (QStringList{"off 4", "off 3"}));
}

// --- Extension and service ------------------------------------------------------------------

TEST_F(SessionControlTest, ExtensionAddsAnHourFromThePlannedEndThroughThePeriodCard) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int hall = hallAt(0);
    const int id = saleIn(hall, b, e);
    open(d, QTime(9, 0));
    current(id);
    control->AContinue();
    EXPECT_EQ(shown, (QStringList{card(hall, 2, "11:00", "12:00"), "rsh"}));
    EXPECT_EQ(column(id, "DATETIME_END").toDateTime(), e.addSecs(3600));
    EXPECT_EQ(scalar("select count(*) from DOC_EXP_TIMES where ID_DOC = :D and VID = 2 "
                     "and ID_SMENA is null",
                     {{"D", id}})
                  .toInt(),
              1);
    // Cancel drops the new period.
    shown.clear();
    cardOk = false;
    current(id);
    control->AContinue();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(journal->QDocExpTimes().state(), FbDataset::State::Browse);
    EXPECT_EQ(column(id, "DATETIME_END").toDateTime(), e.addSecs(3600));
}

TEST_F(SessionControlTest, ExtensionRefusalsAndTakenTime) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    // A stopped visit is not extended.
    const int stopped = saleIn(hallAt(0), b, e);
    startVisit(stopped, b);
    exec("update DOC_EXP set DATETIME_END_FACT = :T where ID_DOC = :D", {{"T", e}, {"D", stopped}});
    // The hour after this one is booked by another sale.
    const int hall = hallAt(0);
    const int open_ = saleIn(hall, b, e);
    startVisit(open_, b);
    saleIn(hall, e.addSecs(1800), e.addSecs(5400));
    open(d, QTime(10, 30));
    current(stopped);
    control->AContinue();
    EXPECT_EQ(shown, QStringList{msg(SessionTexts::kContinueNotClosed)});
    shown.clear();
    current(open_);
    control->AContinue();
    EXPECT_EQ(shown.size(), 1); // the card, whose save found the time taken
    EXPECT_EQ(column(open_, "DATETIME_END").toDateTime(), e);
    EXPECT_EQ(
        scalar("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", open_}}).toInt(), 1);
}

// Extension and service add periods: a sale marked deleted gets none, planned or open.
TEST_F(SessionControlTest, DeletedSalesGetNoExtensionOrService) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int planned = saleIn(hallAt(0), b, e);
    const int started = saleIn(hallAt(1), b, e);
    startVisit(started, b);
    for (int id : {planned, started})
        exec("update DOC_EXP set IS_DEL = 1 where ID_DOC = :D", {{"D", id}});
    open(d, QTime(10, 30));
    for (int id : {planned, started}) {
        for (auto action : {&SessionControl::AContinue, &SessionControl::AService}) {
            if (action == &SessionControl::AService && id == planned)
                continue; // refused as not open, before
            shown.clear();
            current(id);
            (control.get()->*action)();
            EXPECT_EQ(shown, QStringList{msg("Продажа удалена - изменение запрещено")}) << id;
        }
        EXPECT_EQ(
            scalar("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}}).toInt(), 1);
    }
}

TEST_F(SessionControlTest, ServiceAddsTheHallsServiceTimeToAnOpenVisitOnly) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        int timeService;
        bool started;
        const char* end; // of the service period; none when refused
    } cases[] = {{0, true, "11:30"}, {45, true, "11:45"}, {45, false, nullptr}};
    for (const Case& c : cases) {
        const int hall = hallAt(0);
        exec("update SPR_ZAL set TIME_SERVICE = :T where ID_ZAL = :Z",
             {{"T", c.timeService}, {"Z", hall}});
        const int id = saleIn(hall, b, e);
        if (c.started)
            startVisit(id, b);
        open(d, QTime(10, 30));
        current(id);
        shown.clear();
        control->AService();
        if (c.end) {
            EXPECT_EQ(shown, (QStringList{card(hall, 3, "11:00", c.end), "rsh", "refresh"}))
                << c.timeService;
            EXPECT_EQ(column(id, "DATETIME_END").toDateTime(),
                      QDateTime(d, QTime::fromString(QString::fromLatin1(c.end), "HH:mm")));
        } else {
            EXPECT_EQ(shown, QStringList{msg(SessionTexts::kServiceOnlyOpen)});
            EXPECT_EQ(column(id, "DATETIME_END").toDateTime(), e);
        }
        if (c.started) {
            EXPECT_EQ(scalar("select VID from DOC_EXP_TIMES where ID_DOC = :D and ID_STR = 2",
                             {{"D", id}})
                          .toInt(),
                      3);
        }
    }
}

// A sale without a planned end (made on the list page, without hall or period, or whose periods
// were deleted) has nothing to extend: no card opens, for the card would start the period at the
// editor's earliest moment and store it from there. A card opened while the sale had its span,
// whose periods another workstation deleted meanwhile, stores nothing either.
TEST_F(SessionControlTest, ASaleWithoutAPlannedEndGetsNoExtensionOrServicePeriod) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int listed = addSale(0);
    const int emptied = addSale(hallAt(0));
    exec("update DOC_EXP set DOCDATE = :D where ID_DOC in (:L, :E)",
         {{"D", d}, {"L", listed}, {"E", emptied}});
    startVisit(emptied, b);
    open(d, QTime(10, 30));
    const QString refused = msg(kNoPlannedEnd);
    for (const auto& [id, action] : {std::pair{listed, &SessionControl::AContinue},
                                     std::pair{emptied, &SessionControl::AContinue},
                                     std::pair{emptied, &SessionControl::AService}}) {
        shown.clear();
        current(id);
        (control.get()->*action)();
        EXPECT_EQ(shown, QStringList{refused}) << id;
        EXPECT_EQ(
            scalar("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}}).toInt(), 0);
        EXPECT_TRUE(column(id, "DATETIME_END").isNull());
    }

    const int id = saleIn(hallAt(0), b, e);
    startVisit(id, b);
    conn().defaultTransaction().commitRetaining();
    auto other = sharedOperDb().attachAgain();
    beforeSave = [&] {
        FbQuery del(*other, "delete from DOC_EXP_TIMES where ID_DOC = :D");
        del.setParam("D", id);
        del.exec();
        OperContext otherCtx{*other, {}, nullptr};
        RecalcDocTimes(otherCtx, id);
        other->defaultTransaction().commitRetaining();
    };
    current(id);
    control->AContinue();
    EXPECT_EQ(lastSave, PeriodSaveResult::NoPlannedEnd);
    EXPECT_EQ(scalar("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}}).toInt(),
              0);
    EXPECT_TRUE(column(id, "DATETIME_END").isNull());
}

// The start is stored with the hall held, and what changed while the question was open counts:
// another sale of the hall opened meanwhile (on another workstation), or a debt the sale got
// back (a payment deleted there) for a user without right 36. Nothing is stored; the hall keeps
// its power for the other visit, or is switched back off.
TEST_F(SessionControlTest, AStartRefusesWhatChangedInItsHallWhileTheQuestionWasOpen) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    struct Case {
        const char* what;
        bool right36;
        std::function<void(FbConnection& other, int id, int neighbour)> meanwhile;
        QString refusal;
        QStringList calls;
    } cases[] = {
        {"another sale of the hall started",
         true,
         [&](FbConnection& other, int, int neighbour) {
             OperContext ctx{other, {}, nullptr};
             ASSERT_TRUE(SetVisitBegFact(ctx, neighbour, b));
         },
         err(SessionTexts::kHallBusy),
         {"on 3"}},
        {"a payment deleted, no right 36",
         false,
         [&](FbConnection& other, int id, int) {
             FbQuery q(other, "update DOC_EXP set SYMA = 100 where ID_DOC = :D");
             q.setParam("D", id);
             q.exec();
             other.defaultTransaction().commitRetaining();
         },
         err(SessionTexts::kNoUnpaidStart),
         {"on 3", "off 3"}},
    };
    for (const Case& c : cases) {
        const int hall = hallAt(3);
        const int id = saleIn(hall, b, e);
        const int neighbour = saleIn(hall, b, e);
        conn().defaultTransaction().commitRetaining();
        auto other = sharedOperDb().attachAgain();
        session.User_Law[Law::SalesUnpaidStart] = c.right36;
        open(d, QTime(10, 0));
        current(id);
        shown.clear();
        whileAsked = [&] { c.meanwhile(*other, id, neighbour); };
        control->AStart();
        EXPECT_EQ(power.take(), c.calls) << c.what;
        EXPECT_EQ(shown, (QStringList{kAskStart, c.refusal, "refresh"})) << c.what;
        EXPECT_TRUE(column(id, "DATETIME_BEG_FACT").isNull()) << c.what;
        // The hall is let go: another workstation's save takes it at once.
        OperContext otherCtx{*other, {}, nullptr};
        EXPECT_TRUE(LockHallRow(otherCtx, hall, {1, 0, {}})) << c.what;
        other->defaultTransaction().rollback();
        other->close();
        session.User_Law = AllRights(true);
    }
}

// An overdue visit is extended from its planned end, which lies in the past, by a user without
// the right to plan in the past: the operation sets that start, the user does not choose it.
TEST_F(SessionControlTest, AnOverdueVisitIsExtendedWithoutThePastRight) {
    const QDate d = freshDay();
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int id = saleIn(hallAt(0), b, e);
    startVisit(id, b);
    session.User_Law[Law::SalesPast] = false;
    open(d, QTime(11, 30));
    current(id);
    control->AContinue();
    EXPECT_EQ(lastSave, PeriodSaveResult::Saved);
    EXPECT_EQ(column(id, "DATETIME_END").toDateTime(), e.addSecs(3600));
}
