// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string feed(host::CodePageStream& s, const char* bytes) {
    return s.feed(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
}

TEST(CodePageStream, ALeadByteAtTheEndWaitsForTheNextWrite) {
    host::CodePageStream s;
    EXPECT_EQ(feed(s, "ab\x93"), "ab");
    EXPECT_EQ(feed(s, "\xfa\x96"), "\xe6\x97\xa5");  // 93FA, then 96 waits
    EXPECT_EQ(feed(s, "\x7b!"), "\xe6\x9c\xac!");
    // A trail byte in the lead range is not mistaken for a lead.
    EXPECT_EQ(feed(s, "\x81\x81"), "\xef\xbc\x9d");
    EXPECT_EQ(feed(s, "\x82"), "");
    EXPECT_EQ(feed(s, "\xa0"), "\xe3\x81\x82");  // 82A0
    // Half-width katakana are single bytes.
    EXPECT_EQ(feed(s, "\xb1"), "\xef\xbd\xb1");
    // The stream ends on a lead byte: it stands alone.
    EXPECT_EQ(feed(s, "\x88"), "");
    EXPECT_EQ(s.flush(), "\xef\xbf\xbd");
    EXPECT_EQ(s.flush(), "");
}

TEST(Terminal, HandlesGoToTheirOwnStreams) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        host::Terminal t(out, err);
        t.write(1, reinterpret_cast<const uint8_t*>("out\x93"), 4);
        t.write(2, reinterpret_cast<const uint8_t*>("err\xfa"), 4);  // FA is a lead byte too
        t.write(1, reinterpret_cast<const uint8_t*>("\xfa"), 1);
    }
    auto read_all = [](std::FILE* f) {
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
        std::fclose(f);
        return s;
    };
    EXPECT_EQ(read_all(out), "out\xe6\x97\xa5");
    // The held lead byte comes out last, and the run's end gets its line end.
    EXPECT_EQ(read_all(err), "err\xef\xbf\xbd\n");
}

// What reaches the terminal for console bytes written in pieces.
std::string shown(const std::vector<std::string>& pieces) {
    std::FILE* out = std::tmpfile();
    {
        host::Terminal t(out, out);
        for (const std::string& p : pieces) t.write(1, reinterpret_cast<const uint8_t*>(p.data()), p.size());
    }
    std::rewind(out);
    std::string s;
    for (int c; (c = std::fgetc(out)) != EOF;) s += char(c);
    std::fclose(out);
    return s;
}

TEST(Terminal, ConsoleBytesAreShownAsText) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string shown;
    } cases[] = {
        {"CR LF becomes LF", {"a\r\nb\r\n"}, "a\nb\n"},
        {"CR LF split between writes", {"a\r", "\nb\r", "\n"}, "a\nb\n"},
        {"a CR alone stays", {"50%\r75%\r\n"}, "50%\r75%\n"},
        {"text mode's CR CR LF is one line end", {"\r\r\nFile not found\r\r\n"}, "\nFile not found\n"},
        {"a run of CRs split between writes", {"a\r", "\r", "\r\nb\r\r", "c\n"}, "a\nb\r\rc\n"},
        {"LF alone stays", {"a\n\nb\n"}, "a\n\nb\n"},
        {"tab, backspace and bell pass", {"a\tb\bc\a\n"}, "a\tb\bc\a\n"},
        {"terminal title", {"\x1b]0;owned\x07x\n"}, "^[]0;owned\ax\n"},
        {"hidden text and reset", {"\x1b[8mhidden\x1b" "c\n"}, "^[[8mhidden^[c\n"},
        {"character set switch", {"\x0e\x0f\x1b(0\n"}, "^N^O^[(0\n"},
        {"NUL, form feed, DEL and the rest", {std::string("\0\x01\x0b\x0c\x1a\x1f\x7f\n", 8)}, "^@^A^K^L^Z^_^?\n"},
        {"Shift_JIS around a control byte", {"\x93\xfa\x1b\x96\x7b\r\n"}, "\xe6\x97\xa5^[\xe6\x9c\xac\n"},
        {"the end gets a line end", {"no end"}, "no end\n"},
        {"a CR at the end is the line end", {"last\r"}, "last\n"},
        {"nothing written, nothing added", {}, ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(shown(c.pieces), c.shown) << c.what;
}

// Outside text in a host message: control bytes as the terminal shows the
// console's, what is not UTF-8 or a C1 control as \xNN, long text cut.
TEST(Printable, ControlBytesAreShownAndLongTextIsCut) {
    // clang-format off
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"disc.cue", "disc.cue"},
        {"\x1b]0;PWNED\x07", "^[]0;PWNED^G"},
        {"a\r\nb\tc", "a^M^Jb^Ic"},
        {"\x93\xfa \xc2\x9b caf\xc3\xa9", "\\x93\\xFA \\xC2\\x9B caf\xc3\xa9"},
        {std::string(1000000, 'x'), std::string(160, 'x') + "... (1000000 bytes)"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(host::printable(c.text), c.shown);
}

// A host warning after output that left its line open starts a line of its own.
TEST(Terminal, EndLineClosesAnOpenLineOnly) {
    std::FILE* out = std::tmpfile();
    host::Terminal t(out, out);
    t.write(1, reinterpret_cast<const uint8_t*>("Loading..."), 10);
    t.end_line();
    t.end_line();
    t.write(1, reinterpret_cast<const uint8_t*>("done\r\n"), 6);
    t.end_line();
    t.flush();
    std::rewind(out);
    std::string s;
    for (int c; (c = std::fgetc(out)) != EOF;) s += char(c);
    std::fclose(out);
    EXPECT_EQ(s, "Loading...\ndone\n");
}

}  // namespace
