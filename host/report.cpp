#include "host/report.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/atomic_file.h"
#include "pc/console.h"
#include "pc/dos_files.h"
#include "pc/dos_kernel.h"
#include "pc/keyboard.h"
#include "pc/vga.h"

namespace host {

namespace {

// Length of the UTF-8 sequence at s[i], or 0 if it is not one.
size_t utf8_length(std::string_view s, size_t i) {
    unsigned char c = s[i];
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char t = s[i + k];
        if ((t & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

class JsonObject {
public:
    void key(const char* k) {
        out_ += first_ ? "{\n  " : ",\n  ";
        first_ = false;
        out_ += json_string(k) + ": ";
    }
    void raw(const char* k, const std::string& v) { key(k), out_ += v; }
    void number(const char* k, long long v) { raw(k, std::to_string(v)); }
    std::string done() { return out_ + "\n}\n"; }

private:
    std::string out_;
    bool first_ = true;
};

}  // namespace

int64_t process_started_ns() {
    // The kernel keeps the start in clock ticks since boot (field 22 of
    // /proc/self/stat, counted after the name in parentheses).
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name_end = stat.rfind(')');
    timespec boot{};
    const long ticks = sysconf(_SC_CLK_TCK);
    if (name_end == std::string::npos || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return pc::host_clock_ns();
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {}
    char* end = nullptr;
    const unsigned long long start = std::strtoull(field.c_str(), &end, 10);
    if (field.empty() || *end) return pc::host_clock_ns();
    const int64_t since_boot = int64_t(boot.tv_sec) * 1000000000 + boot.tv_nsec;
    const int64_t age = since_boot - int64_t(start) * (1000000000 / ticks);
    return pc::host_clock_ns() - std::max<int64_t>(age, 0);
}

int run_noting_end(pc::Machine& m, const std::string& name, pc::ProgramMain entry,
                   const std::vector<std::string>& args, ReportInput& outcome) {
    try {
        outcome.result = m.run_program(name, entry, args);
        if (outcome.result->status == 0 && m.dos().files().host_faults() > 0) return kHostFaultStatus;
        return outcome.result->status;
    } catch (const pc::RunStopped& s) {
        outcome.stopped = s;
        return s.status;
    } catch (const std::exception& e) {
        outcome.stopped = pc::RunStopped{std::string("internal error: ") + e.what(), kInternalStatus};
        return kInternalStatus;
    }
}

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        size_t len = utf8_length(s, i);
        if (len == 0) {
            out += "\\ufffd";
            i += 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out + "\"";
}

std::string make_report(pc::Machine& m, const ReportInput& in) {
    JsonObject j;
    const pc::ProgramResult* r = in.result ? &*in.result : nullptr;
    j.raw("status", r ? std::to_string(r->status) : "null");
    // How the run ended (the program's own exit, or why it was stopped) and
    // the exit status of the process.
    j.raw("ended", json_string(in.stopped ? in.stopped->why : "program exit"));
    j.number("exit_status", in.exit_status);
    j.number("machine_ms", m.now() / pc::kMilli);
    if (m.realtime()) {
        // Host stalls longer than machine time may lag: the time they took
        // was skipped, and sound output may have started again after each.
        j.number("host_stalls", m.host_stalls());
        j.number("dropped_ms", m.dropped_time() / pc::kMilli);
    }
    j.number("video_mode", m.vga().video_mode());
    j.number("display_start", m.vga().display_start());
    std::string vectors = "null";
    if (r) {
        vectors = "[";
        for (size_t i = 0; i < r->vectors_changed.size(); ++i)
            vectors += (i ? ", " : "") + std::to_string(r->vectors_changed[i]);
        vectors += "]";
    }
    j.raw("vectors_changed", vectors);
    j.number("keyboard_buffer", m.keyboard().buffered_keys());
    j.raw("memory_blocks_left", r ? std::to_string(r->memory_blocks_left) : "null");
    j.raw("open_files", r ? std::to_string(r->open_files) : "null");
    // A console that ran long: its first and last bytes, and how many between
    // were left out.
    const pc::Console& con = m.console();
    j.number("console_left_out", (long long)con.left_out());
    j.raw("console", json_string(pc::Console::cp932_to_utf8(con.left_out() ? con.head() : con.raw())));
    if (con.left_out()) j.raw("console_tail", json_string(pc::Console::cp932_to_utf8(con.tail())));
    if (in.stopped) j.raw("stopped", json_string(in.stopped->why));
    if (in.first_frame_ms) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", *in.first_frame_ms);
        j.raw("first_frame_ms", ms);
    }
    if (in.sound_restarts) j.number("sound_restarts", *in.sound_restarts);
    return j.done();
}

bool write_report(const std::string& path, pc::Machine& m, const ReportInput& in,
                  std::string* error) {
    std::string text = make_report(m, in);
    return write_file_atomic(path, text.data(), text.size(), error);
}

}  // namespace host
