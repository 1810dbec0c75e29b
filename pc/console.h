// The console: the exact bytes that programs write to their standard output
// and error handles, kept for the report, shown on the screen through the
// video BIOS teletype, and passed to the host front end. The console code
// page is 932 (ASCII and Shift_JIS).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class Machine;

class Console {
public:
    explicit Console(Machine& m) : m_(m) {}
    // Program output on handle 1 or 2.
    void write(int handle, const uint8_t* bytes, size_t n);
    // Everything written, as bytes, and converted to UTF-8.
    const std::string& raw() const { return raw_; }
    std::string text_utf8() const { return cp932_to_utf8(raw_); }
    // The machine's own remarks (not program output): kept, and shown on the
    // host's error stream.
    void machine_note(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<std::string>& notes() const { return notes_; }
    void set_echo_notes(bool on) { echo_notes_ = on; }

    // Code page 932 to UTF-8; bytes that are not valid Shift_JIS become U+FFFD.
    static std::string cp932_to_utf8(const std::string& bytes);

private:
    Machine& m_;
    std::string raw_;
    std::vector<std::string> notes_;
    bool echo_notes_ = true;
};

}  // namespace pc
