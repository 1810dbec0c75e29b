// SPDX-License-Identifier: GPL-2.0-or-later
// Program console output on the host terminal, as it comes: bytes in code
// page 932 become UTF-8 (a Shift_JIS lead byte that ends one write waits for
// its second byte in the next), CR LF becomes LF, and control bytes that a
// terminal would act on are shown as text, the way `cat -v` shows them, so
// that a program's output cannot re-title the terminal, hide its text or
// switch its character set. CR, LF, TAB, BS and BEL pass as they are.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// Outside text (a file name, a line of a file, a key name) as a host message
// may quote it: control bytes as "^X" the way the terminal shows the
// console's, bytes that are not UTF-8 and the C1 controls as "\xNN", and
// cut after `most` bytes with the length said.
std::string printable(std::string_view text, size_t most = 160);

class CodePageStream {
public:
    // UTF-8 for the bytes that are complete characters; holds back a lead byte.
    std::string feed(const uint8_t* bytes, size_t n);
    // What is held back, converted on its own (the stream has ended).
    std::string flush();

private:
    std::string pending_;
};

// Console text in UTF-8 as the terminal should get it: a run of CRs before
// an LF as one line end (text mode turns "\r\n" into CR CR LF), other
// control bytes as "^X". CRs that end one piece wait for the next.
class TerminalText {
public:
    std::string feed(const std::string& utf8);
    // The CRs held back, as they stand (the stream has ended).
    std::string flush();

private:
    size_t held_cr_ = 0;
};

class Terminal {
public:
    Terminal(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}
    ~Terminal() { flush(); }
    // Handle 1 goes to the out stream, 2 to the error stream.
    void write(int handle, const uint8_t* bytes, size_t n);
    // Writes what is held back; output that did not end with a line end
    // gets one, so that the shell's prompt starts on a line of its own.
    void flush();
    // Ends the line that the program's output left open, so that a host
    // message after it starts on a line of its own.
    void end_line();
    // A write failed because nobody reads the output any more (a closed
    // pipe); nothing more is written.
    bool broken() const { return broken_; }

private:
    void put(int k, const std::string& text);

    std::FILE* out_;
    std::FILE* err_;
    CodePageStream code_page_[2];
    TerminalText text_[2];
    int last_stream_ = -1;  // where the last byte went; -1: nothing yet
    char last_ = '\n';
    bool broken_ = false;
};

}  // namespace host
