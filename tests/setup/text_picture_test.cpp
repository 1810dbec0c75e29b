// SPDX-License-Identifier: GPL-2.0-or-later
// Fonts, text widths and the picture loader of the set-up program.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/dos.h"
#include "setup/fonts.h"
#include "setup/picture.h"
#include "setup/vga_draw.h"
#include "support/setup_support.h"

using namespace setup;
using testsupport::pixel;
using testsupport::Session;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

TEST(SetupText, StretchDoublesColumnsAndRepeatsTheListedRows) {
    uint8_t src[15];
    for (int r = 0; r < 15; ++r) src[r] = uint8_t(r * 16 + 1);  // row r is recognisable
    uint8_t dst[48] = {};
    stretch_bits(src, 8, 15, dst, 16, 24);
    const int rows[24] = {0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 9, 10, 11, 11, 12, 13, 13, 14, 14};
    for (int r = 0; r < 24; ++r) {
        uint16_t expect = 0;
        for (int b = 0; b < 8; ++b)
            if (src[rows[r]] & (0x80 >> b)) expect |= uint16_t(0xC000 >> (2 * b));
        EXPECT_EQ(uint16_t(dst[2 * r] << 8 | dst[2 * r + 1]), expect) << "row " << r;
    }
}

// A font pair: ASCII glyphs all ink; Big5 glyphs for two codes, the first of
// them listed twice with different ink.
void write_fonts(const testsupport::TempFolder& d) {
    std::string bin(31, '\0');
    const uint8_t codes[] = {0xAD, 0xB5, 0xA5, 0x64, 0xAD, 0xB5};
    bin[21] = 3;
    bin[23] = 6;
    bin[27] = char(216 & 0xFF);
    bin[28] = char(216 >> 8);
    bin.append(reinterpret_cast<const char*>(codes), 6);
    bin.append(std::string(72, '\xFF'));  // AD B5: full cell
    bin.append(std::string(72, '\x80'));  // A5 64: the first pixel of each byte
    bin.append(std::string(72, '\x01'));  // AD B5 again: never used
    write_file(d.at("INSTALL.BIN"), bin);
    write_file(d.at("ASCII16.FON"), std::string(3840, '\xFF'));
}

TEST(SetupText, MixedStringWidthsAndGlyphChoice) {
    testsupport::TempFolder d;
    write_fonts(d);
    Session r(d.path);
    r.go([] {
        load_fonts("INSTALL.BIN");
        vga_set_mode(0x12);
        // "   音 效 卡 設 定   " (20 bytes) at x = 180.
        put_text24(180, 0, "\x20\x20\x20\xAD\xB5\x20\xAE\xC4\x20\xA5\x64\x20\xB3\x5D\x20\xA9\x77\x20\x20\x20", 9, 0,
                   true, 0, false, 0);
        put_text24(0, 100, "A\xAD", 9, 0, true, 0, false, 0);  // a lead byte paired with the end
        exit_fonts();
        exit_fonts();
    });
    // Spaces draw full 16x24 cells (the ASCII font is all ink); AD B5 is full; A5 64 only its left column.
    auto ink_in_row = [&](int y, int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x) n += pixel(*r.m, x, y) == 9;
        return n;
    };
    EXPECT_EQ(ink_in_row(5, 0, 180), 0);
    EXPECT_EQ(ink_in_row(5, 180, 228), 48);  // three spaces
    EXPECT_EQ(ink_in_row(5, 228, 252), 24);  // AD B5: the first of its two entries
    EXPECT_EQ(ink_in_row(5, 268, 292), 0);   // AE C4 is not in the font: a blank cell
    EXPECT_EQ(ink_in_row(5, 308, 332), 3);   // A5 64: its trail byte is not drawn as "d"
    EXPECT_EQ(ink_in_row(5, 412, 460), 48);  // the last three spaces end at 460
    EXPECT_EQ(ink_in_row(5, 460, 640), 0);
    EXPECT_EQ(ink_in_row(105, 16, 640), 0);  // the unpaired lead byte draws nothing
}

TEST(SetupPicture, RunLengthBlocks) {
    Session r;
    static int32_t results[5];
    static uint8_t out[300];
    r.go([] {
        dos::FarPtr src = dos::farmalloc(1024), dst = dos::farmalloc(1024);
        auto run = [&](const std::vector<uint8_t>& packed, uint16_t limit) {
            dos::far_write(src, packed.data(), packed.size());
            return rle_unpack(src, uint16_t(packed.size()), dst, limit);
        };
        results[0] = run({0x80, 0x11}, 300);  // 256 bytes
        dos::far_read(out, dst, 256);
        results[1] = run({0x00, 0x83, 0x22}, 300);        // an empty literal, then 3
        results[2] = run({0x03, 1, 2, 3, 0x81, 9}, 300);  // literal and a run of 1
        results[3] = run({0x80, 0x11}, 255);              // would overflow
        results[4] = run({0x05, 1, 2}, 300);              // literal past the end of the data
        dos::farfree(src);
        dos::farfree(dst);
    });
    EXPECT_EQ(results[0], 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], 0x11);
    EXPECT_EQ(results[1], 3);
    EXPECT_EQ(results[2], 4);
    EXPECT_EQ(results[3], -1);
    EXPECT_EQ(results[4], -1);
}

std::string picture_file(uint16_t version, const std::vector<std::string>& planes) {
    std::string f;
    auto word = [&](uint16_t w) {
        f += char(w & 0xFF);
        f += char(w >> 8);
    };
    word(0x653E);
    word(version);
    for (int i = 0; i < 768; ++i) f += char(i % 64);
    for (auto& p : planes) word(uint16_t(p.size()));
    for (auto& p : planes) f += p;
    return f;
}

// 38400 equal bytes: 302 blocks FF v and one AE v.
std::string flat_plane(uint8_t v) {
    std::string p;
    for (int i = 0; i < 302; ++i) p += {'\xFF', char(v)};
    p += {'\xAE', char(v)};
    return p;
}

TEST(SetupPicture, LoadsPlanesAndPalette) {
    testsupport::TempFolder d;
    write_file(d.at("INSTALL.R16"),
               picture_file(8, {flat_plane(0xFF), flat_plane(0x00), flat_plane(0xF0), flat_plane(0x0F)}));
    Session r(d.path);
    static int16_t result;
    static uint8_t pal[768];
    pc::ProgramResult pr = r.go([] { result = load_install_picture("INSTALL.R16", pal); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pal[100], 100 % 64);
    EXPECT_EQ(pixel(*r.m, 0, 0), 1 | 4);
    EXPECT_EQ(pixel(*r.m, 639, 479), 1 | 8);
    EXPECT_EQ(pr.memory_blocks_left, 0);
}

TEST(SetupPicture, DamagedFilesAreRefusedWithNothingDrawn) {
    std::string good = flat_plane(0x55);
    std::string long_plane = good + std::string("\x01\x00", 2);  // unpacks past 38400
    std::string short_plane = good.substr(0, good.size() - 2);   // unpacks to 38144
    std::string big(38402, '\0');                                // packed size above 38400
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"version 7", picture_file(7, {good, good, good, good})},
        {"bad signature", "\x3F\x65" + picture_file(8, {good, good, good, good}).substr(2)},
        {"header cut", picture_file(8, {good, good, good, good}).substr(0, 500)},
        {"data cut", picture_file(8, {good, good, good, good}).substr(0, 3000)},
        {"overlong plane", picture_file(8, {good, long_plane, good, good})},
        {"short plane", picture_file(8, {good, good, short_plane, good})},
        {"packed plane too big", picture_file(8, {good, good, good, big})},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder d;
        write_file(d.at("INSTALL.R16"), c.file);
        Session r(d.path);
        static int16_t result;
        static uint8_t pal[768];
        pc::ProgramResult pr = r.go([] {
            vga_set_mode(0x12);
            vga_fill(0, 0, 639, 479, 3, 0);
            result = load_install_picture("INSTALL.R16", pal);
        });
        EXPECT_EQ(result, -2) << c.what;
        EXPECT_EQ(pixel(*r.m, 320, 240), 3) << c.what;
        EXPECT_EQ(pr.memory_blocks_left, 0) << c.what;
        EXPECT_EQ(pr.open_files, 0) << c.what;
    }
}

}  // namespace
