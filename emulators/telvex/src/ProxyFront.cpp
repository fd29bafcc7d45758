/*
 * Finds commands in one client's byte stream and answers them from the model, until a successful
 * CONN turns it into a plain pass-through. receive gathers bytes until a command is complete, logs
 * it, and either uses up one silent count or has the reply text cut into pieces. It sends nothing
 * itself: the caller delivers the pieces and passes toLine on. The model is only pointed to, so it
 * must outlive the front.
 */
#include "ProxyFront.h"

#include <algorithm>
#include <cstdio>

namespace emu {

namespace {
const std::string kConn = "CONN ", kList = "LIST ";

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
} // namespace

std::string connAnswer(const ProxyModel& model, const std::string& arguments) {
    // "hhhh code": at least four hexadecimal digits, one blank, the code.
    const std::size_t blank = arguments.find(' ');
    const std::string hex = arguments.substr(0, blank);
    // At most 8 digits, so the number fits the 32 bits it is stored in.
    if (blank == std::string::npos || hex.size() < 4 || hex.size() > 8 ||
        !std::all_of(hex.begin(), hex.end(), isHex))
        return model.refusal;
    if (arguments.substr(blank + 1) != model.code)
        return model.refusal;
    // Compared in 32 bits: "00011A2B" is not mistaken for serial 1A2B, as it would be if cut to
    // 16.
    const auto serial = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    auto served = [&](const std::vector<std::uint16_t>& list) {
        return std::find(list.begin(), list.end(), serial) != list.end();
    };
    // Checked before busy, so a serial listed only as busy gets "NONE".
    if (!served(model.serials))
        return "NONE";
    if (served(model.busy))
        return "BUSY";
    return "OK";
}

std::string listAnswer(const ProxyModel& model, const std::string& code) {
    if (code != model.code)
        return model.refusal + "\r\n";
    std::string out = kList;
    for (std::uint16_t s : model.serials) {
        char field[8];
        // Five characters and the terminator fit the 8 bytes. The default model gives "LIST 1A2B
        // 00FF ", with no line end, unlike the refusal.
        std::snprintf(field, sizeof field, "%04X ", s);
        out += field;
    }
    return out;
}

ProxyFront::Output ProxyFront::answer(const std::string& text, Output out) const {
    // Without a chunk size the text goes as one piece; with 3, "OK\r\n" becomes "OK\r" and "\n".
    const std::size_t step = model_->splitChunk ? model_->splitChunk : text.size();
    for (std::size_t i = 0; i < text.size(); i += step)
        out.pieces.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(i),
                                text.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(text.size(), i + step)));
    out.delayMs = model_->delayMs;
    return out;
}

ProxyFront::Output ProxyFront::receive(const std::uint8_t* bytes, std::size_t length) {
    Output out;
    if (connected_) {
        out.toLine.assign(bytes, bytes + length);
        return out;
    }
    if (silentLeft_ < 0)
        silentLeft_ = model_->silent;
    buffer_.append(reinterpret_cast<const char*>(bytes), length);
    if (buffer_.size() > kMaxCommand)
        buffer_.clear(); // no command is this long
    if (buffer_.compare(0, kConn.size(), kConn) == 0) {
        const std::size_t zero = buffer_.find('\0');
        if (zero == std::string::npos)
            return out; // the rest of the command is still on its way
        const std::string command = buffer_.substr(0, zero);
        // Bytes behind the zero go to the line if the answer is "OK"; otherwise they are dropped.
        const std::string rest = buffer_.substr(zero + 1);
        buffer_.clear();
        commands_.push_back(command);
        if (silentLeft_ > 0) {
            --silentLeft_;
            return out;
        }
        const std::string word = connAnswer(*model_, command.substr(kConn.size()));
        connected_ = word == "OK";
        if (connected_)
            out.toLine.assign(rest.begin(), rest.end());
        return answer(word + "\r\n", std::move(out));
    }
    if (buffer_.compare(0, kList.size(), kList) == 0) {
        const std::string command = buffer_;
        buffer_.clear();
        commands_.push_back(command);
        if (silentLeft_ > 0) {
            --silentLeft_;
            return out;
        }
        out.hangUp = model_->closeAfterList;
        return answer(listAnswer(*model_, command.substr(kList.size())), std::move(out));
    }
    // Both command words have five characters, so a shorter buffer may still be the start of one
    // and is kept.
    if (buffer_.size() >= kConn.size())
        buffer_.clear(); // no command of the service
    return out;
}

} // namespace emu
