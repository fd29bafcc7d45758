// Discovery and the line scan over a port answering the fuzzer's replies on virtual time: byte 0
// chooses the options (resolve clashes, the repeated pass, the number of scan steps), the rest
// are the replies. The enumeration's collection, then scan steps over a found-controller table:
// whatever the line answers, every call ends and the table stays within its bounds.
#include "Converter.h"
#include "FuzzClock.h"
#include "FuzzTarget.h"
#include "ScriptedPort.h"

namespace {

// The converter with its found-controller table, as the notification set-up makes it.
class ScannedConverter : public telvex::CQConverter {
public:
    using CQConverter::CQConverter;
    void makeTable() {
        found_ = std::make_unique<telvex::FoundTable>();
        rescan_ = true;
    }
    const telvex::FoundTable& table() const { return *found_; }
};

std::string frame(std::initializer_list<std::uint8_t> payload) {
    std::string f(1, '\xFA');
    std::uint8_t check = 0;
    std::size_t i = 0;
    for (std::uint8_t b : payload) {
        if (i++ >= 2)
            check ^= b;
        f.push_back(static_cast<char>(b));
    }
    f.push_back(static_cast<char>(check));
    f.push_back('\xF5');
    return std::string(1, static_cast<char>(f.size())) + f;
}

} // namespace

TELVEX_FUZZ_SEEDS(LineScan) {
    // An answer to every window for a while, then the information and version of one
    // controller, then silence.
    std::string answers;
    for (int i = 0; i < 20; ++i)
        answers += std::string("\x01\x55", 2);
    const std::string info =
        frame({0x20, 0x01, 0x10, 0xFD, 0x00, 0x00, 0x00, 0x27, 0x03, 0x05, 0x01, 0x07});
    const std::string version = frame({0x02, 0x07, 0x09, 0x05, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00});
    const std::string subs = frame({0x27, 0x01, 0x10, 0xFC, 0x00, 0x00, 0x01, 0x03});
    return {
        std::string("\x00", 1),
        std::string("\x13", 1) + answers + info + version + subs,
        std::string("\x22", 1) + answers + info + version + std::string(40, '\x01'),
        std::string("\x07", 1) + std::string(300, '\x00'),
    };
}

TELVEX_FUZZ_TARGET(LineScan) {
    if (size < 1)
        return 0;
    const bool resolve = data[0] & 1;
    const int steps = 1 + ((data[0] >> 1) & 15);
    telvex_fuzz::VirtualTimeScope time;
    auto* port = telvex_fuzz::ScriptedPort::create(data + 1, size - 1);
    telvex::Ref<ScannedConverter> cvt(new ScannedConverter(port));
    TX_CvtWaitSettings wait{100, 2, nullptr, 0, 0};
    try {
        cvt->SetWaitSettings(&wait);
        telvex::CQConverter::Locked l(*cvt, false);
        std::vector<TX_CtrScanInfo> records = cvt->CollectLineCtrs();
        if (resolve)
            cvt->ResolveAddrClashes(records);
        cvt->makeTable();
        for (int i = 0; i < steps; ++i) {
            bool complete = false;
            cvt->ScanStep(resolve, true, &complete);
        }
        for (const auto& [key, e] : cvt->table().entries)
            TELVEX_FUZZ_CHECK(key == telvex::FoundTable::keyOf(e.record));
        TELVEX_FUZZ_CHECK(cvt->table().scanPosition <= 256);
    } catch (const telvex::tx_error&) {
        // a raised failure of the line: the call ended
    }
    cvt->Close(0);
    return 0;
}
