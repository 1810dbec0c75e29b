// SPDX-License-Identifier: GPL-2.0-or-later
// Palettes through the video BIOS: colour codes to DAC registers 16-31,
// the palette registers pointed there, fades level by level, the flash.
// A spy on INT 10h records every DAC block the routines hand over.
#include <cstring>
#include <vector>

#include "support/graphics_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using PaletteTest = GraphicsTest;

// One call of 1012h: BX is the first DAC register, CX the number of registers, and rgb holds 16
// triples. The table is copied because the caller may reuse its memory for the next level.
struct DacLoad {
    uint16_t bx, cx;
    uint8_t rgb[48];
};
std::vector<uint16_t> g_calls;  // AX of every palette call
std::vector<DacLoad> g_loads;   // the tables of 1012h
dos::FarPtr g_old10;

// Records the palette calls and passes every INT 10h call on, so the BIOS still does the work and
// the DAC can be read back afterwards. The table at ES:DX is read before chaining, while the
// registers are still the caller's.
void spy10(dos::IntFrame& f) {
    if (f.r.h.ah == 0x10) {
        g_calls.push_back(f.r.x.ax);
        if (f.r.x.ax == 0x1012) {
            DacLoad d{f.r.x.bx, f.r.x.cx, {}};
            for (int i = 0; i < 48; ++i) d.rgb[i] = dos::peekb(f.s.es, uint16_t(f.r.x.dx + i));
            g_loads.push_back(d);
        }
    }
    dos::_chain_intr(g_old10, f);
}
// Pair each call with spy_off. A second spy_on in between would save the spy itself as the old
// vector, and it would then chain to itself without end.
void spy_on() {
    g_calls.clear();
    g_loads.clear();
    g_old10 = dos::_dos_getvect(0x10);
    dos::_dos_setvect(0x10, dos::isr_address(&spy10));
}
void spy_off() { dos::_dos_setvect(0x10, g_old10); }

// A palette with full components and small ones, all three distinct.
GBH test_picture() {
    GBH g{};
    for (int j = 0; j < 16; ++j) {
        g.pal[j][0] = uint8_t(15 - j);
        g.pal[j][1] = uint8_t(j);
        g.pal[j][2] = uint8_t((j * 7) % 16);
    }
    // Makes colour 1 full in all components, which gives the fade test a value of 15 to follow
    // through the levels.
    g.pal[1][0] = g.pal[1][1] = g.pal[1][2] = 15;
    return g;
}
// Packs green in bits 8-11, red in bits 4-7 and blue in bits 0-3. Colour 2 of the test picture is
// 13, 2, 14 and becomes 0x02DE.
uint16_t code_of(const GBH& g, int j) { return uint16_t(g.pal[j][1] * 256 + g.pal[j][0] * 16 + g.pal[j][2]); }

// A four-bit component is multiplied by 4 for the six-bit DAC, so 15 shows as 60 and not 63. The
// palette register of colour i must hold 16 + i, or the loaded DAC entries would not be the ones
// displayed.
void expect_screen_colours(const uint16_t* codes) {
    for (int i = 0; i < 16; ++i) {
        auto c = dac_read(uint8_t(16 + i));
        EXPECT_EQ(c[0], ((codes[i] >> 4) & 15) * 4) << i;
        EXPECT_EQ(c[1], ((codes[i] >> 8) & 15) * 4) << i;
        EXPECT_EQ(c[2], (codes[i] & 15) * 4) << i;
        EXPECT_EQ(M().vga().attr_reg(i), 16 + i) << i;
    }
}

TEST_F(PaletteTest, FadesStepThroughSeventeenLevels) {
    run([](int, char**) {
        gInit();
        GBH g = test_picture();
        // 1 fades up from black; 0 and -1 both fade down to black.
        for (int vec : {1, 0, -1}) {
            SCOPED_TRACE(vec);
            spy_on();
            gSetupPal(&g, vec);
            spy_off();
            EXPECT_EQ(g_loads.size(), 17u);
            // Leaves before the loads are indexed, since a wrong count would read past the end of
            // the vector.
            if (g_loads.size() != 17) return 1;
            for (int s = 0; s <= 16; ++s) {
                int level = vec > 0 ? s : 16 - s;
                EXPECT_EQ(g_loads[s].bx, 16);
                EXPECT_EQ(g_loads[s].cx, 16);
                // The integer division comes before the multiplication by 4, so the order matters:
                // 15 * 8 / 16 is 7, giving 28, where multiplying first would give 30.
                for (int j = 0; j < 16; ++j)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(g_loads[s].rgb[3 * j + c], g.pal[j][c] * level / 16 * 4)
                            << "level " << level << " colour " << j << " component " << c;
            }
            // Component 15 (colour 1): 7 at level 8, nothing at levels 0 and 1.
            EXPECT_EQ(g_loads[8].rgb[3], 28);
            // Level 1 is the second load when fading up and the last but one when fading down; 15
            // * 1 / 16 rounds down to 0.
            EXPECT_EQ(g_loads[vec > 0 ? 1 : 15].rgb[3], 0);
            EXPECT_EQ(g_loads[vec > 0 ? 0 : 16].rgb[3], 0);
            uint16_t want[16];
            // pal_bak must end with the codes now on the screen: the picture's own after a fade
            // up, zeros after a fade down.
            for (int j = 0; j < 16; ++j) want[j] = vec > 0 ? code_of(g, j) : 0;
            for (int j = 0; j < 16; ++j) EXPECT_EQ(pal_bak[j], want[j]) << j;
            expect_screen_colours(want);
        }
        return 0;
    });
}

// Each load sets the DAC block, then reads the palette registers back and
// writes them pointing at 16-31 with the overscan as it was.
TEST_F(PaletteTest, PaletteAllKeepsOverscanAndIgnoresTheTopBits) {
    run([](int, char**) {
        gInit();
        dos::REGS r{};
        r.x.ax = 0x1001;
        r.h.bh = 0x2A;  // overscan
        dos::int86(0x10, &r, &r);
        uint16_t kept[16];
        for (int i = 0; i < 16; ++i) kept[i] = uint16_t(0x0111 * (i % 16));
        PaletteAllbk(kept);

        uint16_t codes[16] = {0xFFFF, 0x0FFF, 0xF123, 0x1000, 0x0A00, 0x00B0, 0x000C};
        spy_on();
        PaletteAll(codes);
        spy_off();
        EXPECT_EQ(g_calls, (std::vector<uint16_t>{0x1012, 0x1009, 0x1002}));
        EXPECT_EQ(dac_read(16), (std::array<int, 3>{60, 60, 60}));
        EXPECT_EQ(dac_read(17), (std::array<int, 3>{60, 60, 60}));
        EXPECT_EQ(dac_read(18), (std::array<int, 3>{8, 4, 12}));
        uint16_t want[16] = {0x0FFF, 0x0FFF, 0x0123, 0x0000, 0x0A00, 0x00B0, 0x000C};
        expect_screen_colours(want);
        EXPECT_EQ(M().vga().attr_reg(vga::kAttrOverscan), 0x2A);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(pal_bak[i], kept[i]) << i;
        return 0;
    });
}

TEST_F(PaletteTest, SingleColourSetsItsDacAndPointsItsRegister) {
    run([](int, char**) {
        gInit();
        // A value unlike the colour set next, so a change to pal_bak by Palette would show.
        pal_bak[3] = 0x0123;
        Palette(3, 0x0F00);
        EXPECT_EQ(dac_read(19), (std::array<int, 3>{0, 60, 0}));
        EXPECT_EQ(M().vga().attr_reg(3), 19);
        // Its neighbours keep the mode's defaults: register 6 shows DAC 20.
        EXPECT_EQ(M().vga().attr_reg(4), 4);
        EXPECT_EQ(M().vga().attr_reg(6), 0x14);
        // Mode 12h points colour 6 at DAC 20, which is inside the block 16-31. Setting one colour
        // must not disturb its default brown.
        EXPECT_EQ(dac_read(20), (std::array<int, 3>{42, 21, 0}));
        EXPECT_EQ(pal_bak[3], 0x0123);
        return 0;
    });
}

TEST_F(PaletteTest, BufferPaletteBlackWhiteAndReadBack) {
    run([](int, char**) {
        gInit();
        GBH g = test_picture();
        gPalAll(&g);
        uint16_t got[16];
        PaletteAllGet(got);
        for (int j = 0; j < 16; ++j) EXPECT_EQ(got[j], code_of(g, j)) << j;
        expect_screen_colours(got);

        gPalWhite();
        // pal_bak keeps all 16 bits of the code, although the DAC takes 12 of them and shows 60
        // for each component.
        for (int j = 0; j < 16; ++j) EXPECT_EQ(pal_bak[j], 0xFFFF);
        EXPECT_EQ(dac_read(31), (std::array<int, 3>{60, 60, 60}));
        gPalBlack();
        for (int j = 0; j < 16; ++j) EXPECT_EQ(pal_bak[j], 0);
        EXPECT_EQ(dac_read(17), (std::array<int, 3>{0, 0, 0}));

        GBH h{};
        // The destination comes first. h starts as zeros, so a copy in the wrong direction fails
        // the comparison.
        PaletteCopy(h.pal, g.pal);
        EXPECT_EQ(std::memcmp(h.pal, g.pal, sizeof h.pal), 0);
        return 0;
    });
}

TEST_F(PaletteTest, FlushFlashesSixteenTimesAndEndsWithTheSameColours) {
    run([](int, char**) {
        gInit();
        GBH g = test_picture();
        gPalAll(&g);
        uint16_t before[16];
        PaletteAllGet(before);
        pc::Nanos t0 = M().now();
        spy_on();
        Grph_Flush();
        spy_off();
        // 16 flashes of two loads each in at least 320 ms, or 20 ms for a flash.
        EXPECT_GE(M().now() - t0, 320 * pc::kMilli);
        EXPECT_EQ(g_loads.size(), 32u);
        if (g_loads.size() != 32) return 1;
        for (size_t i = 0; i < g_loads.size(); ++i) {
            // Even loads are white and odd ones bring the picture back. Byte 6 is the red of
            // colour 2, 13 * 4 = 52, which cannot be mistaken for the 60 of white.
            int want = i % 2 ? g.pal[2][0] * 4 : 60;
            EXPECT_EQ(g_loads[i].rgb[6], want) << i;
        }
        for (int j = 0; j < 16; ++j) EXPECT_EQ(pal_bak[j], before[j]) << j;
        expect_screen_colours(before);
        return 0;
    });
}

}  // namespace
