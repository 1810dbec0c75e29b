// SPDX-License-Identifier: GPL-2.0-or-later
// Lines and boxes in write mode 2: the pixels drawn (and only those), the
// display start as the origin, the registers left behind.
#include "support/graphics_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using LineTest = GraphicsTest;

struct Rect {
    int x0, x1, y0, y1;  // inclusive pixels, lines from the display start
};
enum Op {
    Line,
    Box,
    Boxf
};
// n is the number of rectangles used from drawn; with n 0 the screen must stay as it was.
// last_mask is checked in those cases as well, so it must be given even when no pixel is expected.
struct LineCase {
    const char* what;
    Op op;
    uint16_t x1, y1, x2, y2;
    uint16_t start;     // display start line
    uint8_t last_mask;  // bit mask left by the last GdcLine
    int n;
    Rect drawn[4];
};

// A vertical line leaves the mask of its one pixel: x 10 is pixel 2 of its byte, giving 0x20. A
// line across several bytes leaves the mask of its last byte: x 100 is pixel 4, so the left five
// pixels give 0xF8. Y2 is not drawn by a vertical line (5 to 8 covers rows 5-7) but is the last
// row of a filled box.
const LineCase kCases[] = {
    {"vertical, zero length", Line, 10, 5, 10, 5, 0, 0x20, 0, {}},
    {"vertical, rows 5-7", Line, 10, 5, 10, 8, 0, 0x20, 1, {{10, 10, 5, 7}}},
    {"vertical, Y2 above Y1", Line, 10, 8, 10, 5, 0, 0x20, 0, {}},
    {"vertical, 819 rows", Line, 5, 0, 5, 819, 0, 0x04, 1, {{5, 5, 0, 818}}},
    {"vertical, 820 rows", Line, 5, 0, 5, 820, 0, 0x04, 0, {}},
    {"vertical, wraps the plane", Line, 100, 0, 100, 40, 790, 0x08, 1, {{100, 100, 0, 39}}},
    {"one byte", Line, 3, 5, 4, 5, 0, 0x18, 1, {{3, 4, 5, 5}}},
    {"two adjacent bytes", Line, 6, 5, 9, 5, 0, 0xC0, 1, {{6, 9, 5, 5}}},
    {"middle bytes", Line, 17, 9, 100, 9, 0, 0xF8, 1, {{17, 100, 9, 9}}},
    {"full row", Line, 0, 5, 639, 5, 0, 0xFF, 1, {{0, 639, 5, 5}}},
    {"Y2 ignored", Line, 0, 5, 15, 300, 0, 0xFF, 1, {{0, 15, 5, 5}}},
    {"X2 left of X1", Line, 20, 5, 3, 5, 0, 0x00, 0, {}},
    {"on a scrolled display", Line, 8, 30, 23, 30, 320, 0xFF, 1, {{8, 23, 30, 30}}},
    {"box outline", Box, 8, 4, 20, 9, 0, 0xF8, 4, {{8, 20, 4, 4}, {8, 8, 4, 8}, {20, 20, 4, 8}, {8, 20, 9, 9}}},
    {"filled box", Boxf, 5, 10, 30, 12, 0, 0xFE, 1, {{5, 30, 10, 12}}},
    {"filled box X1 = X2", Boxf, 7, 10, 7, 20, 0, 0x01, 0, {}},
    {"filled box Y2 = Y1 - 1", Boxf, 5, 10, 30, 9, 0, 0xFE, 1, {{5, 30, 10, 11}}},
    {"filled box Y2 far above", Boxf, 5, 10, 30, 3, 0, 0xFE, 1, {{5, 30, 10, 10}}},
};

// 0x3B & 15 is 11, so drawn pixels are set in planes 0, 1 and 3 and cleared in plane 2. The high
// bits show that they have no effect.
constexpr uint16_t kColour = 0x3B;  // write mode 2 takes the low four bits

TEST_F(LineTest, DrawsExactlyThePixelsAndLeavesMode2) {
    run([](int, char**) {
        gInit();
        unsigned seed = 1;
        for (const LineCase& c : kCases) {
            SCOPED_TRACE(c.what);
            fill_screen_random(seed++);
            dirty_registers();
            dos::outpw(vga::kSeqIndex, 0x0F02);  // lines rely on all planes enabled
            GdcScrollset(c.start);
            Planes want = screen();
            for (int i = 0; i < c.n; ++i)
                for (int y = c.drawn[i].y0; y <= c.drawn[i].y1; ++y)
                    for (int x = c.drawn[i].x0; x <= c.drawn[i].x1; ++x)
                        set_colour(want, uint16_t(y * 80 + x / 8 + c.start * 80), x % 8, kColour & 15);

            if (c.op == Line) GdcLine(c.x1, c.y1, c.x2, c.y2, kColour);
            if (c.op == Box) GdcBox(c.x1, c.y1, c.x2, c.y2, kColour);
            if (c.op == Boxf) GraphicBoxf(c.x1, c.y1, c.x2, c.y2, kColour);

            Planes got = screen();
            for (int k = 0; k < 4; ++k) {
                int bad = 0;
                for (uint32_t o = 0; o < 0x10000 && bad < 3; ++o)
                    if (got[k][o] != want[k][o]) {
                        ADD_FAILURE() << "plane " << k << " offset " << o << ": " << int(got[k][o]) << " want "
                                      << int(want[k][o]);
                        ++bad;
                    }
            }
            EXPECT_EQ(gc_read(5), 0x02);
            EXPECT_EQ(gc_read(8), c.last_mask);
            EXPECT_EQ(gc_read(0), 0);
            EXPECT_EQ(gc_read(1), 0);
            EXPECT_EQ(gc_read(3), 0);
            EXPECT_EQ(map_mask_read(), 0x0F);
        }
        return 0;
    });
}

// 800 lines from display start 320: offsets 25,600 to 65,535 and then 0 to
// 24,063; the 1,536 bytes before the start stay.
TEST_F(LineTest, ClsFillsBothPagesFromTheDisplayStartWrapping) {
    run([](int, char**) {
        gInit();
        fill_screen_random(7);
        // Taken before the clear, as the bytes that must survive are compared with it.
        Planes before = screen();
        GdcScrollset(320);
        GraphicCls(6);
        Planes got = screen();
        for (int k = 0; k < 4; ++k) {
            // Colour 6 has bits 1 and 2 set, so planes 1 and 2 fill with 0xFF and planes 0 and 3
            // with 0.
            uint8_t fill = (6 >> k) & 1 ? 0xFF : 0x00;
            int bad = 0;
            for (uint32_t o = 0; o < 0x10000 && bad < 3; ++o) {
                // 800 lines of 80 bytes are 64,000, which leaves 1,536 of the 65,536 bytes. They
                // lie just below the start at 320 * 80 = 25,600.
                bool kept = o >= 24064 && o < 25600;
                uint8_t want = kept ? before[k][o] : fill;
                if (got[k][o] != want) {
                    ADD_FAILURE() << "plane " << k << " offset " << o;
                    ++bad;
                }
            }
        }
        return 0;
    });
}

}  // namespace
