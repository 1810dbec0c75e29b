// The Pi decoder: a 640x400 picture from a file into a buffer and into video
// memory, for ordinary content (dithered sky, hills, sun) and pure noise.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

gamekit::PiPicture picture(bool noise) {
    gamekit::PiPicture p;
    p.width = 640, p.height = 400;
    p.pixels.resize(640 * 400);
    std::mt19937 rng(1);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            int c;
            if (noise) {
                c = int(rng() & 15);
            } else {
                int sky = y * 6 * 16 / 250;  // a dithered gradient over six colours
                c = 1 + sky / 16 + ((sky % 16) > kBayer[y & 3][x & 3]);
                int dx = x - 470, dy = y - 90;
                if (dx * dx + dy * dy < 40 * 40) c = 14;
                int hill = 260 + int(40 * __builtin_sin(x / 70.0)) + (x % 37 == 0 ? 3 : 0);
                if (y > hill) c = 8 + ((x / 9 + y / 7) % 3 == 0) + (y > hill + 60 ? 2 : 0);
            }
            p.pixels[size_t(y) * 640 + x] = uint8_t(c & 15);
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

void BM_PiLoad(benchmark::State& state) {
    bool noise = state.range(0), vram = state.range(1);
    char t[] = "/tmp/pi_bench_XXXXXX";
    std::string dir = ::mkdtemp(t);
    std::vector<uint8_t> file = gamekit::encode_pi(picture(noise));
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
    state.SetLabel(std::string(noise ? "noise" : "ordinary") + (vram ? ", video memory" : ", buffer"));
}
BENCHMARK(BM_PiLoad)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
