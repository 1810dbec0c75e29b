// SPDX-License-Identifier: GPL-2.0-or-later
// The video BIOS: mode sets and their defaults, palette and DAC services,
// cursor, teletype, and the BIOS data area.
#include <cstring>
#include <string>

#include "pc/console.h"
#include "pc/vga_dbcs.h"
#include "support/vga_fixture.h"

namespace {
using namespace testsupport;

// Helpers for looking at text memory directly and for printing through the BIOS. The tests start
// in mode 12h, the 640 x 480 graphics mode, and switch to mode 03h themselves when they need text.
class VideoBios : public VgaTest {
protected:
    // Points into the machine's RAM itself, so reads through it do not depend on the current mode
    // mapping text memory.
    uint8_t* text() { return m.mem().ram() + pc::Memory::kTextBase; }
    std::string text_row(int row, int n = 80) {
        std::string s;
        // A cell is two bytes, character then attribute, so row 1, column 2 has its character at
        // (80 + 2) * 2 = 164. Only the characters are collected.
        for (int c = 0; c < n; ++c) s += char(text()[(row * 80 + c) * 2]);
        return s;
    }
    void print(const std::string& s) {
        // AH=0Eh is teletype output with the character in AL. Without the uint8_t cast, a byte
        // such as 82h could be sign-extended to FF82h and overwrite the function number.
        for (char c : s) int10(uint16_t(0x0E00 | uint8_t(c)), 0x0007);
    }
};

TEST_F(VideoBios, Mode12DefaultsAndBiosDataArea) {
    EXPECT_EQ(vga().video_mode(), 0x12);
    EXPECT_EQ(vga().gc_reg(vga::kGcMode), 0x00);
    EXPECT_EQ(vga().gc_reg(vga::kGcMisc), 0x05);
    EXPECT_EQ(vga().gc_reg(vga::kGcBitMask), 0xFF);
    EXPECT_EQ(vga().seq_reg(vga::kSeqMapMask), 0x0F);
    EXPECT_EQ(vga().crtc_reg(vga::kCrtcOffset), 0x28);
    EXPECT_EQ(vga().misc_output(), 0xE3);
    EXPECT_EQ(vga().display_start(), 0);
    EXPECT_EQ(vga().attr_reg(vga::kAttrModeControl), 0x01);
    EXPECT_EQ(vga().attr_reg(vga::kAttrOverscan), 0x00);
    const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga().attr_reg(i), palette[i]) << i;
    EXPECT_EQ(dos::peekb(0x40, 0x49), 0x12);
    EXPECT_EQ(dos::peek(0x40, 0x4A), 80);
    EXPECT_EQ(dos::peek(0x40, 0x63), vga::kCrtcIndex);
    EXPECT_EQ(dos::peekb(0x40, 0x84), 29);
    EXPECT_EQ(dos::peek(0x40, 0x85), 16);
    dos::REGS r = int10(0x0F00);
    EXPECT_EQ(r.h.al, 0x12);
    EXPECT_EQ(r.h.ah, 80);
    EXPECT_EQ(r.h.bh, 0);
}

TEST_F(VideoBios, DefaultDacIsTheSixtyFourColourTable) {
    // clang-format off
    struct {
        // The low three bits of the index add 42 to blue, green and red, and the next three add 21
        // in the same order. Entry 20 (010100b) is therefore red 42, green 21, and entry 24h
        // (100100b) is red 42 + 21 = 63. Entries from 64 on are black here.
        int i, r, g, b;
    } cases[] = {{0, 0, 0, 0},     {1, 0, 0, 42},    {7, 42, 42, 42},  {20, 42, 21, 0},
                 {56, 21, 21, 21}, {63, 63, 63, 63}, {0x24, 63, 0, 0}, {64, 0, 0, 0}, {255, 0, 0, 0}};
    // clang-format on
    for (auto& c : cases) {
        EXPECT_EQ(vga().dac(c.i, 0), c.r) << c.i;
        EXPECT_EQ(vga().dac(c.i, 1), c.g) << c.i;
        EXPECT_EQ(vga().dac(c.i, 2), c.b) << c.i;
    }
    // Colour 6 shows DAC entry 20 (brown), colour 8 entry 56 (dark grey).
    vga().set_plane_byte(1, 0, 0x80);
    vga().set_plane_byte(2, 0, 0x80);
    vga().set_plane_byte(3, 0, 0x40);
    // Pixel 0 has its bit set in planes 1 and 2, which is colour 2 + 4 = 6; pixel 1 has it in
    // plane 3 only, which is colour 8.
    EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{wide(42), wide(21), 0}));
    EXPECT_EQ(pixel(1, 0), (std::array<int, 3>{wide(21), wide(21), wide(21)}));
}

// A mode set loads the 64 colours of its table; entries 64-255 keep what
// a program put there.
TEST_F(VideoBios, ModeSetLoadsOnlyTheFirstSixtyFourDacEntries) {
    for (uint8_t mode : {uint8_t(0x12), uint8_t(0x03)}) {
        // Red 1 and green 2 are levels the BIOS table does not use, so they mark an entry as
        // untouched. 63 and 64 lie on either side of the boundary.
        for (int i : {0, 63, 64, 128, 255}) vga().set_dac(i, 1, 2, uint8_t(i & 0x3F));
        set_mode(mode);
        EXPECT_EQ(vga().dac(0, 2), 0) << int(mode);
        EXPECT_EQ(vga().dac(63, 0), 63) << int(mode);
        for (int i : {64, 128, 255}) {
            EXPECT_EQ(vga().dac(i, 0), 1) << int(mode) << " entry " << i;
            EXPECT_EQ(vga().dac(i, 1), 2) << int(mode) << " entry " << i;
            EXPECT_EQ(vga().dac(i, 2), i & 0x3F) << int(mode) << " entry " << i;
        }
    }
}

TEST_F(VideoBios, ModeSetClearsMemoryUnlessBitSevenIsSet) {
    vga().set_plane_byte(2, 0x9000, 0x77);
    set_mode(0x92);
    EXPECT_EQ(vga().plane_byte(2, 0x9000), 0x77);
    EXPECT_EQ(dos::peekb(0x40, 0x87) & 0x80, 0x80);
    set_mode(0x12);
    EXPECT_EQ(vga().plane_byte(2, 0x9000), 0x00);

    set_mode(0x03);
    EXPECT_EQ(dos::peek(0xB800, 0), 0x0720);
    EXPECT_EQ(dos::peek(0xB800, 3998), 0x0720);
    dos::poke(0xB800, 10, 0x1E41);
    set_mode(0x83);
    EXPECT_EQ(dos::peek(0xB800, 10), 0x1E41);
    EXPECT_EQ(vga().attr_reg(vga::kAttrModeControl), 0x0C);
    EXPECT_EQ(dos::peekb(0x40, 0x84), 24);
    EXPECT_EQ(dos::peek(0x40, 0x60), 0x0607);
}

TEST_F(VideoBios, TextMemoryIsMappedOnlyInTextMode) {
    dos::pokeb(0xB800, 0, 0x55);  // mode 12h: nothing answers there
    // RAM is checked directly because a read through B800h would go through the same mapping as
    // the write.
    EXPECT_NE(m.mem().ram()[0xB8000], 0x55);
    set_mode(0x03);
    dos::pokeb(0xB800, 0, 0x66);
    EXPECT_EQ(m.mem().ram()[0xB8000], 0x66);
}

TEST_F(VideoBios, OtherModesChangeNothing) {
    vga().set_plane_byte(0, 0, 0x81);
    gc(8, 0x0F);
    for (uint8_t mode : {0x13, 0x01, 0x6A}) set_mode(mode);
    EXPECT_EQ(vga().video_mode(), 0x12);
    EXPECT_EQ(dos::peekb(0x40, 0x49), 0x12);
    EXPECT_EQ(vga().plane_byte(0, 0), 0x81);
    EXPECT_EQ(vga().gc_reg(vga::kGcBitMask), 0x0F);
}

TEST_F(VideoBios, PaletteRegistersRoundTripThrough1002And1009) {
    const uint8_t table[17] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 9};
    dos::far_write(dos::FarPtr(0x5000, 0x10), table, 17);
    int10(0x1002, 0, 0, 0x10, 0x5000);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga().attr_reg(i), table[i]);
    EXPECT_EQ(vga().attr_reg(vga::kAttrOverscan), 9);
    uint8_t back[17] = {};
    int10(0x1009, 0, 0, 0x200, 0x5000);
    dos::far_read(back, dos::FarPtr(0x5000, 0x200), 17);
    EXPECT_EQ(0, memcmp(back, table, 17));

    int10(0x1000, 0x2A03);  // register 3 = 2Ah
    EXPECT_EQ(int10(0x1007, 0x0003).h.bh, 0x2A);
    int10(0x1001, 0x0500);
    EXPECT_EQ(int10(0x1008).h.bh, 0x05);
}

TEST_F(VideoBios, DacRegistersThrough1010To1017) {
    int10(0x1010, 0x0013, 0x2A3F, 0x1500);  // register 19: red 15h, green 2Ah, blue 3Fh
    dos::REGS r = int10(0x1015, 0x0013);
    EXPECT_EQ(r.h.dh, 0x15);
    EXPECT_EQ(r.h.ch, 0x2A);
    EXPECT_EQ(r.h.cl, 0x3F);

    // A block from FEh wraps to register 0.
    const uint8_t block[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    dos::far_write(dos::FarPtr(0x5000, 0), block, 9);
    // Three registers from FEh: FEh takes 1, 2, 3, FFh takes 4, 5, 6 and register 0 takes 7, 8, 9.
    // One component of each is checked.
    int10(0x1012, 0x00FE, 3, 0, 0x5000);
    EXPECT_EQ(vga().dac(0xFE, 0), 1);
    EXPECT_EQ(vga().dac(0xFF, 1), 5);
    EXPECT_EQ(vga().dac(0x00, 2), 9);
    uint8_t back[9] = {};
    int10(0x1017, 0x00FE, 3, 0x100, 0x5000);
    dos::far_read(back, dos::FarPtr(0x5000, 0x100), 9);
    EXPECT_EQ(0, memcmp(back, block, 9));
}

TEST_F(VideoBios, DisplayCombinationAndAbsentNationalFontService) {
    dos::REGS r = int10(0x1A00);
    EXPECT_EQ(r.h.al, 0x1A);
    // Display combination code 08h is a VGA with a colour analogue monitor; AL = 1Ah says the
    // function is supported.
    EXPECT_EQ(r.h.bl, 0x08);
    uint64_t g = vga().generation();
    // A caller detects the missing service by its registers coming back as they went in, so AX
    // must not be changed either.
    r = int10(0x1800, 0x1234, 0x5678, 0x9ABC);
    EXPECT_EQ(r.x.ax, 0x1800);
    EXPECT_EQ(r.x.bx, 0x1234);
    EXPECT_EQ(vga().generation(), g);
}

TEST_F(VideoBios, CursorPositionAndShape) {
    int10(0x0200, 0, 0, 0x0A05);  // row 10, column 5
    dos::REGS r = int10(0x0300);
    EXPECT_EQ(r.h.dh, 10);
    EXPECT_EQ(r.h.dl, 5);
    EXPECT_EQ(r.x.cx, 0x0607);
    EXPECT_EQ(dos::peek(0x40, 0x50), 0x0A05);
    EXPECT_EQ(vga().crtc_reg(vga::kCrtcCursorHigh) << 8 | vga().crtc_reg(vga::kCrtcCursorLow), 10 * 80 + 5);
}

TEST_F(VideoBios, TextTeletypeMovesTheCursorAndScrolls) {
    set_mode(0x03);
    // Backspace only moves the cursor, so C replaces B; the bell draws nothing. The text ends on
    // row 1, column 2.
    print("AB\bC\a\r\nxy");
    EXPECT_EQ(text_row(0, 3), "AC ");
    EXPECT_EQ(text_row(1, 3), "xy ");
    EXPECT_EQ(dos::peek(0x40, 0x50), 0x0102);
    // 81 characters wrap onto the next row.
    set_mode(0x03);
    print(std::string(80, 'a') + "b");
    EXPECT_EQ(text_row(1, 2), "b ");

    set_mode(0x03);
    // Prints R10 to R34. The line feed after R34 comes on row 24, the last one, and scrolls once:
    // R10 is lost, R11 moves to the top and the bottom row is blank.
    for (int i = 0; i < 25; ++i) print("R" + std::to_string(10 + i) + "\r\n");
    EXPECT_EQ(text_row(0, 3), "R11");
    EXPECT_EQ(text_row(23, 3), "R34");
    EXPECT_EQ(text_row(24, 3), "   ");
    EXPECT_EQ(text()[24 * 160 + 1], 0x07);
    EXPECT_EQ(dos::peekb(0x40, 0x51), 24);
}

TEST_F(VideoBios, GraphicsTeletypeDrawsGlyphsWithoutTouchingRegisters) {
    gc(5, 2);
    gc(8, 0x0F);
    seq(2, 0x01);
    int10(0x0E41, 0x000E);  // 'A' in yellow
    const uint8_t* g = pc::Vga::glyph('A');
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(vga().plane_byte(0, uint16_t(y * 80)), 0) << y;
        EXPECT_EQ(vga().plane_byte(1, uint16_t(y * 80)), g[y]) << y;
        EXPECT_EQ(vga().plane_byte(3, uint16_t(y * 80)), g[y]) << y;
    }
    EXPECT_EQ(vga().gc_reg(vga::kGcMode), 2);
    EXPECT_EQ(vga().gc_reg(vga::kGcBitMask), 0x0F);
    EXPECT_EQ(vga().seq_reg(vga::kSeqMapMask), 0x01);
    EXPECT_EQ(dos::peek(0x40, 0x50), 0x0001);
    // Bit 7 of the colour XORs: drawing the same glyph again erases it.
    int10(0x0200, 0, 0, 0x0001);
    int10(0x0E41, 0x0081);
    int10(0x0200, 0, 0, 0x0001);
    int10(0x0E41, 0x0081);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(vga().plane_byte(0, uint16_t(y * 80 + 1)), 0);
}

// Code page 932 as DOS/V shows it: "\x82\xA0" (hiragana A) is one
// 16 x 16 character over two cells, "\xB1" a half-width katakana, and a
// lead byte without its trail stays a byte of its own. Text memory and the
// console keep the bytes.
TEST_F(VideoBios, ShiftJisIsDrawnAsDosVDrawsIt) {
    const uint8_t* wide = pc::cp932_wide_glyph(0x82, 0xA0);
    const uint8_t* kana = pc::cp932_kana_glyph(0xB1);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(kana, nullptr);
    // 20h is not a valid trail byte, so the pair has no glyph.
    EXPECT_EQ(pc::cp932_wide_glyph(0x82, 0x20), nullptr);
    // Looks at the red component only, which is enough because the text is drawn in colours 7 and
    // 15, both with red in them.
    auto lit = [](const std::vector<uint8_t>& rgb, int x, int y) { return rgb[size_t(y * 640 + x) * 3] != 0; };
    // step is the number of bytes per glyph row. A wide glyph has two, so its left cell reads from
    // wide and its right cell from wide + 1, both with step 2; half-width glyphs use step 1.
    auto cell_matches = [&](const std::vector<uint8_t>& rgb, int col, const uint8_t* rows, int step) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (lit(rgb, col * 8 + x, y) != bool(rows[y * step] & (0x80 >> x))) return false;
        return true;
    };
    // '!' (21h) cannot be a trail byte, so the 82h before it has to be drawn as a character of its
    // own.
    const std::string line = "\x82\xA0\xB1\x82!";  // wide, kana, a lone lead byte, '!'
    std::vector<uint8_t> rgb;
    int w, h;
    for (uint8_t mode : {0x03, 0x12}) {
        SCOPED_TRACE(int(mode));
        set_mode(mode);
        print(line);
        // Only text mode stores the bytes themselves in memory; in mode 12h the rendered pixels
        // are all there is to compare.
        if (mode == 0x03) {
            EXPECT_EQ(text_row(0, 5), line);
        }
        vga().render(rgb, w, h);
        EXPECT_TRUE(cell_matches(rgb, 0, wide, 2));
        EXPECT_TRUE(cell_matches(rgb, 1, wide + 1, 2));
        EXPECT_TRUE(cell_matches(rgb, 2, kana, 1));
        EXPECT_TRUE(cell_matches(rgb, 3, pc::Vga::glyph(0x82), 1));
        EXPECT_TRUE(cell_matches(rgb, 4, pc::Vga::glyph('!'), 1));
    }
    // XORed on, the lead byte drawn first is taken off again.
    set_mode(0x12);
    // On its own the lead byte is drawn with its single-byte glyph in cell 0. Left there, it would
    // mix with the XORed wide character and cell 0 would not match.
    int10(0x0E82, 0x008F);
    int10(0x0EA0, 0x008F);
    vga().render(rgb, w, h);
    EXPECT_TRUE(cell_matches(rgb, 0, wide, 2));
}

TEST_F(VideoBios, GraphicsTeletypeScrollsThirtyRowsBySixteenLines) {
    vga().set_plane_byte(2, 16 * 80 + 7, 0x3C);  // line 16
    vga().set_plane_byte(0, 479 * 80, 0xFF);     // last line
    int10(0x0200, 0, 0, 0x1D00);                 // row 29
    int10(0x0E0A);
    EXPECT_EQ(vga().plane_byte(2, 7), 0x3C);
    EXPECT_EQ(vga().plane_byte(2, 16 * 80 + 7), 0);
    EXPECT_EQ(vga().plane_byte(0, 463 * 80), 0xFF);
    EXPECT_EQ(vga().plane_byte(0, 479 * 80), 0);
    EXPECT_EQ(dos::peekb(0x40, 0x51), 29);
}

TEST_F(VideoBios, ConsoleOutputIsSafeInEveryMode) {
    const std::string s = "hello\r\n\b\a\xFF";
    m.console().write(1, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    EXPECT_EQ(vga().plane_byte(0, 4 * 80), pc::Vga::glyph('h')[4]);  // drawn in colour 7
    // Makes the check above meaningful: if this glyph row were blank, an empty screen would pass
    // it too.
    EXPECT_NE(pc::Vga::glyph('h')[4], 0);
    set_mode(0x03);
    dos::poke(0x40, 0x50, 0xFFFF);  // a cursor far off the screen is clamped
    m.console().write(1, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    // Carriage return and line feed on the bottom row scroll "hello" up and leave the cursor at
    // column 0. The backspace cannot move further left and the bell draws nothing, so FFh lands in
    // the first cell of a blank row.
    EXPECT_EQ(text_row(24, 5), "\xFF    ");
}

}  // namespace
