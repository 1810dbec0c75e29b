// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/setup_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "cp437.h"
#include "gamekit/opening_fonts.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// Checks two font builders and the preview command that draws font files. big5_chars picks the
// characters out of a text, and make_install_bin stores their codes and a 24x24 glyph for each;
// ink_of measures those glyphs, as their exact pixels depend on the installed font. make_ascii16
// runs first on a font from fixture_hex, whose rows are known, and then on the system's Unifont.
// The preview test compares exit status, message and whether a picture was written.
const char* kTitle = "   音 效 卡 設 定   ";

TEST(Big5Chars, DoubleByteCharactersOnceInOrder) {
    std::vector<Big5Char> chars;
    std::string error;
    ASSERT_TRUE(big5_chars(std::string(kTitle) + "音 A定", &chars, &error)) << error;
    std::vector<uint16_t> codes;
    for (auto& c : chars) codes.push_back(c.code);
    // 音 and 定 come again in the added text but are listed once, at their first place; spaces and A
    // are single-byte and drop out. The order is that of the text, not of the codes: A564 follows
    // AEC4.
    EXPECT_EQ(codes, (std::vector<uint16_t>{0xADB5, 0xAEC4, 0xA564, 0xB35D, 0xA977}));
    EXPECT_EQ(chars[0].unicode, U'音');
    EXPECT_EQ(chars[4].unicode, U'定');
}

// The byte in the message is where the faulty sequence begins. E9 opens a three-byte sequence, so
// the fault is at 2 when z follows it, and at 0 when the text ends after E9 9F. U+1F600 is valid
// UTF-8 and fails because Big5 has no code for it.
TEST(Big5Chars, Refusals) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"音\xF0\x9F\x98\x80", "(U+1F600) has no Big5 code"},
        {"ab\xE9z", "not valid UTF-8 (byte 2)"},
        {"\xE9\x9F", "not valid UTF-8 (byte 0)"},
    };
    for (const auto& c : cases) {
        std::vector<Big5Char> chars;
        std::string error;
        EXPECT_FALSE(big5_chars(c.text, &chars, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The limits start beyond the opposite edges, so the first set pixel replaces all four. A blank
// glyph keeps them, and bottom - top = -25 then fails the size checks.
struct Ink {
    int count = 0, top = 24, bottom = -1, left = 24, right = -1;
};

// A glyph is 24 rows of 3 bytes, 72 in all, with the leftmost pixel in the top bit: x = 9 is bit 6
// of a row's second byte.
Ink ink_of(const uint8_t* glyph) {
    Ink k;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (glyph[y * 3 + x / 8] >> (7 - x % 8) & 1) {
                ++k.count;
                k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
                k.left = std::min(k.left, x), k.right = std::max(k.right, x);
            }
    return k;
}

TEST(InstallBin, LayoutAndGlyphsOfTheDeviceTitle) {
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_install_bin(kCjkFontPath, kTitle, &file, &error)) << error;
    ASSERT_EQ(file.size(), 31u + 10 + 5 * 72);
    auto word = [&](size_t at) { return file[at] | file[at + 1] << 8; };
    // Words are stored low byte first: the number of characters, then the length of the code list
    // (5 * 2) and of the glyphs (5 * 72). The codes themselves are stored high byte first.
    EXPECT_EQ(word(21), 5);
    EXPECT_EQ(word(23), 10);
    EXPECT_EQ(word(27), 360);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 31, file.begin() + 41),
              (std::vector<uint8_t>{0xAD, 0xB5, 0xAE, 0xC4, 0xA5, 0x64, 0xB3, 0x5D, 0xA9, 0x77}));
    const uint8_t* glyphs = file.data() + 41;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Ink k = ink_of(glyphs + 72 * i);
        // Sharp strokes, filling most of the cell and inside it.
        EXPECT_GT(k.count, 60);
        EXPECT_LT(k.count, 300);
        // A difference of 17 means the ink spans at least 18 of the 24 rows; the next line asks
        // the same of the columns.
        EXPECT_GE(k.bottom - k.top, 17);
        EXPECT_GE(k.right - k.left, 17);
        // Equal glyphs would mean that different characters got one shape, such as the font's box
        // for a missing character.
        for (int j = 0; j < i; ++j) EXPECT_NE(0, std::memcmp(glyphs + 72 * i, glyphs + 72 * j, 72));
    }
    // A common baseline: 音, 設 and 定 all reach within a row of each other.
    EXPECT_NEAR(ink_of(glyphs).bottom, ink_of(glyphs + 72 * 3).bottom, 1);
    EXPECT_NEAR(ink_of(glyphs).bottom, ink_of(glyphs + 72 * 4).bottom, 1);
}

TEST(InstallBin, EmptySubsetAndRefusals) {
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_install_bin(kCjkFontPath, "ASCII only", &file, &error)) << error;
    EXPECT_EQ(file.size(), 31u);

    testsupport::TempFolder dir;
    std::string not_font = dir.path + "/x.ttf";
    write_bytes(not_font, {1, 2, 3});
    EXPECT_FALSE(make_install_bin(not_font, kTitle, &file, &error));
    EXPECT_NE(error.find("FreeType cannot open the font"), std::string::npos) << error;

    auto r = run_gamekit("font install-bin --ttf " + std::string(kCjkFontPath) + " --text \"\xF0\x9F\x98\x80\" " +
                         dir.path + "/out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("has no Big5 code"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(dir.path + "/out.bin"));
}

// A Unifont-style fixture: every glyph the font needs, a few with known rows.
std::string fixture_hex(const std::string& dir, bool leave_out_a) {
    std::string path = dir + "/font.hex";
    std::ofstream out(path);
    for (unsigned c = 0; c < 256; ++c) {
        unsigned cp = cp437_unicode[c];
        if (cp == 'A' && leave_out_a) continue;
        // The longest line is 5 + 64 characters and the ending zero, 70 of the 80.
        char line[80];
        if (cp == 'A') std::snprintf(line, sizeof line, "0041:0000000018242442427E424242420000");
        else if (cp == 0xC9) std::snprintf(line, sizeof line, "00C9:0C3000007E4040407C404040407E0000");  // É
        else if (cp == 0x2588) std::snprintf(line, sizeof line, "2588:%s", std::string(32, 'F').c_str());
        else if (cp == 0x263A)  // a wide glyph: its left half is used
            std::snprintf(line, sizeof line, "263A:%s", std::string(64, '0').replace(0, 8, "01FF02FE").c_str());
        else std::snprintf(line, sizeof line, "%04X:%032X", cp, 0u);
        out << line << "\n";
    }
    return path;
}

TEST(Ascii16, LayoutAndKnownGlyphs) {
    testsupport::TempFolder dir;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_ascii16(fixture_hex(dir.path, false), &file, &error)) << error;
    ASSERT_EQ(file.size(), 3840u);
    auto glyph = [&](int c) { return std::vector<uint8_t>(file.begin() + 15 * c, file.begin() + 15 * c + 15); };
    // A blank top row dropped; the accent of É kept by dropping its empty row 2.
    EXPECT_EQ(glyph('A'),
              (std::vector<uint8_t>{0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0}));
    EXPECT_EQ(glyph(0x90),
              (std::vector<uint8_t>{0x0C, 0x30, 0, 0x7E, 0x40, 0x40, 0x40, 0x7C, 0x40, 0x40, 0x40, 0x40, 0x7E, 0, 0}));
    EXPECT_EQ(glyph(0xDB), std::vector<uint8_t>(15, 0xFF));
    EXPECT_EQ(glyph(1)[0], 0x01);  // left half of the wide fixture glyph
    EXPECT_EQ(glyph(1)[1], 0x02);

    EXPECT_FALSE(make_ascii16(fixture_hex(dir.path, true), &file, &error));
    EXPECT_NE(error.find("no 8x16 glyph for U+0041"), std::string::npos) << error;
    EXPECT_FALSE(make_ascii16(dir.path + "/none.hex", &file, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(Ascii16, FromTheSystemUnifont) {
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_ascii16(kUnifontHexPath, &file, &error)) << error;
    ASSERT_EQ(file.size(), 3840u);
    EXPECT_EQ(file[15 * 'A' + 3], 0x18);                            // apex of the A
    EXPECT_EQ(std::count(file.begin(), file.begin() + 15, 0), 15);  // code 0 blank
    EXPECT_EQ(std::count(file.begin() + 15 * ' ', file.begin() + 15 * ' ' + 15, 0), 15);
}

// A preview takes the kind from the file's name, else from a size that is
// one kind's, else from --kind; bytes after the glyphs are drawn by no
// program and are named, not refused; what cannot be drawn is said in bytes.
TEST(FontPreview, KindFromTheNameTheSizeOrTheCommandLine) {
    testsupport::TempFolder dir;
    testsupport::copy_demo(dir.path + "/demo");
    // Copies a demo font to the test folder under another name, with extra zero bytes behind it.
    auto with_tail = [&](const std::string& from, const std::string& to, size_t extra) {
        std::vector<uint8_t> b = read_bytes(dir.path + "/demo/" + from);
        b.resize(b.size() + extra, 0);
        write_bytes(dir.path + "/" + to, b);
    };
    with_tail("ASCII16.FON", "ASCII16.FON", 100);
    with_tail("quen.fnt", "quen.fnt", 8096 - kAnkFontBytes);  // as one shipped game has it
    // The same bytes as quen.fnt above, but neither this name nor 8,096 bytes settles the kind, so
    // --kind is needed. ank.bin below keeps the font's exact size and is recognised by that.
    with_tail("quen.fnt", "glyphs.bin", 8096 - kAnkFontBytes);
    with_tail("quen.fnt", "ank.bin", 0);
    write_bytes(dir.path + "/tiny.bin", std::vector<uint8_t>(10, 0));
    const struct {
        std::string args;
        // 1 stands for a file that cannot be previewed as asked, 2 for an option value the command
        // does not know.
        int status;
        std::string says;  // on the terminal
    } cases[] = {
        {"ASCII16.FON", 0, "ASCII16.FON: ascii16; the 100 bytes after its glyphs are not drawn"},
        {"quen.fnt", 0, "quen.fnt: ank; the 4,000 bytes after its glyphs are not drawn"},
        {"ank.bin", 0, ""},
        {"demo/INSTALL.BIN", 0, ""},
        {"glyphs.bin --kind ank", 0, "glyphs.bin: ank; the 4,000 bytes"},
        {"glyphs.bin", 1, "8,096 bytes: as INSTALL.BIN (install-bin) its header says"},
        {"glyphs.bin", 1, "give another kind with --kind ascii16|ank|big5"},
        {"tiny.bin", 1, "tiny.bin: 10 bytes, and the name does not say the kind: give it with --kind"},
        {"quen.fnt --kind big5", 1, "8,096 bytes: shorter than chfont.bin (big5), which has 633,024"},
        {"quen.fnt --kind sideways", 2, "unknown kind 'sideways'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // All cases write the same out.png, so a picture left by the case before would upset the
        // last check.
        std::remove((dir.path + "/out.png").c_str());
        std::string in = dir.path + "/" + c.args.substr(0, c.args.find(' '));
        // Everything after the file name is options; they go behind the output path, and the
        // folder is put before the name alone.
        std::string rest = c.args.find(' ') == std::string::npos ? "" : c.args.substr(c.args.find(' '));
        RunResult r = run_gamekit("font preview " + in + " " + dir.path + "/out.png" + rest);
        EXPECT_EQ(r.status, c.status) << r.output;
        // An empty says is found at position 0, so those cases test just the status and the
        // picture.
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(exists(dir.path + "/out.png"), c.status == 0);
    }
}

}  // namespace
}  // namespace gamekit
