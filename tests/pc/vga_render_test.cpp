// SPDX-License-Identifier: GPL-2.0-or-later
// The display: planes and text through the palette registers and the DAC.
#include <cstring>
#include <random>

#include "support/vga_fixture.h"

namespace {
using namespace testsupport;

using Rgb = std::array<int, 3>;

class VgaRender : public VgaTest {
protected:
    void attr(uint8_t index, uint8_t v) {
        dos::inp(vga::kInputStatus1);
        dos::outp(vga::kAttrPort, index);
        dos::outp(vga::kAttrPort, v);
        dos::outp(vga::kAttrPort, 0x20);
    }
    void dac(uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
        dos::outp(vga::kDacWriteIndex, i);
        dos::outp(vga::kDacData, r);
        dos::outp(vga::kDacData, g);
        dos::outp(vga::kDacData, b);
    }
};

TEST_F(VgaRender, PixelThroughPaletteRegisterAndDac) {
    // Pixel (13, 7): byte 7 * 80 + 1, bit 2; colour 6.
    vga().set_plane_byte(1, 7 * 80 + 1, 0x04);
    vga().set_plane_byte(2, 7 * 80 + 1, 0x04);
    int w, h;
    std::vector<uint8_t> rgb;
    vga().render(rgb, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(pixel(13, 7), (Rgb{wide(42), wide(21), 0}));
    EXPECT_EQ(pixel(12, 7), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(13, 8), (Rgb{0, 0, 0}));

    attr(6, 0x30);
    dac(0x30, 1, 32, 63);
    EXPECT_EQ(pixel(13, 7), (Rgb{4, 130, 255}));
    // PEL mask: index 30h & 0Fh = 0.
    dos::outp(vga::kPelMask, 0x0F);
    EXPECT_EQ(pixel(13, 7), (Rgb{0, 0, 0}));
    dos::outp(vga::kPelMask, 0xFF);
    // Colour plane enable 3: colour 6 becomes 2, palette register 2 = DAC 2.
    attr(0x12, 0x03);
    EXPECT_EQ(pixel(13, 7), (Rgb{0, wide(42), 0}));
    attr(0x12, 0x0F);
    // Colour select: bits 7-6 from its bits 3-2; with mode control bit 7
    // bits 5-4 from its bits 1-0 too.
    attr(0x14, 0x0C);  // C0h | palette register 30h
    dac(0xF0, 10, 20, 30);
    EXPECT_EQ(pixel(13, 7), (Rgb{wide(10), wide(20), wide(30)}));
    attr(6, 0x05);
    attr(0x10, 0x81);
    attr(0x14, 0x07);  // index 70h | 5
    dac(0x75, 40, 50, 60);
    EXPECT_EQ(pixel(13, 7), (Rgb{wide(40), wide(50), wide(60)}));
}

TEST_F(VgaRender, DisplayStartAndStrideWrapWithinThePlane) {
    crtc(0x0C, 0xFF);
    crtc(0x0D, 0x00);  // 65280
    next_frame();
    // Line 3 byte 20 is at 65280 + 240 + 20 = 65540, that is offset 4.
    vga().set_plane_byte(0, 4, 0x80);
    EXPECT_EQ(pixel(160, 3), (Rgb{0, 0, wide(42)}));
    EXPECT_EQ(pixel(160, 2), (Rgb{0, 0, 0}));
    crtc(0x0C, 0);
    crtc(0x0D, 0);
    crtc(0x13, 0x50);  // 160 bytes a line
    next_frame();
    vga().set_plane_byte(0, 160, 0x80);
    EXPECT_EQ(pixel(0, 1), (Rgb{0, 0, wide(42)}));
}

// The start address is taken at the start of each vertical retrace: a
// frame shows the start in force when it began, never one byte of a new
// start, and the next frame the new one.
TEST_F(VgaRender, DisplayStartIsTakenAtTheStartOfVerticalRetrace) {
    vga().set_plane_byte(0, 0x0000, 0x80);  // top left while the start is 0
    vga().set_plane_byte(0, 0x1E01, 0x80);  // pixel (8, 0) from the torn start 1E00h
    vga().set_plane_byte(0, 0x1E52, 0x80);  // pixel (16, 0) from the new start 1E50h
    auto top = [&] { return std::array<bool, 3>{pixel(0, 0)[2] != 0, pixel(8, 0)[2] != 0, pixel(16, 0)[2] != 0}; };
    while (!(dos::inp(vga::kInputStatus1) & vga::kStatusRetrace)) {}  // a retrace has just begun
    dos::outp(vga::kCrtcIndex, 0x0C);
    dos::outp(vga::kCrtcData, 0x1E);
    EXPECT_EQ(top(), (std::array<bool, 3>{true, false, false})) << "between the two bytes";
    dos::outp(vga::kCrtcIndex, 0x0D);
    dos::outp(vga::kCrtcData, 0x50);
    EXPECT_EQ(vga().display_start(), 0x1E50);
    EXPECT_EQ(top(), (std::array<bool, 3>{true, false, false})) << "the frame under way";
    uint64_t g = vga().generation();
    while (dos::inp(vga::kInputStatus1) & vga::kStatusRetrace) {}
    while (!(dos::inp(vga::kInputStatus1) & vga::kStatusRetrace)) {}  // the next retrace
    EXPECT_EQ(top(), (std::array<bool, 3>{false, false, true})) << "the next frame";
    EXPECT_GT(vga().generation(), g) << "the display changed by itself";
}

TEST_F(VgaRender, PaletteAddressSourceClearShowsOverscan) {
    vga().set_plane_byte(0, 0, 0xFF);
    dos::inp(vga::kInputStatus1);
    dos::outp(vga::kAttrPort, 0x11);
    dos::outp(vga::kAttrPort, 0x04);  // overscan: DAC 4, red
    EXPECT_EQ(pixel(0, 0), (Rgb{wide(42), 0, 0}));
    EXPECT_EQ(pixel(639, 479), (Rgb{wide(42), 0, 0}));
    dos::outp(vga::kAttrPort, 0x20);
    EXPECT_EQ(pixel(639, 479), (Rgb{0, 0, 0}));
}

TEST_F(VgaRender, TextCellsThroughThePalette) {
    set_mode(0x03);
    int10(0x0100, 0, 0x2000);                     // cursor hidden
    dos::poke(0xB800, (2 * 80 + 3) * 2, 0x9E41);  // 'A', yellow on blue, blink bit
    int w, h;
    std::vector<uint8_t> rgb;
    vga().render(rgb, w, h);
    EXPECT_EQ(h, 400);
    const uint8_t* g = pc::Vga::glyph('A');
    int y = 32 + 5, x0 = 24;
    for (int x = 0; x < 8; ++x) {
        Rgb expect = g[5] & (0x80 >> x) ? Rgb{255, 255, 85} : Rgb{0, 0, wide(42)};
        EXPECT_EQ(pixel(x0 + x, y), expect) << x;
    }
    int10(0x1003, 0x0000);  // bit 7 is background intensity now
    int bg_x = x0;
    while (g[5] & (0x80 >> (bg_x - x0))) ++bg_x;
    EXPECT_EQ(pixel(bg_x, y), (Rgb{85, 85, 255}));
    // The display start counts cells: one row down.
    crtc(0x0C, 0);
    crtc(0x0D, 80);
    next_frame();
    EXPECT_EQ(pixel(bg_x, y - 16), (Rgb{85, 85, 255}));
}

TEST_F(VgaRender, TextCursorIsDrawnOnItsScanLines) {
    set_mode(0x03);
    int10(0x0200, 0, 0, 0x0000);
    EXPECT_EQ(pixel(0, 13), (Rgb{wide(42), wide(42), wide(42)}));
    EXPECT_EQ(pixel(0, 12), (Rgb{0, 0, 0}));
}

// A frame kept up to date by Vga::update shows what render() shows after
// every kind of change (writes, a moved start, the line length, palette and
// DAC, the mode), and says truly which rows kept or moved their codes.
TEST_F(VgaRender, KeptFrameShowsWhatRenderShowsAndNamesTheRowsThatChanged) {
    pc::DisplayFrame f;
    std::vector<uint8_t> before;
    std::mt19937 rng(18);
    auto any = [&](uint32_t n) { return uint32_t(rng() % n); };
    int moved_rows = 0, kept_rows = 0;
    for (int step = 0; step < 400; ++step) {
        switch (any(10)) {
            case 0:
            case 1:
            case 2:  // a few bytes written
                for (int i = 0, n = 1 + int(any(200)); i < n; ++i)
                    vga().set_plane_byte(int(any(4)), uint16_t(any(0x10000)), uint8_t(rng()));
                break;
            case 3:
            case 4: {  // the start moved by whole lines (wrapping), or by bytes
                uint32_t stride = vga().crtc_reg(vga::kCrtcOffset) * 2u;
                uint32_t start = vga().display_start() + (any(3) ? stride * (any(9) - 4) : any(7));
                crtc(0x0C, uint8_t(start >> 8));
                crtc(0x0D, uint8_t(start));
                next_frame();
                break;
            }
            case 5: crtc(0x13, uint8_t(any(4) ? 40 : any(256))); break;  // the line length
            case 6: attr(uint8_t(any(16)), uint8_t(any(64))); break;
            case 7: dac(uint8_t(any(64)), uint8_t(any(64)), uint8_t(any(64)), uint8_t(any(64))); break;
            case 8:
                if (any(8) == 0) set_mode(vga().video_mode() == 0x12 ? 0x03 : 0x12);
                break;
            case 9:  // text memory
                dos::poke(0xB800, uint16_t(any(2000) * 2), uint16_t(rng()));
                break;
        }
        vga().update(f);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        vga().render(rgb, w, h);
        ASSERT_EQ(f.width(), w);
        ASSERT_EQ(f.height(), h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* codes = f.row(y);
            for (int x = 0; x < w; ++x) {
                uint32_t c = f.colours()[codes[x]];
                const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                ASSERT_EQ(c, 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]) << "step " << step << " at " << x << "," << y;
            }
            int from = f.source(y);
            if (f.resized() || from == pc::DisplayFrame::kRedrawn) continue;
            ASSERT_EQ(std::memcmp(codes, &before[size_t(from) * w], size_t(w)), 0) << "step " << step << " row " << y;
            (from == y ? kept_rows : moved_rows) += 1;
        }
        before.assign(f.row(0), f.row(0) + size_t(w) * h);
    }
    EXPECT_GT(moved_rows, 10000) << "a moved start moves the rows";
    EXPECT_GT(kept_rows, 100000);
}

}  // namespace
