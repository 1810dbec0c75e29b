// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-display scrolling: pace, where it stops, the mouse skip; the
// partial-area scrolls: every step's split, seen while they run.
#include <map>
#include <set>

#include "pc/mouse.h"
#include "pc/vga_ports.h"
#include "support/effects_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using ScrollTest = EffectsTest;

// Returns on a tick edge, so that what follows starts at a whole tick.
uint32_t next_tick() {
    uint32_t t = timer_get();
    while (timer_get() == t) {}
    return timercnt;
}

// Calls fn at every safe point from now on, until stop is set.
struct Sampler {
    std::function<void()> fn;
    bool stop = false;
    void arm() {
        M().schedule(M().now() + 50 * pc::kMicro, [this] {
            if (stop) return;
            fn();
            arm();
        });
    }
};

TEST_F(ScrollTest, UpFromLine320ReachesLineZeroAfter960TicksAndRestsThere) {
    std::map<uint32_t, std::set<int>> starts;  // ticks from the start -> display starts seen (bytes)
    uint32_t took = 0;
    uint16_t blocks_before = 0, blocks_after = 0;
    int page = -1;
    bool same = false;
    run_fx([&] {
        GdcScrollset(320);
        std::vector<uint8_t> before(0x10000 * 4);
        for (int k = 0; k < 4; ++k)
            for (uint32_t o = 0; o < 0x10000; ++o) M().vga().set_plane_byte(k, uint16_t(o), uint8_t(o * 7 + k));
        blocks_before = memblk_cnt;
        uint32_t t0 = next_tick();
        Sampler s;
        s.fn = [&] { starts[timercnt - t0].insert(M().vga().display_start()); };
        s.arm();
        scrl_800(-1, 3);
        took = timercnt - t0;
        s.stop = true;
        blocks_after = memblk_cnt;
        page = write_vbank;
        same = true;
        for (int k = 0; k < 4; ++k)
            for (uint32_t o = 0; o < 0x10000; ++o)
                same = same && M().vga().plane_byte(k, uint16_t(o)) == uint8_t(o * 7 + k);
    });
    EXPECT_EQ(took, 1200u);
    // A step moves the display as its tick begins: a sample in that tick
    // can come just before it, or between the two register writes (the new
    // high byte with the old low byte).
    for (uint32_t t = 0; t < 1200; ++t) {
        int want = (t < 960 ? 319 - int(t / 3) : 0) * 80;
        std::set<int> may{want};
        if (t % 3 == 0 && t < 960) {
            int before = want + 80;
            may.insert(before);
            may.insert((want & 0xFF00) | (before & 0xFF));
        }
        EXPECT_TRUE(starts[t].count(want)) << "tick " << t;
        for (int l : starts[t]) EXPECT_TRUE(may.count(l)) << "tick " << t << " start " << l;
    }
    EXPECT_EQ(blocks_after, blocks_before);
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(same) << "a refreshed line moved";
}

struct DownCase {
    int start, wt, end;
};

TEST_F(ScrollTest, DownMovesFourHundredLinesWrappingAfterLine479) {
    const DownCase cases[] = {{0, 3, 400}, {0, 0, 400}, {300, 0, 220}};
    for (const DownCase& c : cases) {
        int end = -1;
        uint32_t took = 0;
        run_fx([&] {
            GdcScrollset(uint16_t(c.start));
            uint32_t t0 = next_tick();
            scrl_800(1, c.wt);
            took = timercnt - t0;
            end = M().vga().display_start() / 80;
        });
        EXPECT_EQ(end, c.end) << c.start;
        EXPECT_EQ(_vram_offset, c.end * 80);
        if (c.wt) EXPECT_EQ(took, uint32_t(400 * c.wt));
        else EXPECT_LT(took, 400u);
    }
}

TEST_F(ScrollTest, AButtonHeldEndsTheProgramWithinOneStep) {
    static uint32_t clicked, ended;
    static bool finished;
    clicked = ended = 0;
    finished = false;
    run_fx([&] {
        mousedriver = 1;  // as mouse_init leaves it with a driver (no cursor needed)
        GdcScrollset(320);
        next_tick();
        M().schedule(M().now() + 500 * pc::kMilli, [] {
            clicked = timercnt;
            M().mouse().host_button(1, true);
        });
        dos::atexit([] { ended = timercnt; });
        scrl_800(-1, 3);
        finished = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_GT(clicked, 0u);
    EXPECT_LE(ended - clicked, 3u);
}

// ---- partial-area scrolls ----------------------------------------------------------------

// Where area byte (c, r) comes from at step k: picture 1 or 2 and its
// buffer byte, or 0 when the step leaves the byte alone.
struct From {
    int pic, x, y;
};
using Model = From (*)(int k, int c, int r, int lx, int ly, int LX);

From down(int k, int c, int r, int lx, int ly, int) {
    return r < ly - 4 * k ? From{1, c, r + 4 * k} : From{2, c, r - (ly - 4 * k)};
}
From up(int k, int c, int r, int lx, int ly, int) {
    return r >= 4 * k ? From{1, c, r - 4 * k} : From{2, c, r + ly - 4 * k};
}
From right(int k, int c, int r, int, int, int) { return c >= 23 + k ? From{1, c - 23 - k, r} : From{2, c + 37 - k, r}; }
From left(int k, int c, int r, int lx, int, int LX) {
    if (c < lx - k) return {1, c + k, r};
    if (c >= LX - k) return {2, c - (LX - k), r};
    return {0, 0, 0};
}

struct PartCase {
    const char* name;
    int vect;
    Model model;
    int lx, ly;  // both buffers
    int LX, LY;  // area as passed
    int steps;
    int area_w;  // bytes of the screen the routine draws into
};

// The area is sampled at every safe point while the routine runs: each
// byte must hold what step k or step k - 1 puts there, k never goes back,
// and the last sample is the last step.
TEST_F(ScrollTest, PartialScrollsShowEveryStepsSplit) {
    const PartCase cases[] = {
        {"down", 2, down, 10, 40, 10, 0, 10, 10},
        {"up", 0, up, 10, 40, 10, 0, 10, 10},
        {"right", 1, right, 60, 8, 0, 8, 38, 60},
        {"left", 3, left, 50, 8, 50, 8, 38, 50},
        {"left, wider area", 3, left, 40, 8, 50, 8, 38, 50},
    };
    const int SX = 6, SY = 30;
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ks;
        int bad = 0;
        int h = c.LY ? c.LY : c.ly;
        run_fx([&] {
            fill_screen(0x33);
            GdcScrollset(100);
            GBH g1 = painted(uint16_t(c.lx), uint16_t(c.ly), 1);
            GBH g2 = painted(uint16_t(c.lx), uint16_t(c.ly), 2);
            // What step k puts into the byte; -1 where it leaves it alone.
            auto want = [&](int k, int x, int y, int p) -> int {
                if (k < 0) return 0x33;
                From f = c.model(k, x, y, c.lx, c.ly, c.LX);
                return f.pic == 0 ? -1 : buf_byte(f.pic == 1 ? g1 : g2, p, f.x, f.y);
            };
            int k = 0;
            Sampler s;
            s.fn = [&] {
                for (; k < c.steps; ++k) {  // the earliest step this sample fits
                    bool fits = true;
                    for (int y = 0; y < h && fits; ++y)
                        for (int x = 0; x < c.area_w && fits; ++x)
                            for (int p = 0; p < 4 && fits; ++p) {
                                int v = scr_byte(p, SX + x, SY + y), now = want(k, x, y, p), was = want(k - 1, x, y, p);
                                fits = v == now || v == was || now < 0 || was < 0;
                            }
                    if (fits) break;
                }
                if (k == c.steps) ++bad;
                ks.push_back(k);
            };
            s.arm();
            SXYH para{SX, SY, int16_t(c.LX), int16_t(c.LY), int16_t(c.vect), 0};
            scrl_part(&g1, &g2, &para);
            s.stop = true;
            s.fn();
        });
        EXPECT_EQ(bad, 0);
        ASSERT_FALSE(ks.empty());
        EXPECT_EQ(ks.back(), c.steps - 1);
        EXPECT_GE(std::set<int>(ks.begin(), ks.end()).size(), size_t(c.steps / 2)) << "too few steps seen";
    }
}

TEST_F(ScrollTest, PartialScrollLeavesTheRegistersAndAnUnknownDirectionDoesNothing) {
    run_fx([&] {
        fill_screen(0x5A);
        GBH g1 = painted(10, 40, 1), g2 = painted(10, 40, 2);
        SXYH para{4, 4, 10, 40, 4, 0};
        scrl_part(&g1, &g2, &para);
        int changed = 0;
        for (int k = 0; k < 4; ++k)
            for (uint32_t o = 0; o < 0x10000; ++o) changed += M().vga().plane_byte(k, uint16_t(o)) != 0x5A;
        EXPECT_EQ(changed, 0);
        para.vect = 2;
        scrl_part(&g1, &g2, &para);
        dos::outp(vga::kSeqIndex, 2);
        EXPECT_EQ(dos::inp(vga::kSeqData) & 0x0F, 0x0F);
    });
}

}  // namespace
