// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/opening_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cp437.h"
#include "gamekit/setup_fonts.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// Checks the Chinese and the code page 437 font made from Unifont's hex format, first from a small
// fixture whose dots are known, then from the installed font, and at last through the font
// commands and the demo data. The tests find a character by turning its Big5 code into a cell
// number and cutting out the 32 bytes there, 16 rows of two bytes. Only codes that have a cell may
// be looked up this way, since the others give -1.
std::vector<uint8_t> cell(const std::vector<uint8_t>& font, uint16_t code) {
    long n = big5_cell(code);
    return std::vector<uint8_t>(font.begin() + n * 32, font.begin() + n * 32 + 32);
}
bool blank(const std::vector<uint8_t>& g) {
    return std::all_of(g.begin(), g.end(), [](uint8_t b) { return !b; });
}

TEST(Big5Cell, LeadAndTrailRanges) {
    // clang-format off
    const struct {
        // A lead byte has 157 cells: 63 for trails 40h-7Eh, then 94 for A1h-FEh. A4A1h is (A4h -
        // 81h) * 157 + 63 = 5495 + 63 = 5558. The codes with -1 have a trail in a gap or a lead
        // outside 81h-FEh.
        uint16_t code;
        long cell;
    } cases[] = {
        {0x8140, 0},    {0x817E, 62},  {0x81A1, 63},  {0x81FE, 156},   {0xA440, 5495}, {0xA4A1, 5558},
        {0xFEFE, 19781}, {0x813F, -1}, {0x817F, -1},  {0x81A0, -1},    {0x80A1, -1},   {0xFF40, -1},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(big5_cell(c.code), c.cell) << std::hex << c.code;
    EXPECT_EQ(big5_cell(0xA440) * 32, 175840);
}

// Unifont-style lines for a few characters: a wide ideograph, a narrow
// letter, two broken lines; and, if asked, the whole of code page 437.
std::string fixture_hex(const std::string& dir, bool cp437) {
    std::string path = dir + "/font.hex";
    std::ofstream out(path);
    // 64 digits make a 16x16 glyph, four to a row: 28 zeros are seven empty rows, then comes the
    // stroke, then eight empty rows.
    out << "4E00:" << std::string(28, '0') << "FFFE" << std::string(32, '0') << "\n";  // 一 (A440), row 7
    // 32 digits make an 8x16 glyph, two to a row.
    out << "0391:0000000018242442427E424242420000\n";                                  // Α (A344)
    out << "4E59:" << std::string(63, 'F') << "\n";                                    // 乙 (A441): too short
    out << "4E01:" << std::string(60, '0') << "zz01\n";                                // 丁 (A442): not hex
    for (unsigned c = 0; cp437 && c < 256; ++c) {
        char line[80];
        // The top row of each glyph is the character's own code and the other 15 rows are empty,
        // so a test can tell from one byte which glyph landed in a place.
        std::snprintf(line, sizeof line, "%04X:%02X%030X", cp437_unicode[c], c, 0u);
        out << line << "\n";
    }
    return path;
}

TEST(AnkFont, CodePage437From8x16Glyphs) {
    testsupport::TempFolder dir;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_ank_font(fixture_hex(dir.path, true), &file, &error)) << error;
    ASSERT_EQ(file.size(), 4096u);
    for (unsigned c = 0; c < 256; ++c) {
        // These three must come out blank even where the fixture draws something: it gives the
        // space a top row of 20h.
        bool empty = c == 0 || c == 0x20 || c == 0xFF;
        EXPECT_EQ(file[16 * c], empty ? 0 : c) << c;
        EXPECT_EQ(std::count(file.begin() + 16 * c + 1, file.begin() + 16 * c + 16, 0), 15) << c;
    }

    ASSERT_TRUE(make_ank_font(kUnifontHexPath, &file, &error)) << error;
    const uint8_t A[16] = {0, 0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0};
    EXPECT_TRUE(std::equal(A, A + 16, file.begin() + 16 * 'A'));
    // DBh is the full block, so all 16 rows are solid.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16 * 0xDB, file.begin() + 16 * 0xDC), std::vector<uint8_t>(16, 0xFF));
}

TEST(Big5Font, CellsOfTheCharactersUnifontHas) {
    testsupport::TempFolder dir;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_big5_font(fixture_hex(dir.path, false), &file, &error)) << error;
    ASSERT_EQ(file.size(), kBig5FontBytes);
    // 126 lead bytes, 157 cells each, 32 bytes a cell: 633024 bytes.
    ASSERT_EQ(kBig5FontBytes, 126u * 157 * 32);
    std::vector<uint8_t> one(32, 0);
    // Row 7 starts at byte 7 * 2 = 14.
    one[14] = 0xFF, one[15] = 0xFE;
    EXPECT_EQ(cell(file, 0xA440), one);
    // A narrow glyph in the middle of its cell: the A's apex, 18h, at pixels 7-8.
    auto alpha = cell(file, 0xA344);
    // Row 4 starts at byte 8. Moving 18h four pixels to the right in a 16-pixel row gives 0180h.
    EXPECT_EQ(alpha[8], 0x01);
    EXPECT_EQ(alpha[9], 0x80);
    // The crossbar, 7Eh in row 9, becomes 07E0h in the same way.
    EXPECT_EQ(alpha[18], 0x07);
    EXPECT_EQ(alpha[19], 0xE0);
    // Characters the fixture lacks or spells wrong, and codes with no character.
    for (uint16_t code : {0xA441, 0xA442, 0xA443, 0x8140, 0xFEFE, 0xA140})
        EXPECT_TRUE(blank(cell(file, code))) << std::hex << code;
    // The ideograph has 2 bytes that are not zero; the narrow letter has 10 drawn rows, each
    // touching both bytes of its row.
    EXPECT_EQ(std::count(file.begin(), file.end(), 0), long(file.size()) - 2 - 2 * 10);  // nothing else drawn

    EXPECT_FALSE(make_big5_font(dir.path + "/none.hex", &file, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(Big5Font, FromTheSystemUnifont) {
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(make_big5_font(kUnifontHexPath, &file, &error)) << error;
    ASSERT_EQ(file.size(), 633024u);
    std::vector<uint8_t> one(32, 0);
    one[14] = 0xFF, one[15] = 0xFE;
    EXPECT_EQ(cell(file, 0xA440), one);       // 一
    EXPECT_FALSE(blank(cell(file, 0xADB5)));  // 音
    EXPECT_TRUE(blank(cell(file, 0xA140)));   // the ideographic space
    EXPECT_TRUE(blank(cell(file, 0x8140)));   // user-defined area: no character
    long drawn = 0;
    for (size_t at = 0; at < file.size(); at += 32) drawn += !blank({file.begin() + at, file.begin() + at + 32});
    EXPECT_GT(drawn, 13000);  // the 13,053 common characters and the symbols
    // Of the 19782 cells more than 5000 must stay blank, so a font that fills codes without a
    // character fails.
    EXPECT_LT(drawn, 19782 - 5000);
}

TEST(OpeningFontCommands, WriteFilesOrNothing) {
    testsupport::TempFolder dir;
    std::string hex = fixture_hex(dir.path, true);
    auto r = run_gamekit("font big5 --hex " + hex + " " + dir.path + "/chfont.bin");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir.path + "/chfont.bin").size(), kBig5FontBytes);
    r = run_gamekit("font ank --hex " + hex + " " + dir.path + "/quen.fnt");
    ASSERT_EQ(r.status, 0) << r.output;
    // The fixture's top row holds the code, so the first byte of the cell for 'A' is 'A' itself.
    EXPECT_EQ(read_bytes(dir.path + "/quen.fnt")[16 * 'A'], 'A');

    r = run_gamekit("font ank --hex " + dir.path + "/none.hex " + dir.path + "/bad.fnt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;
    // A failed run must not leave an output file behind.
    EXPECT_FALSE(exists(dir.path + "/bad.fnt"));
    EXPECT_EQ(run_gamekit("font big5").status, 2);

    // Reads the font written by the first command of this test, so it has to come after it.
    r = run_gamekit("font preview " + dir.path + "/chfont.bin " + dir.path + "/big5.png");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(exists(dir.path + "/big5.png"));
}

TEST(OpeningFontCommands, DemoHasBothFonts) {
    testsupport::TempFolder dir;
    testsupport::copy_demo(dir.path);
    EXPECT_EQ(read_bytes(dir.path + "/quen.fnt").size(), kAnkFontBytes);
    auto big5 = read_bytes(dir.path + "/chfont.bin");
    ASSERT_EQ(big5.size(), kBig5FontBytes);
    // 175840 is 5495 * 32, the start of the cell of A440h, and byte 14 is the left half of its
    // stroke.
    EXPECT_EQ(big5[175840 + 14], 0xFF);
}

}  // namespace
}  // namespace gamekit
