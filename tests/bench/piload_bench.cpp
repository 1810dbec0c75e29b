// SPDX-License-Identifier: GPL-2.0-or-later
// The Pi decoder: pictures of six kinds at 320x200 and 640x400 from a file
// into a buffer and into video memory, and the smallest picture, whose time
// is the decoder's fixed cost per call.
//
// Target: every kind at least four times as fast as RECOIL, whose slowest
// kind here, mixed, takes 2,613 us at 640x400 and 563 us at 320x200 (so
// about 650 us and 140 us at most); and the 16x8 picture within 1 us of
// opening a file (BM_DosOpenInFolder/10, measured in the same sitting).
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
// The load moves whole runs by up to a third; compare within a column pair.
//
// The 16x8 picture against its floors, CPU time, the median of five
// repetitions, three runs of each build in turn pinned to one core, load
// average 0.8-0.9 on 15 cores; before and after one change (rows straight
// into the planes where they are plain memory and do not overlap; the
// palette, the first colour lists and the work buffer's head each in one
// piece):
//   taskset -c 9 build/bench/benchmarks --benchmark_filter='PiLoadTiny|DosOpenInFolder/10$' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   us                          before            after
//   16x8 picture                8.82 9.08 8.99    8.60 8.43 8.26
//   DosOpenInFolder/10          5.87 6.16 6.27    6.13 6.55 6.24
//   PiLoadTinyFloor/1 (open)                      6.70 6.53 7.21
//   PiLoadTinyFloor/2 (+ read)                    7.57 7.31 7.13
// Beyond opening and closing a file the rest went from 2.7-2.9 us to
// 1.9-2.5 us (1.1-1.9 us beyond opening the same file in the same program),
// short of 1 us: the floor that does the same DOS calls (open, one read of
// the block, close) leaves the decoder 1.0-1.1 us. The read is one system
// call, 0.7 us by itself here (a bare pread of the file), and the DOS call
// around it about 600 instructions. Of the decoder's instructions (callgrind:
// 10,350 a call before, 5,400 after, besides the DOS calls) most are now the
// decoding of the 128 pixels, whose colour lists are the chain each pixel
// waits on (a profile puts the decoder's own time at about 0.6 us). The same
// change takes instructions off the large pictures into a buffer (640x400:
// flat 791,000 to 569,000, mixed 2.40 to 2.18 million, noise 11.0 to 10.8
// million; into video memory about 1 % fewer); alternating runs of the two
// builds show no kind slower.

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
    int file_calls;  // 0 decodes; 1 opens and closes the file; 2 also reads its first block
};
Run g_run;

// The DOS calls of a load and nothing else: its floor.
int file_main(int, char**) {
    dos::FarPtr work = dos::farmalloc(0x4000);
    for (auto _ : *g_run.state) {
        int h = -1;
        if (dos::_dos_open("PIC.GRA", dos::O_RDONLY, &h)) g_run.state->SkipWithError("open failed");
        unsigned got = 0;
        if (g_run.file_calls == 2)
            dos::_dos_read(h, dos::FarPtr(work.seg, opening::PI_INPUT), 0x4000 - opening::PI_INPUT, &got);
        dos::_dos_close(h);
        benchmark::DoNotOptimize(got);
    }
    dos::farfree(work);
    return 0;
}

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

void decode_file(benchmark::State& state, const gamekit::PiPicture& pic, bool vram, const std::string& label,
                 int file_calls = 0) {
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
    g_run = {&state, vram, file_calls};
    m.run_program("BENCH", file_calls ? file_main : bench_main, {});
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
void BM_PiLoadTiny(benchmark::State& state) { decode_file(state, picture(kScene, 16, 8), false, "scene 16x8"); }
BENCHMARK(BM_PiLoadTiny)->Unit(benchmark::kMicrosecond);

// Its floor: the same file opened and closed (argument 1), and read (2).
void BM_PiLoadTinyFloor(benchmark::State& state) {
    decode_file(state, picture(kScene, 16, 8), false, "scene 16x8", int(state.range(0)));
}
BENCHMARK(BM_PiLoadTinyFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
