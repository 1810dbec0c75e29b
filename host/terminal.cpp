#include "host/terminal.h"

#include "pc/console.h"

namespace host {

namespace {
bool lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
}  // namespace

std::string CodePageStream::feed(const uint8_t* bytes, size_t n) {
    pending_.append(reinterpret_cast<const char*>(bytes), n);
    // Walk whole characters; a lead byte with nothing after it stays.
    size_t i = 0;
    while (i < pending_.size()) {
        size_t len = lead_byte(uint8_t(pending_[i])) ? 2 : 1;
        if (i + len > pending_.size()) break;
        i += len;
    }
    std::string out = pc::Console::cp932_to_utf8(pending_.substr(0, i));
    pending_.erase(0, i);
    return out;
}

std::string CodePageStream::flush() {
    std::string out = pc::Console::cp932_to_utf8(pending_);
    pending_.clear();
    return out;
}

void Terminal::write(int handle, const uint8_t* bytes, size_t n) {
    int k = handle == 2 ? 1 : 0;
    std::FILE* f = k ? err_ : out_;
    std::string text = streams_[k].feed(bytes, n);
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

void Terminal::flush() {
    for (int k = 0; k < 2; ++k) {
        std::FILE* f = k ? err_ : out_;
        std::string text = streams_[k].flush();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
    }
}

}  // namespace host
