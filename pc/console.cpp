// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/console.h"

#include <cstdarg>
#include <cstdio>

#include "pc/machine.h"
#include "pc/vga.h"
#include "platform/text_encoding.h"

namespace pc {

void Console::write(int handle, const uint8_t* bytes, size_t n) {
    keep(reinterpret_cast<const char*>(bytes), n);
    for (size_t i = 0; i < n; ++i) m_.vga().tty_output(bytes[i]);
    m_.frontend()->console_output(handle, bytes, n);
}

// Fills head_ first, and once that holds kKept bytes to_head is 0 and everything goes to tail_.
// total_ counts every byte, since left_out() is derived from it.
void Console::keep(const char* bytes, size_t n) {
    total_ += n;
    size_t to_head = std::min(n, kKept - head_.size());
    head_.append(bytes, to_head);
    bytes += to_head, n -= to_head;
    // This much input pushes out all of the older tail, so only its last kKept bytes are copied.
    if (n >= kKept) {
        tail_.assign(bytes + n - kKept, kKept);
        return;
    }
    tail_.append(bytes, n);
    // Trimming only past twice kKept spares small writes from shifting the whole tail each time;
    // tail() hides the surplus.
    if (tail_.size() > 2 * kKept) tail_.erase(0, tail_.size() - kKept);
}

void Console::machine_note(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Longer notes are cut to 511 characters and the terminator.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    notes_.emplace_back(buf);
    if (!echo_notes_) return;
    if (note_sink_) note_sink_(buf);
    else std::fprintf(stderr, "machine: %s\n", buf);
}

std::string Console::cp932_to_utf8(const std::string& bytes) {
    std::string out;
    platform::TextConverter cv(platform::Encoding::kCp932, platform::Encoding::kUtf8);
    if (!cv.ok()) return bytes;
    size_t i = 0;
    std::string res;
    while (i < bytes.size()) {
        // One character at a time, so that a bad byte costs only itself.
        unsigned char c = bytes[i];
        size_t len = 1;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) len = 2;
        if (i + len > bytes.size()) len = 1;
        if (c < 0x80) {
            out += char(c);
        } else if (cv.convert(bytes.substr(i, len), &res)) {
            out += res;
        } else {
            out += "\xEF\xBF\xBD";
            len = 1;
        }
        i += len;
    }
    return out;
}

}  // namespace pc
