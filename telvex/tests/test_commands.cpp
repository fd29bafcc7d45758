// The command codec: the bytes of every request, checked against the line emulator (written from
// the wire description with a codec of its own), and the classification and decoding of replies.
#include "CtrCommands.h"
#include "EmuFrame.h"
#include "Errors.h"
#include "FrameCodec.h"
#include "LineEmulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

using namespace telvex;
using frame::Bytes;

namespace {

// The result code a codec call raises, 0 when it raises nothing.
std::int32_t codeOf(const std::function<void()>& call) {
    // Turns just tx_error into a number. Any other exception passes through to the test framework
    // and fails the test, so it cannot be mistaken for a result code.
    try {
        call();
        return 0;
    } catch (const tx_error& e) {
        return e.code();
    }
}

// A moment of the local calendar, in seconds since the epoch.
long long localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so February 2031 is stored as year 131,
    // month 1.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime find out whether summer time applies on that date. A fixed 0 or
    // 1 could shift the moment by an hour in some time zones.
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

// A line with one controller: the request payload goes out as a frame, the reply payload comes
// back through the emulator's own frame receiver.
struct Line {
    emu::LineEmulator emulator;
    explicit Line(std::uint8_t address = 7, std::uint16_t serial = 1003) {
        emu::EmuController c;
        c.address = address;
        c.serial = serial;
        c.type = 0x25;
        // The low byte is the major number and the high byte the minor one: 0x0602 stands for 2.6.
        c.version = 0x0602;
        c.infoLines = {"Q2M-NET hall 3", "second line"};
        c.infoFlags = 2;
        // A stopped clock shows the same registers whenever it is read: 28 Feb 2031 23:59:58.
        c.clockStopped = true;
        // The moment is built from local time because the clock registers show local calendar
        // fields. The clock state case below expects exactly these fields in BCD.
        c.stoppedAt = localMoment(2031, 2, 28, 23, 59, 58);
        // Memory is keyed by bank in bits 24 and up, page in bits 16 to 23 and the address below.
        // Pointers are byte addresses of 8-byte events with the high byte first, here at 8 and 9,
        // so 0x0010 is 16 / 8 = event 2.
        c.memory[(0xD0u << 16) | 9] = 0x10;                // write pointer: event 2
        // Key records start at 0xC0 and take 8 bytes, so a top of 0x00F0 means (0xF0 - 0xC0) / 8 =
        // 6 records. Address 191 holds the low byte and 190 the high one.
        c.memory[(1u << 24) | (0xA0u << 16) | 191] = 0xF0; // key top of bank 1: 6 records
        emulator.addController(c);
    }
    // The reply payload; empty when the line stays silent.
    Bytes ask(const Bytes& payload) {
        // The payload passes through the library's encoder on the way out, while the reply is
        // unpacked by the emulator's receiver. A mistake in the library's framing is therefore not
        // cancelled out by the same mistake on the other side.
        Bytes wire = frame::encode(payload.data(), payload.size());
        emu::FrameReceiver receiver;
        // The receiver lives outside both loops, so a reply split over several pieces is still put
        // together. The first complete frame ends the search and whatever follows it is dropped.
        for (const Bytes& piece : emulator.receive(wire.data(), wire.size()))
            for (std::uint8_t b : piece)
                if (auto reply = receiver.push(b))
                    return *reply;
        return {};
    }
};

// An acknowledgement carries this byte twice after a zero count. A refusal has it once, followed
// by 0x00.
constexpr std::uint8_t kU = 'U';

} // namespace

// Checks each request twice: its bytes against a written-out payload, then its meaning by letting
// a fresh emulator answer it. The same request object is afterwards used to decode the reply, so
// its size limits are tried on a real answer too.
TEST(CtrCommands, RequestBytesAndTheEmulatorsAnswers) {
    const std::uint8_t two[] = {0x01, 0x02};
    struct Case {
        const char* what;
        ctr::Request request;
        // A payload starts with 0x01, the address and the command number. Memory commands go on
        // with bank, page, count and the address with its high byte first, so a read of 4 bytes at
        // 300 ends in 0x04, 0x01, 0x2C.
        Bytes payload; // to the controller at address 7
        // replySize caps the data handed on and minData is the least that is accepted. The version
        // query has 5 and 4, so one missing byte is tolerated. The memory reads have equal values,
        // so a short reply to them is an error.
        std::size_t replySize, minData;
        bool shortForm;
        ctr::ReplyKind answer; // the emulator's reply
        // Empty for acknowledgements. For refusals it is not compared at all, because decoding
        // raises an error before there are data.
        Bytes data;            // its data as the codec takes them
    } cases[] = {
        {"version",
         ctr::version(),
         {0x01, 7, 9},
         5,
         4,
         false,
         ctr::ReplyKind::Data,
         {0x1F, 0, 0, 0, 0}},
        {"clock memory read",
         ctr::readMemory(ctr::kCmdReadMem, 0, ctr::kPageClock, ctr::kEmergencyUnlockAt, 1),
         {0x01, 7, 2, 0x00, 0xD0, 0x01, 0x00, 0x15},
         1,
         1,
         true,
         ctr::ReplyKind::Data,
         {0x00}},
        {"EEPROM read of models 1 and 7",
         ctr::readMemory(ctr::kCmdReadMemLintor, 1, ctr::kPageEeprom, 300, 4),
         {0x01, 7, 4, 0x01, 0xA0, 0x04, 0x01, 0x2C},
         4,
         4,
         true,
         ctr::ReplyKind::Data,
         {0x55, 0x55, 0x55, 0x55}}, // free key records
        {"EEPROM write",
         ctr::writeMemory(ctr::kCmdWriteMem, 0, ctr::kPageEeprom, ctr::kPowerConfigAt, two, 2),
         {0x01, 7, 3, 0x00, 0xA0, 0x02, 0x00, 0xA8, 0x01, 0x02},
         0,
         0,
         true,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"EEPROM write of models 1 and 7",
         ctr::writeMemory(ctr::kCmdWriteMemLintor, 1, ctr::kPageEeprom, 0x1234, two, 1),
         {0x01, 7, 5, 0x01, 0xA0, 0x01, 0x12, 0x34, 0x01},
         0,
         0,
         true,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"open lock: the low byte twice",
         ctr::openLock(0x102),
         {0x01, 7, 7, 0x02, 0x02},
         0,
         0,
         true,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"close lock",
         ctr::closeLock(),
         {0x01, 7, 8},
         0,
         0,
         false,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"registers: count, first",
         ctr::readRegs(5, 3),
         {0x01, 7, 6, 3, 5},
         3,
         0,
         false,
         ctr::ReplyKind::Data,
         {5, 6, 7}},
        {"ports",
         ctr::readPorts(),
         {0x01, 7, 10},
         4,
         0,
         false,
         ctr::ReplyKind::Data,
         {0x0F, 0x00, 0x01, 0x80}},
        {"devices, long time in tenths",
         ctr::controlDevices(9, 3000),
         {0x01, 7, 14, 0x89, 30},
         0,
         0,
         false,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"devices, short time",
         ctr::controlDevices(2, 200),
         {0x01, 7, 14, 0x82, 200},
         0,
         0,
         false,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"fire mode on",
         ctr::setFireMode(true),
         {0x01, 7, 18, 1},
         0,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"fire information",
         ctr::getFireInfo(),
         {0x01, 7, 19},
         4,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"fire configuration with its reply",
         ctr::setFireConfig(0x1FF, 2, true),
         {0x01, 7, 19, 0xFF, 0x02},
         4,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"fire configuration without",
         ctr::setFireConfig(1, 2, false),
         {0x01, 7, 19, 1, 2},
         0,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"security mode 3 goes as 2",
         ctr::setSecurMode(3),
         {0x01, 7, 20, 2},
         0,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"security information",
         ctr::getSecurInfo(),
         {0x01, 7, 21},
         3,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"security configuration",
         ctr::setSecurConfig(1, 2, true),
         {0x01, 7, 21, 1, 2},
         3,
         0,
         false,
         ctr::ReplyKind::Refusal,
         {}},
        {"controller mode 3 goes as 2",
         ctr::setCtrMode(3),
         {0x01, 7, 22, 2},
         1,
         0,
         false,
         ctr::ReplyKind::Data,
         {2}},
        {"controller mode read",
         ctr::getCtrMode(),
         {0x01, 7, 22},
         1,
         1,
         false,
         ctr::ReplyKind::Data,
         {0}},
        {"power state",
         ctr::getElectroState(),
         {0x01, 7, 17},
         3,
         0,
         false,
         ctr::ReplyKind::Data,
         {1, 0, 0}},
        {"power on, long form",
         ctr::setElectroPower(true),
         {0x01, 7, 16, 1},
         0,
         0,
         false,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"power off",
         ctr::setElectroPower(false),
         {0x01, 7, 16, 0},
         0,
         0,
         false,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"take the stored address",
         ctr::takeAddress(),
         {0x01, 7, 11},
         0,
         0,
         false,
         ctr::ReplyKind::Acknowledgement,
         {}},
        {"clock state: clock, event pointers, last key",
         ctr::readClockState(ctr::kCmdReadMem),
         {0x01, 7, 2, 0x00, 0xD0, 18, 0x00, 0x00},
         18,
         18,
         true,
         ctr::ReplyKind::Data,
         {0xD8, 0x59, 0x23, 5, 0x28, 0x02, 0x31, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"key top of bank 1, models 1 and 7",
         ctr::readKeyTop(ctr::kCmdReadMemLintor, 1),
         {0x01, 7, 4, 0x01, 0xA0, 0x02, 0x00, 0xBE},
         2,
         2,
         true,
         ctr::ReplyKind::Data,
         {0x00, 0xF0}},
    };
    for (const auto& c : cases) {
        Bytes payload = ctr::payload(7, c.request);
        EXPECT_EQ(payload, c.payload) << c.what;
        EXPECT_EQ(c.request.replySize, c.replySize) << c.what;
        EXPECT_EQ(c.request.minData, c.minData) << c.what;
        EXPECT_EQ(c.request.shortForm, c.shortForm) << c.what;
        // A new line for each case keeps the cases independent. The controller mode read expects 0
        // although the case before it sets a mode, which would not hold on a shared controller.
        Line line;
        Bytes reply = line.ask(payload);
        // Stops the test here, since a rejected frame gets no proper reply and the checks below
        // would then report a misleading classification.
        ASSERT_EQ(line.emulator.rejectedFrames(), 0) << c.what << ": the emulator read the frame";
        EXPECT_EQ(ctr::classifyReply(reply), c.answer) << c.what;
        // A refusal is recognised from the reply alone, but it becomes an error in replyData,
        // which is where callers meet it.
        if (c.answer == ctr::ReplyKind::Refusal)
            EXPECT_EQ(codeOf([&] { ctr::replyData(reply, c.request); }), TX_E_CTR_REFUSED)
                << c.what;
        else
            EXPECT_EQ(ctr::replyData(reply, c.request), c.data) << c.what;
    }
}

// Uses the emulator's fault switches to get damaged or refusing replies that still arrive as
// proper frames, so the errors come from replyData and not from the frame receiver.
TEST(CtrCommands, RepliesTheEmulatorSpoils) {
    struct Case {
        const char* what;
        std::function<void(emu::Faults&)> fault;
        ctr::Request request;
        // 0 means that decoding raises nothing. The version query with 4 bytes gets there because
        // 4 is its minimum, whereas the memory read asks for 4 and gets 3.
        std::int32_t result;
    } cases[] = {
        {"a memory read one byte short", [](emu::Faults& f) { f.shortReplies = 1; },
         ctr::readMemory(ctr::kCmdReadMem, 1, ctr::kPageEeprom, 0, 4), TX_E_BAD_ANSWER},
        {"a version reply of 4 bytes still does", [](emu::Faults& f) { f.shortReplies = 1; },
         ctr::version(), 0},
        {"a refused version query", [](emu::Faults& f) { f.refuse = 1; }, ctr::version(),
         TX_E_CTR_REFUSED},
        {"a refused write", [](emu::Faults& f) { f.refuse = 1; },
         ctr::writeMemory(ctr::kCmdWriteMem, 0, ctr::kPageClock, 21, &kU, 1), TX_E_CTR_REFUSED},
    };
    for (const auto& c : cases) {
        Line line;
        // The fault has to be set before the request goes out, because it acts on the answer the
        // emulator gives to it.
        c.fault(line.emulator.faults());
        Bytes reply = line.ask(ctr::payload(7, c.request));
        EXPECT_EQ(codeOf([&] { ctr::replyData(reply, c.request); }), c.result) << c.what;
    }
}

// Feeds replies written by hand to the codec, with no emulator between, to reach combinations a
// well-behaved controller does not send, such as data in answer to a power command.
TEST(CtrCommands, ReplyClassificationAndData) {
    struct Case {
        const char* what;
        // A reply is 0x02, address, command, a data count, one more byte and then the data from
        // index 5. Fewer than six bytes, as in the five-byte case, count as Short.
        Bytes reply;
        // Kept apart from the result because one kind can end either way. An acknowledgement
        // satisfies closeLock, which needs no data, but fails version, which needs at least 4
        // bytes.
        ctr::ReplyKind kind;
        ctr::Request request;
        std::int32_t result;
        // For version the six bytes after the header come back as five, the reply size. A power
        // command has reply size 0, so its one data byte is dropped without an error.
        Bytes data;
    } cases[] = {
        {"acknowledgement",
         {0x02, 7, 8, 0, kU, kU},
         ctr::ReplyKind::Acknowledgement,
         ctr::closeLock(),
         0,
         {}},
        {"acknowledgement where data are needed",
         {0x02, 7, 9, 0, kU, kU},
         ctr::ReplyKind::Acknowledgement,
         ctr::version(),
         TX_E_BAD_ANSWER,
         {}},
        {"acknowledgement where the mode byte is due",
         {0x02, 7, 22, 0, kU, kU},
         ctr::ReplyKind::Acknowledgement,
         ctr::getCtrMode(),
         TX_E_BAD_ANSWER,
         {}},
        {"acknowledgement of a mode set (its byte is not passed on)",
         {0x02, 7, 22, 0, kU, kU},
         ctr::ReplyKind::Acknowledgement,
         ctr::setCtrMode(2),
         0,
         {}},
        {"refusal",
         {0x02, 7, 18, 0, kU, 0x00},
         ctr::ReplyKind::Refusal,
         ctr::setFireMode(true),
         TX_E_CTR_REFUSED,
         {}},
        {"data cut to the reply size",
         {0x02, 7, 9, 6, 0, 0x1F, 1, 2, 3, 4, 5},
         ctr::ReplyKind::Data,
         ctr::version(),
         0,
         {0x1F, 1, 2, 3, 4}},
        {"data shorter than needed",
         {0x02, 7, 9, 3, 0, 0x1F, 1, 2},
         ctr::ReplyKind::Data,
         ctr::version(),
         TX_E_BAD_ANSWER,
         {}},
        {"shorter data, none needed",
         {0x02, 7, 19, 2, 0, 9, 8},
         ctr::ReplyKind::Data,
         ctr::getFireInfo(),
         0,
         {9, 8}},
        {"data to a command that asks for none",
         {0x02, 7, 16, 1, 0, 1},
         ctr::ReplyKind::Data,
         ctr::setElectroPower(true),
         0,
         {}},
        {"five bytes",
         {0x02, 7, 9, 0, kU},
         ctr::ReplyKind::Short,
         ctr::closeLock(),
         TX_E_BAD_ANSWER,
         {}},
        {"nothing", {}, ctr::ReplyKind::Short, ctr::closeLock(), TX_E_BAD_ANSWER, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ctr::classifyReply(c.reply), c.kind) << c.what;
        // Declared outside the lambda so that it stays empty when replyData raises. The comparison
        // below then holds for the failing cases as well, whose expected data are empty.
        Bytes data;
        EXPECT_EQ(codeOf([&] { data = ctr::replyData(c.reply, c.request); }), c.result) << c.what;
        EXPECT_EQ(data, c.data) << c.what;
    }
}

// Values that do not fit their byte must raise an error while the request is built, before there
// is anything to send, and not be cut silently to their low bits.
TEST(CtrCommands, ValuesThatCannotBeSentAreRefused) {
    // The fields are the stop flag, then year, month, day, hour, minute and second. Here each is
    // within its own range, so it takes a check against the length of the month to find the
    // mistake.
    TX_CtrClock feb30{0, 2024, 2, 30, 1, 1, 1};
    TX_CtrClock minute60{0, 2024, 5, 5, 1, 60, 1};
    struct Case {
        const char* what;
        // Held as a callable because the error arises during building. Calling the function inside
        // the table would throw before codeOf could catch it.
        std::function<void()> build;
    } cases[] = {
        {"no registers", [] { ctr::readRegs(5, 0); }},
        {"a time between a byte and 2550", [] { ctr::controlDevices(2, 300); }},
        {"2550 itself", [] { ctr::controlDevices(2, 2550); }},
        {"a negative time", [] { ctr::controlDevices(2, -1); }},
        {"a time beyond 25.5 s in tenths", [] { ctr::controlDevices(2, 25600); }},
        {"a negative information line", [] { ctr::infoLine(1003, -1); }},
        {"an information line beyond a byte", [] { ctr::infoLine(1003, 255); }},
        {"30 February", [&] { ctr::encodeClock(feb30); }},
        {"minute 60", [&] { ctr::encodeClock(minute60); }},
        {"controller mode 0", [] { ctr::setCtrMode(0); }},
        {"controller mode 257", [] { ctr::setCtrMode(257); }},
        {"the lowest controller mode value", [] { ctr::setCtrMode(INT32_MIN); }},
        {"security mode -1", [] { ctr::setSecurMode(-1); }},
        {"the lowest security mode value", [] { ctr::setSecurMode(INT32_MIN); }},
        {"the highest security mode value", [] { ctr::setSecurMode(INT32_MAX); }},
    };
    // Times up to 255 go as they are and those above 2550 are divided by 100, so 256 to 2550 has
    // no form. 25600 would give 256, one more than a byte holds. INT32_MIN is tried as a mode
    // because subtracting one from it before the range check would overflow.
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(c.build), TX_E_INVALIDARG) << c.what;
    EXPECT_EQ(ctr::infoLine(1003, 254).payload.back(), 255) << "the last line that fits";
    EXPECT_EQ(ctr::controlDevices(1, 255).data, (Bytes{0x81, 0xFF})) << "the longest short time";
    // Long times also set bit 3 of the device byte, so device 1 turns from 0x81 into 0x89. 2551 /
    // 100 is cut to 25.
    EXPECT_EQ(ctr::controlDevices(1, 2551).data, (Bytes{0x89, 25})) << "the shortest in tenths";
    // Modes count from one for the caller and from zero on the wire, which gives the range 1 to
    // 256 for one byte.
    EXPECT_EQ(ctr::setCtrMode(1).data, Bytes{0x00}) << "the first mode";
    EXPECT_EQ(ctr::setSecurMode(256).data, Bytes{0xFF}) << "the last mode the byte holds";
}

TEST(CtrCommands, ConverterLevelRequestsAgainstTheEmulator) {
    Line line(3, 1003);
    auto byAddress = ctr::infoByAddress(3);
    // Asking by address puts 0xFF where the high byte of a serial number would stand.
    EXPECT_EQ(byAddress.payload, (Bytes{0x20, 3, 0xFF, 0xFD, 0x00}));
    EXPECT_EQ(byAddress.minReply, 15u);
    Bytes reply = line.ask(byAddress.payload);
    // Stops the test before a reply that is too short is decoded.
    ASSERT_GE(reply.size(), byAddress.minReply);
    ctr::CtrInfoReply info = ctr::decodeInfoByAddress(reply);
    EXPECT_EQ(info.type, 0x25);
    EXPECT_EQ(info.version, 0x0602);
    EXPECT_EQ(info.lines, 2);
    EXPECT_EQ(info.flags, 2);
    EXPECT_EQ(info.serial, 1003);

    auto bySerial = ctr::infoBySerial(1003);
    // The serial number goes low byte first: 1003 is 0x03EB, sent as 0xEB, 0x03. Memory addresses
    // go the other way round.
    EXPECT_EQ(bySerial.payload, (Bytes{0x20, 0xEB, 0x03, 0xFD, 0x00}));
    EXPECT_EQ(bySerial.minReply, 12u);
    EXPECT_EQ(ctr::decodeInfoBySerial(line.ask(bySerial.payload)).address, 3);

    auto secondLine = ctr::infoLine(1003, 1);
    EXPECT_EQ(secondLine.payload, (Bytes{0x20, 0xEB, 0x03, 0xFD, 0x02}));
    EXPECT_EQ(secondLine.minReply, 7u);
    Bytes text = ctr::decodeInfoLine(line.ask(secondLine.payload));
    EXPECT_EQ(std::string(text.begin(), text.end()), "second line");

    // Comes after the queries above, since they expect the controller at address 3 and this moves
    // it to 9. The check looks it up by serial number for the same reason.
    auto move = ctr::setAddressBySerial(1003, 9);
    EXPECT_EQ(move.payload, (Bytes{0x21, 0xEB, 0x03, 0xF0, 0x01, 9}));
    EXPECT_EQ(move.minReply, 8u);
    EXPECT_GE(line.ask(move.payload).size(), move.minReply);
    EXPECT_EQ(line.emulator.controllerBySerial(1003)->address, 9);

    // Shortens the reply kept from the first query. It falls below the minimum only because the
    // emulator answers with exactly 15 bytes.
    reply.pop_back();
    EXPECT_EQ(codeOf([&] { ctr::decodeInfoByAddress(reply); }), TX_E_BAD_ANSWER) << "14 bytes";
    // One byte below the minimum of 12, as the 6 bytes in the next check are one below 7. Seven
    // zero bytes are enough for an information line and give an empty text.
    EXPECT_EQ(codeOf([&] { ctr::decodeInfoBySerial(Bytes(11, 0)); }), TX_E_BAD_ANSWER);
    EXPECT_EQ(codeOf([&] { ctr::decodeInfoLine(Bytes(6, 0)); }), TX_E_BAD_ANSWER);
    EXPECT_TRUE(ctr::decodeInfoLine(Bytes(7, 0)).empty()) << "an empty line";
}

TEST(CtrCommands, ClockKeyPointerModeAndPowerValues) {
    TX_CtrClock set{1, 2031, 2, 28, 23, 59, 58};
    // The order is seconds, minutes, hours, weekday, day, month, year. The stop flag is the top
    // bit of the seconds: 0x58 with 0x80 gives 0xD8.
    auto clock = ctr::encodeClock(set);
    EXPECT_EQ(Bytes(clock.begin(), clock.end()), (Bytes{0xD8, 0x59, 0x23, 5, 0x28, 0x02, 0x31}))
        << "BCD with the stop flag; 28 Feb 2031 is a Friday";
    // The registers hold two year digits, so decoding needs the current year to choose the
    // century. With 2026 the digits 31 become 2031.
    TX_CtrClock back = ctr::decodeClock(clock.data(), 2026);
    EXPECT_EQ(std::memcmp(&back, &set, sizeof back), 0);

    const std::uint8_t number[6] = {1, 2, 3, 4, 5, 6};
    TX_KeyNum key{};
    // A marker that shows whether decoding writes outside the length and the six key bytes.
    key.unused[0] = 0x77;
    ctr::decodeKeyNum(number, false, &key);
    EXPECT_EQ(key.length, 6);
    EXPECT_EQ(Bytes(key.bytes, key.bytes + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    ctr::decodeKeyNum(number, true, &key);
    EXPECT_EQ(Bytes(key.bytes, key.bytes + 6), (Bytes{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(key.unused[0], 0x77) << "the rest of the record is left alone";

    struct Pointer {
        std::uint8_t high, low;
        std::int32_t capacity;
        // A pointer is valid when it is a multiple of 8 and its index lies below the capacity. 40
        // gives 5, 13 is no multiple, 0x1FF8 gives 1023, and 0x2000 gives 1024, which is one too
        // many. With capacity 0 even pointer 0 is invalid.
        std::optional<std::int32_t> index;
    } pointers[] = {{0, 40, 1024, 5},
                    {0, 13, 1024, std::nullopt},
                    {0x20, 0, 1024, std::nullopt},
                    {0x1F, 0xF8, 1024, 1023},
                    {0, 0, 0, std::nullopt}};
    for (const auto& p : pointers) {
        const std::uint8_t b[2] = {p.high, p.low};
        EXPECT_EQ(ctr::eventIndex(b, p.capacity), p.index) << int(p.high) << " " << int(p.low);
    }

    struct Ring {
        // The distance wraps at the capacity: from 98 to 2 in a ring of 100 is 2 - 98 + 100 = 4.
        // Equal pointers mean no new events, not a full ring.
        std::int32_t write, read, capacity, count;
    } rings[] = {{2, 98, 100, 4}, {2, 1022, 1024, 4}, {7, 7, 1024, 0}, {9, 3, 1024, 6}};
    for (const auto& r : rings)
        EXPECT_EQ(ctr::newEventCount(r.write, r.read, r.capacity), r.count)
            << r.read << " -> " << r.write << " of " << r.capacity;

    struct Top {
        std::uint8_t high, low;
        // The index is (top - 0xC0) / record size, rounded down, with 8 bytes per record or 4 for
        // short keys. 0x0100 gives 64 / 8 = 8 or 64 / 4 = 16. A top of zero stands for a full bank
        // and gives the capacity, while other tops below 0xC0 give 0.
        std::int32_t flags, index;
    } tops[] = {{0x00, 0x00, 0, 1000}, {0x00, 0xC0, 0, 0},
                {0x01, 0x00, 0, 8},    {0x01, 0x00, CtrFlagShortKeys, 16},
                {0x00, 0x10, 0, 0},    {0x00, 0xC7, 0, 0},
                {0x00, 0xC8, 0, 1}};
    for (const auto& t : tops) {
        const std::uint8_t b[2] = {t.high, t.low};
        EXPECT_EQ(ctr::keyTopIndex(b, 1000, t.flags), t.index)
            << int(t.high) << " " << int(t.low) << " flags " << t.flags;
    }

    // The drift is an unsigned number of seconds, so a clock 90 seconds ahead and one 90 seconds
    // behind give the same value.
    const std::int64_t at = localMoment(2031, 2, 28, 23, 59, 58);
    const TX_CtrClock shown{0, 2031, 2, 28, 23, 59, 58};
    EXPECT_EQ(ctr::clockDrift(shown, at), 0u);
    EXPECT_EQ(ctr::clockDrift(shown, at - 90), 90u) << "a clock ahead";
    EXPECT_EQ(ctr::clockDrift(shown, at + 90), 90u) << "a clock behind";

    // 0x0B is binary 1011. Its low bits hold 3, which gives mode 4 because modes count from one,
    // and the set bit above them comes out in the flags as 2.
    ctr::CtrMode mode = ctr::decodeCtrMode(0x0B);
    EXPECT_EQ(mode.mode, 4);
    EXPECT_EQ(mode.flags, 2);

    TX_CtrTimeZone zone{0x7F, 8, 30, 22, 15, {}, 3};
    // Setting A is cut to its low byte, 0x112 to 0x12. The times are stored in BCD, so 30 minutes
    // become 0x30, and the eighth byte is the CRC of the seven before it.
    auto block = ctr::encodePowerConfig(zone, 0x112, 7);
    const std::uint8_t seven[] = {0x7F, 0x08, 0x30, 0x22, 0x15, 0x12, 0x07};
    EXPECT_EQ(Bytes(block.begin(), block.end() - 1), Bytes(seven, seven + 7));
    EXPECT_EQ(block[7], ctr::Crc8(seven, 7));
    TX_CtrElectroConfig config{};
    // A mode different from the zone's own 3, to show that decoding leaves this field as the
    // caller had it.
    config.zone6.mode = 4;
    ctr::decodePowerConfig(block.data(), &config);
    EXPECT_EQ(config.powerA, 0x12);
    EXPECT_EQ(config.powerB, 7);
    EXPECT_EQ(config.zone6.beginMinute, 30);
    EXPECT_EQ(config.zone6.mode, 4) << "the mode is not stored in the block";
    // Inverting the CRC byte makes it wrong for sure. config still holds 0x12 from the first
    // decoding, so the 0 expected next must have been written and is no leftover.
    block[7] ^= 0xFF;
    ctr::decodePowerConfig(block.data(), &config);
    EXPECT_EQ(config.powerA, 0) << "a broken CRC gives no settings";
    EXPECT_EQ(config.zone6.endHour, 22) << "but still the zone";
}

TEST(CtrCommands, VersionReplyFlags) {
    struct Case {
        const char* what;
        ctr::VersionBytes reply;
        // The high nibble of the first byte counts units of 8 KB: 1 gives 8192, 8 gives 65536 and
        // 0 gives no memory.
        std::uint32_t memory;
        // Reversed keys are reported by the high nibble of the second byte, or by its low nibble
        // when the third byte has 0x08 set. The latter form also sets CtrFlag40.
        std::int32_t flags;
    } cases[] = {
        {"8 KB, nothing else", {0x1F, 0, 0, 0, 0}, 8192, 0},
        {"64 KB", {0x8F, 0, 0, 0, 0}, 65536, 0},
        {"reversed keys, high nibble", {0x1F, 0x10, 0, 0, 0}, 8192, CtrFlagReversedKeys},
        {"reversed keys, low nibble with bit 8",
         {0x1F, 0x01, 0x08, 0, 0},
         8192,
         CtrFlagReversedKeys | CtrFlag40},
        {"low nibble without bit 8 is not reversed", {0x1F, 0x01, 0, 0, 0}, 8192, 0},
        {"interleaved, short keys, flag 20",
         {0x0F, 0, 0x07, 0, 0},
         0,
         CtrFlagInterleaved | CtrFlagShortKeys | CtrFlag20},
    };
    for (const auto& c : cases) {
        ctr::VersionReply v = ctr::decodeVersion(c.reply);
        EXPECT_EQ(v.memorySize, c.memory) << c.what;
        EXPECT_EQ(v.flags, c.flags) << c.what;
    }
}

TEST(ClockYear, CenturyWindow) {
    struct Case {
        std::uint8_t bcd;
        // The current year is passed in, so the results do not change with the date of the test
        // run. A year up to 50 ahead belongs to the coming years: for 2014, 64 is 2064 but 65 is
        // 1965.
        int now, year;
    } cases[] = {{0x99, 2014, 1999}, {0x65, 2014, 1965}, {0x64, 2014, 2064}, {0x00, 2014, 2000},
                 {0x26, 2026, 2026}, {0x76, 2026, 2076}, {0x77, 2026, 1977}};
    for (const auto& c : cases)
        EXPECT_EQ(ctr::ClockYear(c.bcd, c.now), c.year) << std::hex << int(c.bcd);
}
