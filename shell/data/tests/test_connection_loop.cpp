/*
 * Drives RunConnectionLoop without a database or a window: a case supplies the answers of the
 * steps, and the order in which the loop asks for them is compared as text. ScriptedSteps hands
 * out the answers from queues and records the calls, and kCases pairs those queues with the
 * expected trace and result. A path passes only when the trace matches, the result flags agree and
 * no scripted answer is left unused.
 */
#include "shell/ConnectionLoop.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>

namespace {

// Answers from scripted queues and writes every call into a trace.
class ScriptedSteps : public ConnectionLoopSteps {
public:
    // Answers are taken from the front, so a second number in opens is what the second
    // OpenDataBase call returns.
    std::deque<int> opens, asks, logins;
    std::deque<bool> upgrades, setups;
    // Zero means a database that was never versioned; the cases expect it to be upgraded without a
    // question first. Reading it leaves no mark in the trace.
    qint64 baseVersion = 1000000;
    QStringList trace;

    int OpenDataBase() override { return take(opens, "open"); }
    qint64 BaseVersion() const override { return baseVersion; }
    bool TryUpdBDVerToProgVer() override { return take(upgrades, "upd"); }
    int AskOldVersionAction(bool baseOlder) override {
        return take(asks, baseOlder ? "ask(older)" : "ask(newer)");
    }
    void RollbackAndClose() override { trace << QStringLiteral("close"); }
    int ConnectUser(bool allowChangeBase) override {
        // The user must be able to reach the connection settings from the login, which the cases
        // express as login result 2.
        EXPECT_TRUE(allowChangeBase);
        return take(logins, "login");
    }
    bool ShowSetupUser() override { return take(setups, "setup"); }

private:
    // Takes the next answer and records it as "name=value". An empty queue means that the loop
    // made a call the case did not foresee.
    template <class T> T take(std::deque<T>& q, const char* what) {
        if (q.empty()) {
            ADD_FAILURE() << "unexpected call: " << what << " after "
                          << trace.join(' ').toStdString();
            // There is no answer to give back, so the throw ends the loop instead of letting it
            // run on; ASSERT_NO_THROW in the test then prints the trace.
            throw std::runtime_error("script exhausted");
        }
        T v = q.front();
        q.pop_front();
        // The cast writes a bool as a digit: a successful upgrade appears as "upd=1".
        trace << QStringLiteral("%1=%2").arg(QLatin1String(what)).arg(int(v));
        return v;
    }
};

// One path through the loop: the answers by step, then the trace and result they must lead to.
struct LoopCase {
    const char* name;
    qint64 baseVersion;
    std::deque<int> opens;
    std::deque<bool> upgrades;
    std::deque<int> asks;
    std::deque<int> logins;
    std::deque<bool> setups;
    const char* trace;
    bool loggedIn;
    bool quit;
};

// In "login asks to change the database" the open gives 0 and the login 2, so setup is shown; it
// returns true, the database is opened again and the second login gives 0.
const LoopCase kCases[] = {
    {"equal versions, login", 1000000, {0}, {}, {}, {0}, {}, "open=0 login=0", true, false},
    {"never versioned database upgraded without asking",
     0,
     {3, 0},
     {true},
     {},
     {0},
     {},
     "open=3 upd=1 open=0 login=0",
     true,
     false},
    {"never versioned newer database also upgraded without asking",
     0,
     {4, 0},
     {true},
     {},
     {0},
     {},
     "open=4 upd=1 open=0 login=0",
     true,
     false},
    {"failed silent upgrade then asks, close chosen",
     0,
     {3},
     {false},
     {0},
     {},
     {},
     "open=3 upd=0 ask(older)=0 close",
     false,
     true},
    {"older database, upgrade chosen and done",
     1000000,
     {3, 0},
     {true},
     {3},
     {0},
     {},
     "open=3 ask(older)=3 upd=1 open=0 login=0",
     true,
     false},
    {"older database, upgrade chosen and failed, other settings",
     1000000,
     {3, 0},
     {false},
     {3},
     {0},
     {true},
     "open=3 ask(older)=3 upd=0 close setup=1 open=0 login=0",
     true,
     false},
    {"newer database closed by the close box ends",
     1000000,
     {4},
     {},
     {0},
     {},
     {},
     "open=4 ask(newer)=0 close",
     false,
     true},
    {"newer database, another database chosen",
     1000000,
     {4, 0},
     {},
     {1},
     {0},
     {true},
     "open=4 ask(newer)=1 close setup=1 open=0 login=0",
     true,
     false},
    {"another database chosen, then settings cancelled",
     1000000,
     {3},
     {},
     {1},
     {},
     {false},
     "open=3 ask(older)=1 close setup=0",
     false,
     true},
    {"nothing chosen in the question goes to the settings",
     1000000,
     {3},
     {},
     {-1},
     {},
     {false},
     "open=3 ask(older)=-1 close setup=0",
     false,
     true},
    {"connection failed, settings corrected",
     1000000,
     {2, 0},
     {},
     {},
     {0},
     {true},
     "open=2 close setup=1 open=0 login=0",
     true,
     false},
    {"connection failed twice, settings cancelled",
     1000000,
     {2, 2},
     {},
     {},
     {},
     {true, false},
     "open=2 close setup=1 open=2 close setup=0",
     false,
     true},
    {"login asks to change the database",
     1000000,
     {0, 0},
     {},
     {},
     {2, 0},
     {true},
     "open=0 login=2 setup=1 open=0 login=0",
     true,
     false},
    {"login asks to change the database, settings cancelled",
     1000000,
     {0},
     {},
     {},
     {2},
     {false},
     "open=0 login=2 setup=0",
     false,
     true},
    {"login cancelled ends without settings",
     1000000,
     {0},
     {},
     {},
     {1},
     {},
     "open=0 login=1",
     false,
     true},
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ConnectionLoopTest, FollowsItsPath) {
    const LoopCase& c = GetParam();
    ScriptedSteps s;
    s.baseVersion = c.baseVersion;
    s.opens = c.opens;
    s.upgrades = c.upgrades;
    s.asks = c.asks;
    s.logins = c.logins;
    s.setups = c.setups;
    ConnectionLoopResult r;
    ASSERT_NO_THROW(r = RunConnectionLoop(s)) << s.trace.join(' ').toStdString();
    EXPECT_EQ(s.trace.join(' ').toStdString(), c.trace);
    EXPECT_EQ(r.loggedIn, c.loggedIn);
    EXPECT_EQ(r.quit, c.quit);
    // The connected flag is checked just for paths that end logged in; the other cases do not
    // state it.
    if (c.loggedIn) {
        EXPECT_TRUE(r.connected);
    }
    // The trace shows what was called, this shows that the case held nothing more: a leftover
    // answer means its script is wrong.
    EXPECT_TRUE(s.opens.empty() && s.upgrades.empty() && s.asks.empty() && s.logins.empty() &&
                s.setups.empty())
        << "scripted answers left over";
}

INSTANTIATE_TEST_SUITE_P(Paths, ConnectionLoopTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "equal versions, login" becomes
                             // "equal_versions__login". Names must stay distinct after this
                             // replacement.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace
