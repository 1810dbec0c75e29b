// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/console.h"

#include <iconv.h>

#include <cstdarg>
#include <cstdio>

#include "pc/machine.h"
#include "pc/vga.h"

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
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return bytes;
    size_t i = 0;
    while (i < bytes.size()) {
        // One character at a time, so that a bad byte costs only itself.
        unsigned char c = bytes[i];
        size_t len = 1;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) len = 2;
        // A lead byte ending the string has no partner; alone it fails to convert and becomes
        // U+FFFD.
        if (i + len > bytes.size()) len = 1;
        char in[2] = {bytes[i], len == 2 ? bytes[i + 1] : '\0'};
        char res[8];
        char* ip = in;
        char* op = res;
        size_t il = len, ol = sizeof res;
        if (c < 0x80) {
            out += char(c);
        } else if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1)) {
            out.append(res, size_t(op - res));
        } else {
            out += "\xEF\xBF\xBD";
            // Only the lead byte is consumed, so 81h 20h gives U+FFFD and then a space.
            len = 1;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        i += len;
    }
    iconv_close(cd);
    return out;
}

}  // namespace pc
