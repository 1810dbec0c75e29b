// SPDX-License-Identifier: GPL-2.0-or-later
// The Pi decoder: pictures of six kinds at 320x200 and 640x400 from a file
// into a buffer and into video memory, and the smallest picture, whose time
// is the decoder's fixed cost per call.
//
// Target: every kind at least four times as fast as RECOIL, whose slowest
// kind here, mixed, takes 2,613 us at 640x400 and 563 us at 320x200 (so
// about 650 us and 140 us at most); and the 16x8 picture within 1 us of
// opening a file (BM_DosOpenInFolder/10: 5.0-5.4 us on the same machine).
//
// Measured on a machine shared with other builds (load average 8-15 on 15
// cores), the median of five repetitions, two runs each, before and after
// one change (reads copy only what they read; colour lists of colour x 16):
//   build/bench/benchmarks --benchmark_filter=BM_PiLoad --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   us, buffer     320x200 before  after        640x400 before  after
//   flat             21 35       31 25           73   67      81  50
//   dither           33 56       49 32          128  120     118  77
//   noise           309 339     299 251        1323 1250    1166 870
//   fractal          80 86       78 63          237  199     196 144
//   scene            55 64       60 39          132  115     123  93
//   mixed            75 65       75 58          282  277     267 209
//   us, video memory
//   flat             46 40       44 30          100   82     101  64
//   dither           69 54       65 48          149  140     143 113
//   noise           326 330     306 257        1347 1226    1210 913
//   fractal          88 93       91 63          243  162     248 155
//   scene            67 70       72 49          158  138     157  96
//   mixed            66 84       88 63          307  208     283 210
//   16x8 picture   8.2 6.6 before, 7.6 5.3 after (another sitting, three runs
//                  each: 8.09-8.31 before, 7.56-7.74 after). Against opening and
//                  closing a file in the same sitting (4.0-4.5 us against 6.1-6.9
//                  us) the rest is 2.1-2.5 us, of which the DOS read and its
//                  system call take about 1 us and the decoder's own code about
//                  0.9 us (14 % of a profile of the 16x8 picture).
// The load moves whole runs by up to a third; compare within a column pair.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "gamekit/pi_codec.h"
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

enum Kind {
    kFlat,
    kDither,
    kNoise,
    kFractal,
    kScene,
    kMixed,
    kKinds
};
const char* const kKindNames[kKinds] = {"flat", "dither", "noise", "fractal", "scene", "mixed"};

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Colour of pixel (x, y) on the 640 x 400 canvas; smaller pictures sample it.
int scene(int x, int y) {
    int sky = y * 6 * 16 / 250;  // a dithered gradient over six colours
    int c = 1 + sky / 16 + ((sky % 16) > kBayer[y & 3][x & 3]);
    int dx = x - 470, dy = y - 90;
    if (dx * dx + dy * dy < 40 * 40) c = 14;
    int hill = 260 + int(40 * std::sin(x / 70.0)) + (x % 37 == 0 ? 3 : 0);
    if (y > hill) c = 8 + ((x / 9 + y / 7) % 3 == 0) + (y > hill + 60 ? 2 : 0);
    return c;
}

int mandelbrot(int x, int y) {
    double cr = -2.2 + x * (3.2 / 640), ci = -1.25 + y * (2.5 / 400), zr = 0, zi = 0;
    int i = 0;
    while (i < 64 && zr * zr + zi * zi < 4) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++i;
    }
    return i == 64 ? 0 : 1 + i % 15;
}

// Checks and stripes of several sizes and directions, one kind per tile.
int mixed(int x, int y) {
    int tile = (x / 80 + y / 80 * 8) % 6;
    switch (tile) {
        case 0: return ((x ^ y) & 1) ? 15 : 1;                // one-pixel checks
        case 1: return (((x >> 2) ^ (y >> 2)) & 1) ? 4 : 12;  // 4 x 4 checks
        case 2: return 2 + (y / 3) % 5;                       // horizontal stripes
        case 3: return 7 + (x / 3) % 4;                       // vertical stripes
        case 4: return ((x + y) / 5) % 2 ? 3 : 13;            // diagonal stripes
        default: return ((x / 2 + y / 2) % 3) + 5;            // fine diagonals
    }
}

gamekit::PiPicture picture(Kind kind, int w, int h) {
    gamekit::PiPicture p;
    p.width = w, p.height = h;
    p.pixels.resize(size_t(w) * h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cx = x * 640 / w, cy = y * 400 / h, c = 0;
            switch (kind) {
                case kFlat: c = 5; break;
                case kDither: c = 3 + (((x + 2 * y) * 16 / w) % 16 > kBayer[y & 3][x & 3]); break;
                case kNoise: c = int(rng() & 15); break;
                case kFractal: c = mandelbrot(cx, cy); break;
                case kScene: c = scene(cx, cy); break;
                default: c = mixed(x, y); break;
            }
            p.pixels[size_t(y) * w + x] = uint8_t(c & 15);
        }
    return p;
}

struct Run {
    benchmark::State* state;
    bool vram;
};
Run g_run;

int bench_main(int, char**) {
    dos::REGS r{};
    r.x.ax = 0x0012;
    dos::int86(0x10, &r, &r);
    opening::GBH g{};
    g.lx = 80, g.ly = 400;
    dos::FarPtr work = dos::farmalloc(0x4000);
    uint16_t* segs[4] = {&g.pb, &g.pr, &g.pg, &g.pe};
    for (auto* s : segs) *s = dos::farmalloc(80 * 400).seg;
    uint16_t pb = g.pb;
    if (g_run.vram) g.pb = 0xA800;
    opening::_vram_offset = 32000;
    for (auto _ : *g_run.state) {
        int16_t res = opening::_gPiLoad(&g, "PIC.GRA", work.seg, 0x4000, 0, 0, 100, 0, g_run.vram ? 1 : 0, {});
        if (res) g_run.state->SkipWithError("decode failed");
    }
    for (uint16_t s : {pb, g.pr, g.pg, g.pe, work.seg}) dos::farfree(dos::FarPtr(s, 0));
    return 0;
}

void decode_file(benchmark::State& state, const gamekit::PiPicture& pic, bool vram, std::string label) {
    char t[] = "/tmp/pi_bench_XXXXXX";
    std::string dir = ::mkdtemp(t);
    std::vector<uint8_t> file = gamekit::encode_pi(pic);
    FILE* f = std::fopen((dir + "/PIC.GRA").c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    pc::MachineConfig cfg;
    cfg.data_dir = dir;
    pc::Machine m(cfg);
    m.make_current();
    g_run = {&state, vram};
    m.run_program("BENCH", bench_main, {});
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations());  // pictures
    state.counters["file_bytes"] = double(file.size());
    state.SetLabel(label + (vram ? ", video memory" : ", buffer"));
}

// Arguments: kind, width (height = width x 5/8), video memory.
void BM_PiLoad(benchmark::State& state) {
    Kind kind = Kind(state.range(0));
    int w = int(state.range(1)), h = w * 5 / 8;
    decode_file(state, picture(kind, w, h), state.range(2),
                std::string(kKindNames[kind]) + " " + std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_PiLoad)
    ->ArgsProduct({{kFlat, kDither, kNoise, kFractal, kScene, kMixed}, {320, 640}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A 16 x 8 picture: opening, header, one flush, closing.
void BM_PiLoadTiny(benchmark::State& state) {
    decode_file(state, picture(kScene, 16, 8), false, "scene 16x8");
}
BENCHMARK(BM_PiLoadTiny)->Unit(benchmark::kMicrosecond);

}  // namespace
