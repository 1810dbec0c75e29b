// SPDX-License-Identifier: GPL-2.0-or-later
// Picture transitions: every effect ends with the whole area copied and
// nothing outside it touched; clear phases end black; paces; the cases the
// block effects and the wipe cannot run their pattern on.
#include "support/effects_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using GuruTest = EffectsTest;

using Effect = void (*)(GBH*, int, int, int, int, int);

void guru(GBH* g, int sx, int sy, int lx, int ly, int) { gPicGuru(g, sx, sy, lx, ly); }
void guru2(GBH* g, int sx, int sy, int lx, int ly, int) { gPicGuru2(g, sx, sy, lx, ly); }

struct Named {
    const char* name;
    Effect fx;
};
// clang-format off
const Named kAll[] = {{"Guru", guru},          {"Guru2", guru2},       {"Kesi", gPicKesi},
                      {"Yoko", gPicYoko},      {"Tate", gPicTate},     {"Fade", gPicFade},
                      {"Suda", gPicSuda},      {"Wipe", gPicWipe}};
// clang-format on

constexpr uint8_t kFill = 0x5A;

// Plane bytes outside the area (sx, sy, lx, ly) that are no longer kFill.
int outside_changed(int sx, int sy, int lx, int ly) {
    int n = 0;
    for (int k = 0; k < 4; ++k)
        for (uint32_t o = 0; o < 0x10000; ++o) {
            int x = int(o % 80), y = int(o / 80);
            bool inside = o < 80 * 800 && x >= sx && x < sx + lx && y >= sy && y < sy + ly;
            if (!inside) n += M().vga().plane_byte(k, uint16_t(o)) != kFill;
        }
    return n;
}

struct Outcome {
    int diff = -1;     // area bytes that differ from the buffer
    int outside = -1;  // bytes outside the area that changed
    pc::Nanos took = 0;
    uint32_t ticks = 0;
};

Outcome run_effect(GuruTest& t, Effect fx, int sx, int sy, int lx, int ly, int sts, unsigned seed = 1) {
    Outcome r;
    t.run_fx([&] {
        dos::srand(seed);
        fill_screen(kFill);
        GBH g = painted(uint16_t(std::max(lx, 1)), uint16_t(std::max(ly, 1)), 3);
        pc::Nanos t0 = M().now();
        uint32_t k0 = timercnt;
        fx(&g, sx, sy, lx, ly, sts);
        r.took = M().now() - t0;
        r.ticks = timercnt - k0;
        r.diff = lx > 0 && ly > 0 ? area_diff(g, 0, 0, sx, sy, lx, ly) : 0;
        r.outside = outside_changed(sx, sy, lx, ly);
        gGbhFree(&g);
    });
    return r;
}

TEST_F(GuruTest, EveryEffectEndsWithTheWholeAreaCopied) {
    for (const Named& e : kAll)
        for (int sts : {0, GURU_CLS | GURU_PAL}) {
            SCOPED_TRACE(std::string(e.name) + " sts " + std::to_string(sts));
            Outcome r = run_effect(*this, e.fx, 4, 20, 10, 40, sts);
            EXPECT_EQ(r.diff, 0);
            EXPECT_EQ(r.outside, 0);
        }
}

TEST_F(GuruTest, BlockEffectsFillAWholeScreenGrid) {
    for (const Named& e : {kAll[0], kAll[1], kAll[2]}) {
        SCOPED_TRACE(e.name);
        Outcome r = run_effect(*this, e.fx, 0, 0, 80, 400, GURU_CLS);
        EXPECT_EQ(r.diff, 0);
        EXPECT_EQ(r.outside, 0);
    }
}

TEST_F(GuruTest, DissolveEndsCompleteWhateverTheRandomDraws) {
    for (unsigned seed : {2u, 7u, 12345u}) {
        Outcome r = run_effect(*this, gPicFade, 3, 9, 7, 13, 0, seed);
        EXPECT_EQ(r.diff, 0) << seed;
    }
}

// Waits of each effect on a 10 x 40 area: 1 ms a step for the columns
// (6 steps) and lines (21), 5 ms for each of the 20 line pairs; the wipe a
// tick a pass, 3 to 10 passes for 10 bytes.
TEST_F(GuruTest, EffectsKeepTheirPace) {
    struct Pace {
        Effect fx;
        int sts;
        pc::Nanos at_least;
    };
    const Pace cases[] = {{gPicYoko, 0, 6 * pc::kMilli},
                          {gPicYoko, GURU_CLS, 11 * pc::kMilli},
                          {gPicTate, 0, 21 * pc::kMilli},
                          {gPicSuda, 0, 100 * pc::kMilli},
                          {gPicSuda, GURU_CLS, 105 * pc::kMilli}};
    for (const Pace& p : cases) {
        Outcome r = run_effect(*this, p.fx, 4, 20, 10, 40, p.sts);
        EXPECT_GE(r.took, p.at_least);
        EXPECT_LT(r.took, p.at_least + 20 * pc::kMilli);
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        Outcome r = run_effect(*this, gPicWipe, 4, 20, 10, 40, 0, seed);
        EXPECT_GE(r.ticks, 3u);
        EXPECT_LE(r.ticks, 10u);
        Outcome c = run_effect(*this, gPicWipe, 4, 20, 10, 40, GURU_CLS, seed);
        EXPECT_GE(c.ticks, 6u);
        EXPECT_LE(c.ticks, 20u);
    }
}

// With a buffer all of colour 8 drawn transparently, only the clear phase
// shows: the area is black except where a phase leaves a strip alone.
TEST_F(GuruTest, ClearPhasesEndBlackUnderATransparentPicture) {
    struct Clear {
        const char* name;
        Effect fx;
        int lx, ly, sts;
        bool (*kept)(int x, int y, int lx, int ly);  // area bytes the clear leaves alone
    };
    auto none = [](int, int, int, int) { return false; };
    auto all = [](int, int, int, int) { return true; };
    const Clear cases[] = {
        {"Kesi", gPicKesi, 10, 40, GURU_CLS | GURU_TRANS, none},
        {"Yoko", gPicYoko, 10, 40, GURU_CLS | GURU_TRANS, none},
        {"Yoko odd", gPicYoko, 9, 40, GURU_CLS | GURU_TRANS, [](int x, int, int, int) { return x == 4; }},
        {"Tate odd", gPicTate, 10, 41, GURU_CLS | GURU_TRANS, [](int, int y, int, int) { return y == 20; }},
        {"Fade", gPicFade, 10, 40, GURU_CLS | GURU_TRANS, none},
        {"Suda", gPicSuda, 10, 40, GURU_CLS | GURU_TRANS, none},
        {"Suda odd", gPicSuda, 10, 41, GURU_CLS | GURU_TRANS, [](int, int y, int, int) { return y % 2 == 1; }},
        {"Wipe", gPicWipe, 10, 40, GURU_CLS | GURU_TRANS, none},
        {"Yoko, no clear", gPicYoko, 10, 40, GURU_TRANS, all},
    };
    const int sx = 4, sy = 20;
    for (const Clear& c : cases) {
        SCOPED_TRACE(c.name);
        int wrong = -1, outside = -1;
        run_fx([&] {
            fill_screen(kFill);
            GBH g{};
            gGbhAlloc(&g, uint16_t(c.lx), uint16_t(c.ly));
            for (int k = 0; k < 4; ++k)
                dos::_fmemset(FarPtr(plane_of(g, k), 0), k == 3 ? 0xFF : 0, size_t(c.lx * c.ly));
            c.fx(&g, sx, sy, c.lx, c.ly, c.sts);
            wrong = 0;
            for (int y = 0; y < c.ly; ++y)
                for (int x = 0; x < c.lx; ++x)
                    for (int k = 0; k < 4; ++k)
                        wrong += scr_byte(k, sx + x, sy + y) != (c.kept(x, y, c.lx, c.ly) ? kFill : 0);
            outside = outside_changed(sx, sy, c.lx, c.ly);
            gGbhFree(&g);
        });
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0);
    }
}

// The dissolve's clear phase takes no memory: with none left it still
// clears and draws, and the program goes on.
TEST_F(GuruTest, DissolveClearsWithNoMemoryLeft) {
    int wrong = -1;
    run_fx([&] {
        fill_screen(kFill);
        GBH g = painted(10, 40, 5);
        uint16_t seg = 0, largest = 0;
        dos::_dos_allocmem(0xFFFF, &largest);
        ASSERT_EQ(dos::_dos_allocmem(largest, &seg), 0u);
        gPicFade(&g, 4, 20, 10, 40, GURU_CLS);
        wrong = area_diff(g, 0, 0, 4, 20, 10, 40);
        dos::_dos_freemem(seg);
        gGbhFree(&g);
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(console, "");
}

// Block effects on areas lower than wide (or Guru2 one column wide), and
// the wipe on more lines than it keeps: one whole copy, no waiting.
TEST_F(GuruTest, AreasAnEffectCannotPatternAreCopiedWhole) {
    struct Whole {
        Effect fx;
        int sx, sy, lx, ly, sts;
    };
    // clang-format off
    const Whole cases[] = {{guru, 4, 20, 10, 5, 0},          {guru2, 4, 20, 10, 5, 0},
                           {guru2, 4, 20, 1, 10, 0},         {gPicKesi, 4, 20, 10, 5, GURU_CLS | GURU_PAL},
                           {gPicKesi, 0, 20, 80, 1, 0},      {gPicWipe, 0, 0, 2, 401, GURU_CLS},
                           {gPicWipe, 0, 0, 80, 480, 0}};
    // clang-format on
    for (const Whole& w : cases) {
        Outcome r = run_effect(*this, w.fx, w.sx, w.sy, w.lx, w.ly, w.sts);
        EXPECT_EQ(r.diff, 0) << w.lx << " x " << w.ly;
        EXPECT_EQ(r.outside, 0) << w.lx << " x " << w.ly;
        EXPECT_LE(r.ticks, 1u);
    }
}

TEST_F(GuruTest, EmptyAreasDrawNothing) {
    for (const Named& e : kAll)
        for (auto [lx, ly] : {std::pair{0, 10}, {10, 0}, {-3, 10}, {10, -40}}) {
            Outcome r = run_effect(*this, e.fx, 4, 20, lx, ly, GURU_CLS | GURU_PAL);
            EXPECT_EQ(r.outside, 0) << e.name << " " << lx << " x " << ly;
        }
}

}  // namespace
