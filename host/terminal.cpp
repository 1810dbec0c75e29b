// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/terminal.h"

#include <cerrno>

#include "pc/console.h"

namespace host {

namespace {

bool lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Control bytes a terminal may take as commands (escape sequences, shift
// in and out, form feed, DEL): all but CR, LF, TAB, BS and BEL.
bool shown_escaped(uint8_t c) {
    return (c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != '\b' && c != '\a') || c == 0x7F;
}

// Length of the UTF-8 sequence at s[i], or 0 if it is not one or is a C1
// control (U+0080 to U+009F), which some terminals act on.
size_t utf8_length(std::string_view s, size_t i) {
    unsigned char c = uint8_t(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char t = uint8_t(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (t & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp <= 0x9F)
        return 0;
    return len;
}

}  // namespace

std::string printable(std::string_view text, size_t most) {
    std::string out;
    size_t i = 0;
    while (i < text.size() && i < most) {
        uint8_t c = uint8_t(text[i]);
        size_t len = utf8_length(text, i);
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += c == 0x7F ? '?' : char(c + 0x40);
            i += 1;
        } else if (len == 0) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            i += 1;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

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
        if (c == '\r') {
            ++held_cr_;
            continue;
        }
        if (held_cr_ && c != '\n') out.append(held_cr_, '\r');
        held_cr_ = 0;
        if (shown_escaped(c)) {
            out += '^';
            out += c == 0x7F ? '?' : char(c + 0x40);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string TerminalText::flush() {
    std::string out(held_cr_, '\r');
    held_cr_ = 0;
    return out;
}

void Terminal::put(int k, const std::string& text) {
    if (text.empty() || broken_) return;
    std::FILE* f = k ? err_ : out_;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
        if (errno == EPIPE) broken_ = true;
        std::clearerr(f);
        return;
    }
    last_stream_ = k;
    last_ = text.back();
}

void Terminal::end_line() {
    // What the streams hold back stays: a Shift_JIS lead byte or a CR may
    // still be completed by the program's next write.
    if (last_stream_ >= 0 && last_ != '\n') put(last_stream_, "\n");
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
