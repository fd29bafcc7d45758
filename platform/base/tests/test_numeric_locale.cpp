#include "base/NumericLocale.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <thread>

namespace {

std::string printed(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// The process's locale as a Russian desk has it from its environment, the previous one back at
// the end; false where ru_RU.UTF-8 is not generated (scripts/deps.sh generates it).
class RussianProcessLocale {
public:
    RussianProcessLocale() : m_previous(std::setlocale(LC_ALL, nullptr)) {
        m_ok = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianProcessLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

} // namespace

// The program's set-up gives the C library's numbers a point and keeps the rest of the locale;
// QLocale, which windows format with, is not the C library's and stays Russian.
TEST(NumericLocale, TheProgramsNumbersHaveAPointAndTheRestStaysRussian) {
    RussianProcessLocale russian;
    if (!russian.ok())
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not generated on this machine";
    ASSERT_EQ(printed(4237.5), "4237,5") << "the C library writes a comma under ru_RU";
    useLocaleFreeNumbers();
    EXPECT_EQ(printed(4237.5), "4237.5");
    EXPECT_EQ(std::strtod("24907.5", nullptr), 24907.5);
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "ru_RU.UTF-8");
    EXPECT_EQ(QLocale(QLocale::Russian, QLocale::Russia).toString(4237.5, 'f', 2),
              QStringLiteral("4\u00a0237,50"));
    // Run under a Russian environment (test.sh's second run), the program's own default
    // conventions, which windows show numbers in, are still Russian after its set-up.
    if (QLocale::system().language() == QLocale::Russian) {
        EXPECT_EQ(QLocale().toString(4237.5, 'f', 2), QStringLiteral("4\u00a0237,50"));
        EXPECT_EQ(QLocale().toDouble(QStringLiteral("24\u00a0907,5")), 24907.5);
    }
}

// A writer calling a C library gets "C" numbers on its own thread whatever the process has,
// and the process and the other threads keep theirs.
TEST(NumericLocale, CNumbersOnThisThreadOnlyForItsLifetime) {
    RussianProcessLocale russian;
    if (!russian.ok())
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not generated on this machine";
    {
        const CNumbersOnThisThread cNumbers;
        EXPECT_EQ(printed(4237.5), "4237.5");
        EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
        std::string other;
        std::thread([&] { other = printed(4237.5); }).join();
        EXPECT_EQ(other, "4237,5");
        {
            const CNumbersOnThisThread nested;
            EXPECT_EQ(printed(1.5), "1.5");
        }
        EXPECT_EQ(printed(1.5), "1.5");
    }
    EXPECT_EQ(printed(4237.5), "4237,5");
}
