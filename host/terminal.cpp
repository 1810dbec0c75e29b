#include "host/terminal.h"

#include "pc/console.h"

namespace host {

namespace {

bool lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Control bytes a terminal may take as commands (escape sequences, shift
// in and out, form feed, DEL): all but CR, LF, TAB, BS and BEL.
bool shown_escaped(uint8_t c) {
    return (c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != '\b' && c != '\a') || c == 0x7F;
}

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

// UTF-8 sequences hold no byte below 80h, so the ASCII controls can be
// looked at byte by byte.
std::string TerminalText::feed(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        uint8_t c = uint8_t(ch);
        if (held_cr_) {
            held_cr_ = false;
            if (c != '\n') out += '\r';
        }
        if (c == '\r') {
            held_cr_ = true;
        } else if (shown_escaped(c)) {
            out += '^';
            out += c == 0x7F ? '?' : char(c + 0x40);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string TerminalText::flush() {
    if (!held_cr_) return "";
    held_cr_ = false;
    return "\r";
}

void Terminal::put(int k, const std::string& text) {
    if (text.empty()) return;
    std::FILE* f = k ? err_ : out_;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
    last_stream_ = k;
    last_ = text.back();
}

void Terminal::write(int handle, const uint8_t* bytes, size_t n) {
    int k = handle == 2 ? 1 : 0;
    put(k, text_[k].feed(code_page_[k].feed(bytes, n)));
}

void Terminal::flush() {
    for (int k = 0; k < 2; ++k) {
        put(k, text_[k].feed(code_page_[k].flush()));
        // A CR at the very end stands for the line end it was the start of.
        if (!text_[k].flush().empty()) put(k, "\n");
    }
    if (last_stream_ >= 0 && last_ != '\n') put(last_stream_, "\n");
}

}  // namespace host
