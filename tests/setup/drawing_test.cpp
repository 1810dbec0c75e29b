// SPDX-License-Identifier: GPL-2.0-or-later
// The set-up program's drawing primitives, checked on the machine's planes
// and registers.
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/vga.h"
#include "setup/vga_draw.h"
#include "support/setup_support.h"

using namespace setup;
using testsupport::pixel;
using testsupport::Session;

namespace {

uint8_t gc(uint8_t index) {
    dos::outp(vga::kGcIndex, index);
    return dos::inp(vga::kGcData);
}

void paint_background() {
    vga_set_mode(0x12);
    // A known picture: every pixel colour (x + y) % 16.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; x += 1) vga_hline(uint16_t(x), uint16_t(y), 1, uint8_t((x + y) % 16), 0);
}

// Pixels 3 to 6 all lie in byte 0 (mask 1Eh), so both ends of the line are cut within one byte.
// Looking as far as x = 15 covers the next byte too.
TEST(SetupDrawing, LineInsideOneByteChangesExactlyItsPixels) {
    Session r;
    r.go([] {
        vga_set_mode(0x12);
        vga_hline(3, 10, 4, 9, 0);
    });
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(*r.m, x, 10), (x >= 3 && x <= 6) ? 9 : 0) << x;
}

TEST(SetupDrawing, LinesSpanningBytes) {
    // {5, 3} stops at the end of byte 0, {5, 4} spills one pixel into byte 1, {7, 10} is one
    // pixel, a whole byte and one pixel, and {100, 0} must draw nothing.
    struct Case {
        uint16_t x, len;
    } cases[] = {{0, 640}, {5, 3}, {5, 4}, {7, 10}, {8, 8}, {13, 200}, {100, 0}};
    for (const Case& c : cases) {
        Session r;
        // The lambda captures nothing, so it reaches the case through a static. The assignment is
        // separate because a static's initialiser would run for the first case only.
        static Case cur;
        cur = c;
        r.go([] {
            vga_set_mode(0x12);
            vga_hline(cur.x, 50, cur.len, 12, 0);
        });
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(pixel(*r.m, x, 50), (x >= c.x && x < c.x + c.len) ? 12 : 0) << c.x << "+" << c.len << " at " << x;
    }
}

TEST(SetupDrawing, EveryColourWriteLeavesTheGraphicsControllerAsFound) {
    Session r;
    static uint8_t mode, func, mask;
    r.go([] {
        vga_set_mode(0x12);
        vga_put_bits(5, 5, 16, 2, (const uint8_t*)"\xFF\x0F\xF0\xFF", 3, 1, false, 3);
        vga_frame(10, 10, 50, 50, 4, 2);
        vga_fill_pattern(0, 0, 30, 30, 1, 1, 7);
        mode = gc(5);
        func = gc(3);
        mask = gc(8);
    });
    // Bits 0-1 are the write mode. A mode, function or bit mask left behind would alter what the
    // next plain CPU write stores.
    EXPECT_EQ(mode & 3, 0);
    EXPECT_EQ(func, 0);
    EXPECT_EQ(mask, 0xFF);
}

TEST(SetupDrawing, FrameDrawnTwiceWithXorRestoresTheScreen) {
    Session r;
    static std::vector<int> before;
    r.go(paint_background);
    for (int y = 95; y < 160; ++y)
        for (int x = 95; x < 210; ++x) before.push_back(pixel(*r.m, x, y));
    // No mode is set here, as this run must draw over the picture the first one left.
    r.go([] {
        vga_frame(100, 100, 200, 150, 11, 3);
        vga_frame(100, 100, 200, 150, 11, 3);
    });
    size_t i = 0;
    for (int y = 95; y < 160; ++y)
        for (int x = 95; x < 210; ++x) ASSERT_EQ(pixel(*r.m, x, y), before[i++]) << x << "," << y;
}

TEST(SetupDrawing, FrameWritesEachBorderPixelOnce) {
    Session r;
    r.go([] {
        vga_set_mode(0x12);
        vga_frame(10, 20, 30, 40, 5, 3);  // XOR over black: a pixel written twice would vanish
    });
    // Both loops take in the corners, where drawing by two edges would give 5 XOR 5 = 0.
    for (int x = 10; x <= 30; ++x) {
        EXPECT_EQ(pixel(*r.m, x, 20), 5);
        EXPECT_EQ(pixel(*r.m, x, 40), 5);
    }
    for (int y = 20; y <= 40; ++y) {
        EXPECT_EQ(pixel(*r.m, 10, y), 5);
        EXPECT_EQ(pixel(*r.m, 30, y), 5);
    }
    EXPECT_EQ(pixel(*r.m, 11, 21), 0);
}

TEST(SetupDrawing, CheckerboardPatternIsAnchoredToTheScreen) {
    Session r;
    r.go([] {
        vga_set_mode(0x12);
        vga_fill(0, 0, 639, 479, 15, 0);
        vga_fill_pattern(155, 203, 484, 396, 0, 0, 13);
        vga_fill_pattern(3, 3, 20, 20, 0, 0, 30);  // 30 draws as pattern 0
    });
    // The odd step makes the sampled rows alternate between odd and even: 203, 240, 277 and so on.
    for (int y = 203; y <= 396; y += 37)
        for (int x = 155; x <= 484; ++x) {
            bool drawn = (0x80 >> (x % 8)) & (y % 2 ? 0x55 : 0xAA);
            ASSERT_EQ(pixel(*r.m, x, y), drawn ? 0 : 15) << x << "," << y;
        }
    EXPECT_EQ(pixel(*r.m, 154, 203), 15);
    // The dots fall at x = 4, 8, 12, 16 and 20; counted from the rectangle's left edge they would
    // fall at 3, 7, 11, 15 and 19.
    for (int x = 3; x <= 20; ++x) EXPECT_EQ(pixel(*r.m, x, 3), (x % 8 == 0 || x % 8 == 4) ? 0 : 15) << x;
}

TEST(SetupDrawing, PutBitsTouchesOnlyItsCell) {
    Session r;
    static const uint8_t bits[4] = {0xF0, 0x0F, 0xAA, 0x55};
    r.go([] {
        vga_set_mode(0x12);
        vga_fill(0, 0, 63, 3, 9, 0);
        vga_put_bits(5, 0, 16, 2, bits, 14, 2, false, 0);
        vga_put_bits(5, 2, 16, 2, bits, 14, 2, true, 0);
    });
    for (int row = 0; row < 4; ++row) {
        // The leftmost pixel is the top bit of the joined word: F00Fh puts ink at x = 5-8 and
        // 17-20.
        uint16_t word = uint16_t(bits[(row % 2) * 2] << 8 | bits[(row % 2) * 2 + 1]);
        for (int x = 0; x < 32; ++x) {
            int expect = 9;
            if (x >= 5 && x < 21) {
                bool ink = word & (0x8000 >> (x - 5));
                expect = ink ? 14 : (row < 2 ? 2 : 9);
            }
            ASSERT_EQ(pixel(*r.m, x, row), expect) << x << "," << row;
        }
    }
}

TEST(SetupDrawing, CopyRectIsByteAlignedAndRestoresTheModeRegister) {
    Session r;
    static uint8_t mode_after;
    r.go([] {
        paint_background();
        dos::outpw(vga::kGcIndex, 0x4005);  // some other bits in the mode register
        vga_copy_rect(157, 10, 16, 4, 0, 480);
        mode_after = gc(5);
        dos::outpw(vga::kGcIndex, 0x0005);
    });
    EXPECT_EQ(mode_after, 0x40);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(pixel(*r.m, x, 480 + y), (152 + x + 10 + y) % 16);
}

}  // namespace
