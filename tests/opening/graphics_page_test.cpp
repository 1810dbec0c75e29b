// SPDX-License-Identifier: GPL-2.0-or-later
// Mode set, display start and hardware scroll, page bookkeeping and the
// screen descriptor.
#include <cstring>
#include <string>

#include "support/graphics_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using PageTest = GraphicsTest;

TEST_F(PageTest, InitSetsMode12AndDisplayStartEndGoesBackToText) {
    run([](int, char**) {
        dos::outpw(vga::kCrtcIndex, 0x120C);  // a display start left from before
        LineStyle = 0;
        gInit();
        EXPECT_EQ(M().vga().video_mode(), 0x12);
        EXPECT_EQ(_vram_offset, 0);
        EXPECT_EQ(crtc_read(0x0C), 0);
        EXPECT_EQ(LineStyle, 0xFF);
        gEnd();
        EXPECT_EQ(M().vga().video_mode(), 0x03);
        return 0;
    });
}

// Start line (set with GdcScrollset), GdcScroll argument, display start after.
struct ScrollCase {
    uint16_t start;
    int move;
    uint16_t offset;
};

TEST_F(PageTest, ScrollWrapsToLineZeroAndWritesTheCrtc) {
    static const ScrollCase cases[] = {
        {0, -1, 0},                                          // above line 0: 65456 is past line 480
        {0, 479, 38320},                                     // the last line that stays
        {0, 480, 0},                                         // line 480 goes back to 0
        {400, 100, 0},                                       // 32000 + 8000 = 40000
        {320, -320, 0},                                      // exactly line 0
        {100, 5, 8400},  {320, -1, 25520}, {400, 0, 32000},  // the set line itself is not checked
        {819, 0, 0},                                         // a move of 0 checks the bound too
    };
    run([](int, char**) {
        gInit();
        for (const ScrollCase& c : cases) {
            GdcScrollset(c.start);
            GdcScroll(uint16_t(c.move));
            EXPECT_EQ(_vram_offset, c.offset) << c.start << " " << c.move;
            EXPECT_EQ(crtc_read(0x0C), c.offset >> 8) << c.start << " " << c.move;
            EXPECT_EQ(crtc_read(0x0D), c.offset & 0xFF) << c.start << " " << c.move;
            EXPECT_EQ(M().vga().display_start(), c.offset);
        }
        return 0;
    });
}

TEST_F(PageTest, VsyncStartReturnsJustAfterARetrace) {
    run([](int, char**) {
        gInit();
        for (int i = 0; i < 3; ++i) {
            VsyncStart();
            pc::Nanos t = M().now();
            EXPECT_EQ(pc::Vga::status1_at(t) & 0x08, 0);
            // The retrace ended within the last few calls' time.
            EXPECT_NE(pc::Vga::status1_at(t - 5 * pc::kMicro) & 0x08, 0);
        }
        return 0;
    });
}

TEST_F(PageTest, BankSelectsReturnThePreviousValue) {
    run([](int, char**) {
        gInit();
        screen_init();
        EXPECT_EQ(disp_chg(1), 0);
        EXPECT_EQ(disp_chg(1), 1);
        EXPECT_EQ(write_chg(1), 0);
        EXPECT_EQ(write_chg(1), 1);
        EXPECT_EQ(write_chg(0), 1);
        disp_chg(5);
        disp_flip();
        EXPECT_EQ(disp_vbank, 0);
        disp_flip();
        EXPECT_EQ(disp_vbank, 1);
        vram_flip();
        EXPECT_EQ(disp_vbank, 0);
        EXPECT_EQ(write_vbank, 1);
        write_flip();
        EXPECT_EQ(write_vbank, 0);
        screen_end();
        EXPECT_EQ(disp_vbank, 0);
        EXPECT_EQ(write_vbank, 0);
        return 0;
    });
}

// After a picture lands on the screen, page 1 brings back the descriptor
// saved by screen_init (its palette too); page 0 keeps the picture's palette.
TEST_F(PageTest, WriteChgResetsOrRestoresTheScreenDescriptor) {
    run([](int, char**) {
        gInit();
        std::memset(&Pi_VRAM_header, 0x55, sizeof Pi_VRAM_header);
        for (int i = 0; i < 16; ++i) Pi_VRAM_header.pal[i][1] = uint8_t(i);
        EXPECT_EQ(screen_init(), 0);
        EXPECT_EQ(Pi_VRAM_header.lx, 80);
        EXPECT_EQ(Pi_VRAM_header.ly, 400);
        EXPECT_EQ(Pi_VRAM_header.pb, 0xA800);
        EXPECT_EQ(Pi_VRAM_header.pr, 0xB000);
        EXPECT_EQ(Pi_VRAM_header.pg, 0xB800);
        EXPECT_EQ(Pi_VRAM_header.pe, 0xE000);
        EXPECT_EQ(Pi_VRAM_header.v_flg, 0);
        EXPECT_EQ(Pi_VRAM_header.sx, 0);
        EXPECT_EQ(Pi_VRAM_header.sy, 0);
        EXPECT_EQ(Pi_VRAM_header.pal[7][1], 7);  // screen_init keeps the palette
        EXPECT_EQ(std::memcmp(&Pi_VRAM_header, &Pi_VRAM_header2, sizeof(GBH)), 0);

        // A picture loaded: its palette, and a decoder that moved sx/sy.
        for (int i = 0; i < 16; ++i) Pi_VRAM_header.pal[i][0] = uint8_t(15 - i);
        Pi_VRAM_header.sx = 16;
        Pi_VRAM_header.ly = 3;
        write_chg(0);
        EXPECT_EQ(Pi_VRAM_header.sx, 0);
        EXPECT_EQ(Pi_VRAM_header.ly, 400);
        EXPECT_EQ(Pi_VRAM_header.pal[2][0], 13);
        write_chg(1);
        EXPECT_EQ(std::memcmp(&Pi_VRAM_header, &Pi_VRAM_header2, sizeof(GBH)), 0);
        EXPECT_EQ(Pi_VRAM_header.pal[2][0], 0x55);
        return 0;
    });
}

// The PC-98 console controls, then a newline.
struct Capture : pc::Frontend {
    std::string out;
    void console_output(int handle, const uint8_t* b, size_t n) override {
        if (handle == 1) out.append(reinterpret_cast<const char*>(b), n);
    }
};

TEST_F(PageTest, TextInitWritesTheConsoleControls) {
    Capture cap;
    m.set_frontend(&cap);
    run([](int, char**) {
        gTextInit();
        dos::fflush(dos::std_out());
        return 0;
    });
    m.set_frontend(nullptr);
    EXPECT_EQ(cap.out.substr(0, 12), "\x1b[>1h\x1b[>5h\x1b*");
    EXPECT_TRUE(cap.out.substr(12) == "\n" || cap.out.substr(12) == "\r\n") << cap.out.substr(12);
}

}  // namespace
