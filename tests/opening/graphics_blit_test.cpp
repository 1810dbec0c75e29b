// SPDX-License-Identifier: GPL-2.0-or-later
// Blits between buffers and the screen, against a reference computed here
// from the planes: whole bytes, a pixel mask, colour 8 transparent; the
// display start as the origin; the registers left behind.
#include <random>

#include "support/graphics_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using BlitTest = GraphicsTest;

// The value selects the blit in the switch and also sets the two flags the reference works from:
// masked for the two Msk values, clear8 for the two ending in 8. A new value needs both places
// updated.
enum Op {
    PicXy,
    PicXy8,
    PicMskXy,
    PicMskXy8
};
// sx, rx, lx and w count bytes of eight pixels, while the y values, h and start count lines. msk
// applies within a byte: bit 7 is the leftmost pixel, and the same mask is used for every byte of
// the rectangle.
struct BlitCase {
    const char* what;
    Op op;
    Store store;
    uint16_t lx, ly;          // buffer size
    uint16_t sx, sy, rx, ry;  // screen and buffer positions
    uint16_t w, h;            // LX, LY
    uint8_t msk;
    uint16_t start;  // display start line
};

// The rectangles fit inside their buffer and inside an 80-byte screen row, since the reference
// does no clipping. The PicXy rows need msk 0xFF although gPicXy takes no mask, because the bit
// mask register is compared with msk after the call.
const BlitCase kCases[] = {
    {"whole bytes, odd width", PicXy, Store::Conventional, 24, 40, 3, 10, 2, 5, 21, 30, 0xFF, 0},
    {"whole bytes, narrower than four", PicXy, Store::Conventional, 8, 8, 77, 0, 5, 0, 3, 8, 0xFF, 0},
    {"whole bytes, full rows", PicXy, Store::Offscreen, 80, 12, 0, 398, 0, 0, 80, 12, 0xFF, 0},
    {"whole bytes, wrapping the plane", PicXy, Store::Offscreen, 16, 30, 40, 15, 0, 0, 16, 30, 0xFF, 790},
    {"colour 8 transparent", PicXy8, Store::Conventional, 20, 25, 30, 100, 3, 2, 13, 20, 0xFF, 0},
    {"colour 8, one byte wide", PicXy8, Store::Conventional, 4, 10, 79, 3, 3, 0, 1, 10, 0xFF, 0},
    {"colour 8, video memory buffer, wrap", PicXy8, Store::Offscreen, 10, 40, 5, 20, 0, 0, 10, 40, 0xFF, 800},
    {"pixel mask", PicMskXy, Store::Conventional, 24, 20, 7, 7, 1, 1, 23, 19, 0xA5, 0},
    {"pixel mask, left half", PicMskXy, Store::Offscreen, 12, 12, 60, 200, 0, 0, 12, 12, 0xF0, 400},
    {"pixel mask 0", PicMskXy, Store::Conventional, 8, 8, 0, 0, 0, 0, 8, 8, 0x00, 0},
    {"pixel mask full", PicMskXy, Store::Conventional, 8, 8, 0, 0, 0, 0, 7, 8, 0xFF, 0},
    {"pixel mask and colour 8", PicMskXy8, Store::Conventional, 18, 22, 11, 50, 2, 1, 15, 21, 0x3C, 0},
    {"pixel mask and colour 8, wrap", PicMskXy8, Store::Offscreen, 9, 30, 70, 10, 0, 0, 9, 30, 0xE1, 805},
};

// Random pictures, with colours 8 and 0 frequent.
void fill_buffer(const GBH& g, unsigned seed) {
    // A fixed seed gives the same picture on every run. A pixel is 8 or 0 with a quarter chance
    // each, and otherwise any of the 16 colours, so transparent and opaque pixels mix within
    // single bytes.
    std::mt19937 rng(seed);
    for (uint32_t o = 0; o < uint32_t(g.lx) * g.ly; ++o) {
        uint8_t planes[4] = {};
        for (int x = 0; x < 8; ++x) {
            unsigned r = rng() % 4;
            // clang-format off
            int c = r == 0 ? 8 : r == 1 ? 0 : int(rng() % 16);
            // clang-format on
            for (int k = 0; k < 4; ++k) planes[k] |= uint8_t(((c >> k) & 1) << (7 - x));
        }
        // Rows lie back to back, lx bytes apart in each plane, so one running offset covers the
        // whole buffer.
        for (int k = 0; k < 4; ++k) plane_pokeb(plane_of(g, k), uint16_t(o), planes[k]);
    }
}

// Undoes the packing in fill_buffer: bit k of the colour comes from plane k, and pixel 0 is bit 7
// of the byte. Colour 8 is therefore a pixel set in plane 3 alone.
int buffer_colour(const GBH& g, uint16_t off, int x) {
    int c = 0;
    for (int k = 0; k < 4; ++k) c |= ((plane_peekb(plane_of(g, k), off) >> (7 - x)) & 1) << k;
    return c;
}

// Compares the full 64 KB of each plane, so a write outside the rectangle is caught too. Reporting
// stops after three differences in a plane, which keeps a badly failing case readable.
void expect_planes(const Planes& got, const Planes& want) {
    for (int k = 0; k < 4; ++k) {
        int bad = 0;
        for (uint32_t o = 0; o < 0x10000 && bad < 3; ++o)
            if (got[k][o] != want[k][o]) {
                ADD_FAILURE() << "plane " << k << " offset " << o << ": " << int(got[k][o]) << " want "
                              << int(want[k][o]);
                ++bad;
            }
    }
}

TEST_F(BlitTest, MatchesTheReferenceAndLeavesAllPlanesEnabled) {
    run([](int, char**) {
        gInit();
        // Each case uses two seeds, one for the buffer and one for the screen, so a blit that
        // writes nothing does not match by having equal data.
        unsigned seed = 100;
        for (const BlitCase& c : kCases) {
            SCOPED_TRACE(c.what);
            GBH g = make_gbh(c.lx, c.ly, c.store);
            fill_buffer(g, seed++);
            fill_screen_random(seed++);
            GdcScrollset(c.start);
            bool masked = c.op == PicMskXy || c.op == PicMskXy8;
            bool clear8 = c.op == PicXy8 || c.op == PicMskXy8;

            // Starts from the screen as it is before the blit. Pixels skipped below keep this
            // background, which is what the mask and the transparent colour must leave.
            Planes want = screen();
            for (int r = 0; r < c.h; ++r)
                for (int b = 0; b < c.w; ++b) {
                    uint16_t src = uint16_t((c.ry + r) * c.lx + c.rx + b);
                    // The cast wraps at 64 KB as the plane does. With start 790, sy 15 and sx 40,
                    // row 14 begins at 819 * 80 + 40 = 65560, which becomes offset 24.
                    uint16_t dst = uint16_t((c.sy + r) * 80 + c.sx + b + c.start * 80);
                    for (int x = 0; x < 8; ++x) {
                        int colour = buffer_colour(g, src, x);
                        // Mask 0xA5 is 10100101 in binary, so pixels 0, 2, 5 and 7 of each byte
                        // are drawn and the other four are kept.
                        if (masked && !(c.msk & (0x80 >> x))) continue;
                        if (clear8 && colour == 8) continue;
                        set_colour(want, dst, x, colour);
                    }
                }

            // Comes after the reference is complete and directly before the blit, so the register
            // checks below do not rest on what the setup left.
            dirty_registers();
            switch (c.op) {
                case PicXy: gPicXy(&g, c.sx, c.sy, c.rx, c.ry, c.w, c.h); break;
                case PicXy8: gPicXy8(&g, c.sx, c.sy, c.rx, c.ry, c.w, c.h); break;
                case PicMskXy: gPicMskXy(&g, c.sx, c.sy, c.rx, c.ry, c.w, c.h, c.msk); break;
                case PicMskXy8: gPicMskXy8(&g, c.sx, c.sy, c.rx, c.ry, c.w, c.h, c.msk); break;
            }
            expect_planes(screen(), want);
            // All four planes enabled, write mode 0, set/reset off and no rotate or logical
            // function: the state in which a plain byte write reaches video memory unaltered.
            EXPECT_EQ(map_mask_read(), 0x0F);
            EXPECT_EQ(gc_read(5), 0x00);
            EXPECT_EQ(gc_read(1), 0x00);
            EXPECT_EQ(gc_read(3), 0x00);
            // The bit mask register is compared just for the blits without transparency. They
            // leave the case's mask in it, which is 0xFF for whole bytes.
            if (!clear8) {
                EXPECT_EQ(gc_read(8), c.msk);
            }
            free_gbh(g);
        }
        return 0;
    });
}

// Reading a rectangle and writing it back changes nothing, also where the
// rows wrap past the end of the plane.
TEST_F(BlitTest, GetThenPutLeavesTheScreenUnchanged) {
    run([](int, char**) {
        gInit();
        for (Store store : {Store::Conventional, Store::Offscreen}) {
            fill_screen_random(store == Store::Conventional ? 1 : 2);
            GdcScrollset(700);
            Planes before = screen();
            GBH g = make_gbh(13, 37, store);
            const uint16_t sx = 61, sy = 100;
            dirty_registers();
            gGetXy(&g, sx, sy);
            // The buffer is checked on its own before it is written back, because a matching error
            // in reading and writing would cancel out in the round trip.
            int differ = 0;
            for (int k = 0; k < 4; ++k)
                for (int r = 0; r < g.ly; ++r)
                    for (int b = 0; b < g.lx; ++b)
                        differ += plane_peekb(plane_of(g, k), uint16_t(r * g.lx + b)) !=
                                  before[k][uint16_t((sy + r + 700) * 80 + sx + b)];
            EXPECT_EQ(differ, 0);
            EXPECT_EQ(gc_read(5), 0x00);
            dirty_registers();
            gPicXy(&g, sx, sy, 0, 0, g.lx, g.ly);
            expect_planes(screen(), before);
            free_gbh(g);
        }
        return 0;
    });
}

// The whole-byte blits start each row in a blanking interval: started at
// the beginning of a visible stretch, one row cannot end before it.
TEST_F(BlitTest, RowsWaitForBlanking) {
    run([](int, char**) {
        gInit();
        GBH g = make_gbh(8, 1, Store::Conventional);
        for (bool masked : {false, true}) {
            while (!(dos::inp(vga::kInputStatus1) & vga::kStatusBlanking)) {}
            while (dos::inp(vga::kInputStatus1) & vga::kStatusBlanking) {}
            pc::Nanos t = M().now();
            if (masked) gPicMskXy(&g, 0, 0, 0, 0, 8, 1, 0x55);
            else gPicXy(&g, 0, 0, 0, 0, 8, 1);
            EXPECT_GE(M().now(), pc::Vga::status1_next_change(t)) << masked;
        }
        free_gbh(g);
        return 0;
    });
}

}  // namespace
