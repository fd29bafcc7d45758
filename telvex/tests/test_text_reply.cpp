// The text codec of the Dorvel family, against hand-written replies and the emulator's own.
#include "ProbeCallback.h"
#include "TextConverter.h"
#include "TextReply.h"
#include "telvex.h"

#include <gtest/gtest.h>

#include <string>

using namespace telvex;

TEST(TextReply, ParseCvtInfoCases) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::uint16_t serial;
        std::uint32_t version;
        std::int32_t type;
        // 0 stands for a mode word that is missing or not recognised; the parse still succeeds as
        // long as the keyword is there.
        std::int32_t mode;
    } cases[] = {
        {"no model word: type 2",
         "DORVEL\r\nS/N: 4660\r\nVersion 3.27\r\nCurrent mode : Normal\r\n", true, 4660,
         3 + 27 * 256, 2, 1},
        {"four version numbers", "Q2M-WEB S/N:1 Version 1.2.3.4 Current mode : test", true, 1,
         0x04030201, 5, 3},
        {"the word right after the keyword loses its first letter",
         "S/N: 5\r\nVersion 1\r\nCurrent mode normal\r\n", true, 5, 1, 2, 0},
        {"colon, blank and the word in any case", "S/N: 5 Version 1 Current mode : ADVANCED\r",
         true, 5, 1, 2, 2},
        {"the first word of the table decides",
         "Q718-WEB Q718-IP S/N: 9 Version 2 Current mode : x", true, 9, 2, 3, 0},
        {"a word with a blank after it is no mode", "S/N:1 Version 1 Current mode : accept \r\n",
         true, 1, 1, 2, 0},
        {"serial and version numbers wrap", "S/N: 70000 Version 1.300.2.259 Current mode : Accept",
         true, static_cast<std::uint16_t>(70000), 1 + (44 << 8) + (2 << 16) + (3u << 24), 2, 4},
        {"a version part without a point after it ends the list",
         "S/N: 1 Version 7.8-9.1 Current mode : normal", true, 1, 7 + (8 << 8), 2, 1},
        {"the keyword ends with its blank", "S/N: 1 Version 1 Current mode: normal", false, 0, 0, 0,
         0},
        {"no mode keyword", "S/N: 5\r\nVersion 1.2\r\n", false, 0, 0, 0, 0},
        {"no serial keyword", "Version 1.2 Current mode : normal", false, 0, 0, 0, 0},
        {"the serial before the model word is not seen",
         "S/N: 5 Q718-IP Version 1 Current mode : x", false, 0, 0, 0, 0},
        {"keyword at the very end: no letter, mode 0", "S/N: 5 Version 1 Current mode ", true, 5, 1,
         2, 0},
    };
    for (const auto& c : cases) {
        std::uint16_t serial = 0;
        std::uint32_t version = 0;
        // Mode starts at -1, so an expected 0 has to be written by the parser and cannot be a
        // leftover.
        std::int32_t type = 0, mode = -1;
        ASSERT_EQ(ParseCvtInfo(c.text, &serial, &version, &type, &mode), c.ok) << c.what;
        // A failed parse promises nothing about the outputs, so they are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(serial, c.serial) << c.what;
        EXPECT_EQ(version, c.version) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
    }
}

// The search runs forward in the order serial number, version, mode, and each step starts where
// the last one ended. A null output skips its step. Here the mode comes first in the text: it is
// found when asked for alone, and missed once the serial number has moved the search past it.
TEST(TextReply, OutputsNotAskedForDoNotMoveTheSearch) {
    const std::string text = "Current mode : Test\r\nS/N: 12\r\nVersion 4\r\n";
    std::int32_t mode = -1;
    EXPECT_TRUE(ParseCvtInfo(text, nullptr, nullptr, nullptr, &mode));
    EXPECT_EQ(mode, 3);
    std::uint16_t serial = 0;
    EXPECT_FALSE(ParseCvtInfo(text, &serial, nullptr, nullptr, &mode))
        << "after the serial number the mode keyword lies behind the search";
}

// The views are not terminated and more digits or letters follow in memory, so a parser that ran
// on to a terminator would read 1234 instead of 12.
TEST(TextReply, ParseCvtInfoReadsNothingPastTheText) {
    const std::string buffer = "S/N: 1234 Version 5.6 Current mode : normal";
    // Cut in the middle of each number and word: what lies behind the cut is not the text.
    std::uint16_t serial = 0;
    std::uint32_t version = 0;
    std::int32_t type = 0, mode = 0;
    std::string_view upToSerial(buffer.data(), 7); // "S/N: 12"
    EXPECT_TRUE(ParseCvtInfo(upToSerial, &serial, nullptr, nullptr, nullptr));
    EXPECT_EQ(serial, 12);
    // Twenty characters take in the point after the 5 but not the 6, so the list ends after one
    // part and the version is 5.
    std::string_view upToVersion(buffer.data(), 20); // "... Version 5"
    EXPECT_TRUE(ParseCvtInfo(upToVersion, &serial, &version, &type, nullptr));
    EXPECT_EQ(version, 5u);
    std::string_view upToWord(buffer.data(), buffer.size() - 2); // "... Current mode : norm"
    EXPECT_TRUE(ParseCvtInfo(upToWord, &serial, &version, &type, &mode));
    EXPECT_EQ(mode, 0) << "a cut word is no mode";
}

// Holds the emulator and the parser to the same format, for the long reply and the short line. An
// empty word leaves the wording to the emulator; the odd spellings check that letter case does not
// matter.
TEST(TextReply, TheEmulatorsReplyParsesToItsOwnSettings) {
    struct Case {
        int type;
        int mode;
        std::string word;
    } cases[] = {{2, 1, ""}, {3, 2, "aDVANCED"}, {4, 3, "TEST"}, {5, 4, "accept"}, {2, 0, ""}};
    for (const auto& c : cases) {
        emu::ConverterModel m;
        m.type = c.type;
        m.mode = c.mode;
        m.modeWord = c.word;
        m.serial = 31337;
        // The third number is 0, so the expected value has no term for bits 16 to 23.
        m.version = {3, 27, 0, 9};
        std::uint16_t serial = 0;
        std::uint32_t version = 0;
        std::int32_t type = 0, mode = -1;
        ASSERT_TRUE(
            ParseCvtInfo(emu::joined(emu::infoReply(m, 3)), &serial, &version, &type, &mode))
            << c.type;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(mode, c.mode) << c.word;
        EXPECT_EQ(serial, 31337);
        EXPECT_EQ(version, 3u + (27u << 8) + (9u << 24));
        std::uint16_t shortSerial = 0;
        std::int32_t shortMode = -1;
        ASSERT_TRUE(ParseShortInfo(emu::shortInfo(m), &shortSerial, &shortMode));
        EXPECT_EQ(shortSerial, 31337);
        EXPECT_EQ(shortMode, c.mode);
    }
}

// The number on the line is one less than the mode returned: 2 gives 3 and 0 gives 1. Both parts
// are required, and the serial number has to come before the mode.
TEST(TextReply, ShortInfo) {
    struct Case {
        const char* line;
        bool ok;
        std::uint16_t serial;
        std::int32_t mode;
    } cases[] = {
        {"S/N: 4660, Mode: 2\r\n", true, 4660, 3},
        {"S/N:7 Mode:0", true, 7, 1},
        {"S/N: 7", false, 0, 0},
        {"Mode: 1 S/N: 7", false, 0, 0},
        {"Mode: 1", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::uint16_t serial = 0;
        std::int32_t mode = 0;
        ASSERT_EQ(ParseShortInfo(c.line, &serial, &mode), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(serial, c.serial) << c.line;
            EXPECT_EQ(mode, c.mode) << c.line;
        }
    }
}

// The mapper gets the bytes that follow the leading 0x02. H and then C means that the controller
// was not found, whatever comes after; everything else here, including a reply too short to hold
// both letters, is an unknown converter error.
TEST(TextReply, ErrorRepliesAndLines) {
    struct Error {
        std::string after;
        std::int32_t code;
    } errors[] = {{"HC", TX_E_CTR_NOT_FOUND}, {"HCX", TX_E_CTR_NOT_FOUND}, {"Hx", TX_E_CVT_UNKNOWN},
                  {"XC", TX_E_CVT_UNKNOWN},   {"H", TX_E_CVT_UNKNOWN},     {"", TX_E_CVT_UNKNOWN}};
    for (const auto& e : errors)
        EXPECT_EQ(
            MapErrorReply(reinterpret_cast<const std::uint8_t*>(e.after.data()), e.after.size()),
            e.code)
            << e.after;

    // takeLine drops at most one leading LF, cuts at the first CR and removes that CR with an LF
    // directly behind it. So "\n\nx\r" keeps its second LF, and "a\r\r\n" leaves "\r\n" for the
    // next call. An empty line is a result; without a CR there is none, and the buffer stays as it
    // was.
    struct Line {
        std::string buffer;
        std::optional<std::string> line;
        std::string rest;
    } lines[] = {
        {"\nabc\r\ndef", "abc", "def"}, {"\r\n", "", ""},       {"abc", std::nullopt, "abc"},
        {"a\r\r\n", "a", "\r\n"},       {"\n\nx\r", "\nx", ""}, {"x\r\r", "x", "\r"},
    };
    for (auto l : lines) {
        // takeLine shortens the buffer it is given, so it works on a copy and the original remains
        // for the messages.
        std::string buffer = l.buffer;
        EXPECT_EQ(takeLine(buffer), l.line) << l.buffer;
        EXPECT_EQ(buffer, l.rest) << l.buffer;
    }
}

TEST(TextReply, Cp1251) {
    // C0 to FF map to one unbroken run of Cyrillic letters, from А to я. A8, B8, B9 and 88 lie
    // outside that run and need entries of their own.
    EXPECT_EQ(FromCp1251("A \xC0\xFF\xA8\xB8\xB9\x88\xC3\xEE\xF2\xEE\xE2"), u"A АяЁё№€Готов");
}

// The callback returns 1 when it accepts the device and 0 when it does not. Without a reply it
// goes by the kind already in the record; with one, it fills the record from the parsed text.
TEST(ProbeCallback, FillsTheDeviceRecordFromTheInformationReply) {
    KL_DeviceInfo info{};
    info.kind = 1;
    EXPECT_EQ(serialProbeCallback(nullptr, 0, nullptr, &info, 0, 0, 0), 1);
    EXPECT_EQ(info.cvtType, 2) << "kind 1 that does not answer: the Dorvel converter type 2";
    info.kind = 5;
    EXPECT_EQ(serialProbeCallback(nullptr, 0, nullptr, &info, 0, 0, 0), 1);
    EXPECT_EQ(info.cvtTypeCopy, 1);

    // The text does contain a line feed, but at the very start, where it does not count.
    EXPECT_EQ(serialProbeCallback("\nS/N:1", 6, nullptr, &info, 0, 0, 0), 0)
        << "no line feed after the second character";
    emu::ConverterModel m;
    m.type = 4;
    m.mode = 2;
    m.serial = 777;
    std::string reply = emu::joined(emu::infoReply(m, 1));
    ASSERT_EQ(serialProbeCallback(reply.data(), static_cast<std::int32_t>(reply.size()), nullptr,
                                  &info, 0, 0, 0),
              1);
    // Replaces the 2 and the 1 that the calls without a reply left in these two fields, as the
    // record is shared by all the calls.
    EXPECT_EQ(info.cvtType, 4);
    EXPECT_EQ(info.cvtTypeCopy, 4);
    EXPECT_EQ(info.serial, 777u);
    EXPECT_EQ(info.version, 0x04030201u);
    EXPECT_EQ(info.mode, 2);
    // The same reply without its mode must be refused, although the serial number, version and
    // type are still there.
    m.text.noMode = true;
    reply = emu::joined(emu::infoReply(m, 1));
    EXPECT_EQ(serialProbeCallback(reply.data(), static_cast<std::int32_t>(reply.size()), nullptr,
                                  &info, 0, 0, 0),
              0)
        << "no mode: not a converter of the family";
}
