// Rounds of a cashier's work on two workstations of one server, each round ended at a random
// moment by killing the server (SIGKILL, started again on its port) or one desk's program
// (SIGKILL, started again over its own folders, reaching the server at another address of the
// same database, so that its journal of printed payments is written). After every round the whole
// database is audited: no half-written work, the paper tapes of the registers agree with the
// payment rows once the journals are written, nothing is left waiting in a journal, and gfix finds
// the database sound.
//
//   BRINDOVA_KILL_ROUNDS=N   rounds to run (12 by default)
//   BRINDOVA_KILL_SEED=S     the seed of the plan (printed by every run; by default the clock's)
//
// The plan of each round (which desks work, on one hall or two, what is killed and when) is
// drawn from the seed and printed; the moment of a kill is a fraction of the desks' round, so a
// seed replays the same plan, though not to the millisecond.
#include "ServerDesks.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gmock/gmock.h>

#include <iostream>
#include <random>

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

constexpr int kDefaultRounds = 12;

// One workstation: its name, its cash desk with a register (1 ATOL, 2 Shtrikh) and its folders,
// which outlive its program's starts.
struct Workstation {
    const char* name;
    int kassa;
    QString home;
    std::unique_ptr<DeskProcess> desk;

    QString company() const { return home + QStringLiteral("/data/Selvant/"); }
    QString tapes() const { return company() + QStringLiteral("KKM"); }
    // What its journal of printed payments holds: entries waiting, and files set aside.
    QStringList journalFiles() const {
        return QDir(company() + QStringLiteral("PAY"))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

enum class Victim { Server, DeskA, DeskB };

const char* victimName(Victim v) {
    switch (v) {
    case Victim::Server:
        return "the server";
    case Victim::DeskA:
        return "desk A";
    case Victim::DeskB:
        return "desk B";
    }
    return "";
}

// Kopecks as the desks' commands take amounts.
QString money(int kopecks) {
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

class KillRounds {
public:
    explicit KillRounds(const QString& dir) : m_dir(dir) {}

    bool startServer(int port = 0) {
        const std::optional<TestServer> started = TestServer::start(m_dir, port);
        if (!started)
            return false;
        m_server = *started;
        return true;
    }
    void stopServer() { TestServer::stop(m_dir); }

    bool setUp() {
        m_file = QDir(m_dir).filePath(QStringLiteral("brinbase.fdb"));
        if (!CopyTestDatabase(m_file))
            return false;
        m_ws[0] = {"A", 1, QDir(m_dir).filePath(QStringLiteral("A")), nullptr};
        m_ws[1] = {"B", 2, QDir(m_dir).filePath(QStringLiteral("B")), nullptr};
        DeskProcess d("setup");
        if (d(connect()) != QLatin1String("0"))
            return false;
        d("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'Касса А', 100)");
        d("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (2, 'Касса Б', 101)");
        d("commit");
        return true;
    }

    // A round: the plan drawn, the work done and cut short, the workstations brought back, the
    // audit. False when the audit found faults (reported).
    bool round(int r, std::mt19937_64& rng, bool kill) {
        const int working = kill && rng() % 3 == 0 ? 1 : 2;
        const bool shared = working == 2 && rng() % 2 == 0;
        const Victim victim = rng() % 3 == 0                   ? Victim::Server
                              : working == 1 || rng() % 2 == 0 ? Victim::DeskA
                                                               : Victim::DeskB;
        const double at = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        const int killMs = int(at * m_workMs);
        QString plan = QStringLiteral("round %1: %2")
                           .arg(r)
                           .arg(working == 1 ? QStringLiteral("desk A works")
                                : shared     ? QStringLiteral("desks A and B work in one hall")
                                             : QStringLiteral("desks A and B work"));
        if (kill)
            plan += QStringLiteral(", %1 killed at %2 of the work (%3 ms)")
                        .arg(QString::fromLatin1(victimName(victim)))
                        .arg(at, 0, 'f', 3)
                        .arg(killMs);
        report(plan);
        SCOPED_TRACE(s(plan));

        for (Workstation& w : m_ws)
            if (!startDesk(w))
                return false;
        // A minute ago to an hour on: the visits may start now.
        QDateTime t0 = QDateTime::currentDateTime().addSecs(-60);
        t0.setTime(QTime(t0.time().hour(), t0.time().minute()));
        QElapsedTimer clock;
        clock.start();
        for (int d = 0; d < working; ++d) {
            Workstation& w = m_ws[d];
            const int hall = 1000 + 2 * r + (shared ? 0 : d);
            if (d == 0 || !shared) {
                (*w.desk)(QStringLiteral("exec insert into SPR_ZAL (ID_ZAL, NAME) values (%1, "
                                         "'Зал %1')")
                              .arg(hall));
                (*w.desk)(QStringLiteral("commit"));
            }
            const QDateTime begin = shared && d == 1 ? t0.addSecs(30 * 60) : t0;
            const QDateTime end = shared && d == 0 ? t0.addSecs(30 * 60) : t0.addSecs(60 * 60);
            const int unique = r * 100 + (d + 1) * 10;
            w.desk->post(QStringLiteral("cashier %1|%2|%3|%4|%5|%6|%7|%8|%9")
                             .arg(hall)
                             .arg(begin.toString(Qt::ISODate), end.toString(Qt::ISODate))
                             .arg(w.kassa)
                             .arg(money(100000 + unique), money(10000 + unique),
                                  money(1000 + unique), money(50000 + unique))
                             .arg(shared ? 5000 : 0));
        }
        clock.restart();

        bool serverKilled = false;
        int killed = -1;
        if (kill) {
            QThread::msleep(ulong(killMs));
            if (victim == Victim::Server) {
                if (!TestServer::kill(m_dir)) {
                    ADD_FAILURE() << "the server could not be killed";
                    return false;
                }
                serverKilled = true;
                ++m_serverKills;
            } else {
                killed = victim == Victim::DeskA ? 0 : 1;
                m_ws[killed].desk->kill();
                m_ws[killed].desk.reset();
                ++m_deskKills;
            }
        }
        for (int d = 0; d < working; ++d) {
            if (d == killed)
                continue;
            const QString done = m_ws[d].desk->reply();
            const qint64 took = clock.elapsed();
            report(QStringLiteral("  desk %1 (%2 ms): %3")
                       .arg(QString::fromLatin1(m_ws[d].name))
                       .arg(took)
                       .arg(done));
            // The length of a round's work, for the moments of the kills to come.
            if (!done.contains(QStringLiteral("failed")))
                m_workMs = (m_workMs * 3 + int(took)) / 4;
        }

        if (serverKilled) {
            if (!startServer(m_server.port)) {
                ADD_FAILURE() << "the server did not start again on port " << m_server.port;
                return false;
            }
            // The workstations that lived on find it again by themselves and write what they
            // printed meanwhile.
            for (Workstation& w : m_ws) {
                w.desk->shown(); // what the round's work showed is in its reply
                const QString settled = (*w.desk)(QStringLiteral("settle"));
                const QString told = w.desk->shown();
                report(QStringLiteral("  desk %1 settled: %2%3")
                           .arg(QString::fromLatin1(w.name), settled,
                                told.isEmpty() ? QString() : QStringLiteral(": ") + told));
                count(told);
            }
        }
        if (killed >= 0) {
            // The killed workstation's program started again: its journal is written at login,
            // though the workstation now reaches the same database at another address.
            Workstation& w = m_ws[killed];
            if (!startDesk(w, true))
                return false;
            const QString told = w.desk->shown();
            if (!told.isEmpty())
                report(QStringLiteral("  desk %1 started again: %2")
                           .arg(QString::fromLatin1(w.name), told));
            count(told);
        }
        for (Workstation& w : m_ws)
            w.desk.reset(); // the programs end: they commit and detach
        return audit();
    }

    void report(QString line) {
        line.replace(u'\n', QStringLiteral(" / "));
        std::cout << s(line) << std::endl;
    }
    int serverKills() const { return m_serverKills; }
    int deskKills() const { return m_deskKills; }
    // Sales stored without their period: a new sale is stored before its period card opens,
    // as the journal makes it, and a kill before the card's OK leaves it so (not a fault: the
    // cashier sees it and deletes it or books it).
    QString salesWithoutPeriod() {
        DeskProcess d("count");
        if (d(connect()) != QLatin1String("0"))
            return {};
        return d(QStringLiteral("value select count(*) from DOC_EXP d where not exists (select 1 "
                                "from DOC_EXP_TIMES t where t.ID_DOC = d.ID_DOC)"));
    }
    int replayed() const { return m_replayed; }
    int interrupted() const { return m_interrupted; }
    int gfixWarnings() const { return m_gfixWarnings; }

private:
    // A desk's "connect"; with otherAddress the server is reached at 127.0.0.1 rather than
    // localhost: the same database at another address.
    QString connect(bool otherAddress = false) const {
        return QStringLiteral("connect ") +
               m_server.sysdba(m_file, otherAddress ? "127.0.0.1" : "localhost");
    }

    bool startDesk(Workstation& w, bool otherAddress = false) {
        w.desk = std::make_unique<DeskProcess>(w.name, w.home);
        DeskProcess& d = *w.desk;
        // Asked at login whether a receipt that a kill interrupted came out, the cashier looks
        // at the register's tape.
        d(QStringLiteral("cashier-checks-tape %1").arg(w.kassa));
        return d(connect(otherAddress)) == QLatin1String("0") &&
               d(QStringLiteral("login Админ|1")) == "0" &&
               d(QStringLiteral("kkm %1").arg(w.kassa)) == QLatin1String("1");
    }

    // What the workstation was told of its journal: entries written (or found stored), and
    // receipts interrupted by a kill that it was asked about.
    void count(const QString& told) {
        const QString asked = QStringLiteral("Работа программы была прервана во время печати");
        m_interrupted += told.count(asked);
        // Each entry written, found stored, not printed or set aside is told on a line of its
        // own, and so is each one asked about.
        for (const QString& line : told.split(u'\n'))
            m_replayed += line.startsWith(QStringLiteral("продажа ")) ? 1 : 0;
        m_replayed -= told.count(asked);
    }

    // The database, the journals and the tapes once every workstation has ended its program.
    bool audit() {
        QStringList faults;
        {
            DeskProcess auditor("audit");
            if (auditor(connect()) != QLatin1String("0"))
                faults << QStringLiteral("the auditor could not connect");
            const QString found =
                auditor(QStringLiteral("audit 1=%1|2=%2").arg(m_ws[0].tapes(), m_ws[1].tapes()));
            if (!found.isEmpty())
                faults << found;
        }
        for (const Workstation& w : m_ws) {
            const QStringList left = w.journalFiles();
            if (!left.isEmpty())
                faults << QStringLiteral("journal of desk %1 still holds: %2")
                              .arg(QString::fromLatin1(w.name), left.join(QStringLiteral(", ")));
        }
        // With no attachment left the server validates the whole database.
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"),
                   {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), QStringLiteral("-password"), m_server.password,
                    m_server.path(m_file)});
        if (!gfix.waitForFinished(120000))
            faults << QStringLiteral("gfix did not finish");
        const QString said = QString::fromLocal8Bit(gfix.readAll()).trimmed();
        if (gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0 ||
            !validationSound(said))
            faults << QStringLiteral("gfix -v -full (exit %1): %2").arg(gfix.exitCode()).arg(said);
        if (faults.isEmpty())
            return true;
        ADD_FAILURE() << "faults after the round:\n" << s(faults.join(u'\n'));
        return false;
    }

    // What gfix said holds no error. A warning is counted and reported, not a fault: a server
    // killed while it writes may leave a page's swept mark, a hint for the garbage collection,
    // unlike on its pointer page ("Pointer page ... bits {0x04 swept} are not consistent with
    // data page ... state {0x00 }"), which the validation sets right itself.
    bool validationSound(const QString& said) {
        static const QRegularExpression count(
            QStringLiteral("^Number of [A-Za-z ]+ (errors|warnings)\\s*:\\s*(\\d+)$"));
        for (const QString& l : said.split(u'\n', Qt::SkipEmptyParts)) {
            const QString line = l.trimmed();
            if (line == QLatin1String("Summary of validation errors"))
                continue;
            const QRegularExpressionMatch m = count.match(line);
            if (!m.hasMatch() || (m.captured(1) == QLatin1String("errors") && m.captured(2) != "0"))
                return false;
            if (m.captured(1) == QLatin1String("warnings")) {
                m_gfixWarnings += m.captured(2).toInt();
                report(QStringLiteral("  gfix: ") + line);
            }
        }
        return true;
    }

    QString m_dir;
    QString m_file;
    TestServer m_server;
    Workstation m_ws[2];
    int m_workMs = 400;
    int m_serverKills = 0;
    int m_deskKills = 0;
    int m_replayed = 0;
    int m_interrupted = 0;
    int m_gfixWarnings = 0;
};

} // namespace

TEST(KillRounds, KilledServersAndDesksLeaveNoHalfWrittenWorkAndEveryReceiptItsRow) {
    const int rounds = envInt("BRINDOVA_KILL_ROUNDS", kDefaultRounds);
    const quint64 seed = qEnvironmentVariableIsSet("BRINDOVA_KILL_SEED")
                             ? qEnvironmentVariable("BRINDOVA_KILL_SEED").toULongLong()
                             : quint64(QDateTime::currentMSecsSinceEpoch());
    std::cout << "kill rounds: " << rounds << ", seed " << seed << " (BRINDOVA_KILL_SEED=" << seed
              << " replays the plan)" << std::endl;
    std::mt19937_64 rng(seed);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KillRounds run(dir.path());
    struct Stop {
        KillRounds& run;
        ~Stop() { run.stopServer(); }
    } stop{run};
    ASSERT_TRUE(run.startServer()) << "the case's own server did not start";
    ASSERT_TRUE(run.setUp()) << "the case's database could not be made";

    QElapsedTimer took;
    took.start();
    // A first round without a kill: the work as it goes undisturbed, and its length.
    bool sound = run.round(0, rng, false);
    int done = 0;
    for (int r = 1; sound && r <= rounds; ++r) {
        sound = run.round(r, rng, true);
        done += sound ? 1 : 0;
    }
    const qint64 seconds = took.elapsed() / 1000;
    run.report(QStringLiteral("kill rounds: %1 of %2 sound, the server killed %3 times, a desk %4 "
                              "times, %5 printed payments taken from the journals (%6 of them "
                              "interrupted while printing), %7 sales left without their period, "
                              "%8 gfix warnings, %9 s, seed %10")
                   .arg(done)
                   .arg(rounds)
                   .arg(run.serverKills())
                   .arg(run.deskKills())
                   .arg(run.replayed())
                   .arg(run.interrupted())
                   .arg(run.salesWithoutPeriod())
                   .arg(run.gfixWarnings())
                   .arg(seconds)
                   .arg(seed));
    if (!sound) {
        dir.setAutoRemove(false);
        ADD_FAILURE() << "the round's files are kept in " << s(dir.path());
    }
}
