// SPDX-License-Identifier: GPL-2.0-or-later
// The console: the exact bytes that programs write to their standard output
// and error handles, shown on the screen through the video BIOS teletype and
// passed to the host front end as they come. For the report it keeps the
// first and the last 64 KB and counts what lies between, so that a program
// that writes without end takes no more memory. The console code page is 932
// (ASCII and Shift_JIS).
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

class Machine;

class Console {
public:
    explicit Console(Machine& m) : m_(m) {}
    // Program output on handle 1 or 2.
    void write(int handle, const uint8_t* bytes, size_t n);
    static constexpr size_t kKept = 64 * 1024;  // bytes kept at each end
    // The first and the last bytes written; all of them when left_out() is 0.
    const std::string& head() const { return head_; }
    std::string tail() const { return tail_.substr(tail_.size() - std::min(tail_.size(), kKept)); }
    std::string raw() const { return head_ + tail(); }
    // Bytes written between the head and the tail and not kept.
    uint64_t left_out() const { return total_ - head_.size() - std::min(tail_.size(), kKept); }
    // The machine's own remarks (not program output): kept, and shown on the
    // host's error stream.
    void machine_note(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<std::string>& notes() const { return notes_; }
    void set_echo_notes(bool on) { echo_notes_ = on; }
    // Where notes are shown instead of the error stream (the host front end).
    void set_note_sink(std::function<void(const std::string&)> sink) { note_sink_ = std::move(sink); }

    // Code page 932 to UTF-8; bytes that are not valid Shift_JIS become U+FFFD.
    static std::string cp932_to_utf8(const std::string& bytes);

private:
    void keep(const char* bytes, size_t n);

    Machine& m_;
    std::string head_, tail_;  // tail_ keeps up to twice kKept, trimmed now and then
    uint64_t total_ = 0;
    std::vector<std::string> notes_;
    bool echo_notes_ = true;
    std::function<void(const std::string&)> note_sink_;
};

}  // namespace pc
