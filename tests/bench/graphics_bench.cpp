// SPDX-License-Identifier: GPL-2.0-or-later
// Blit speed of the screen layer: a full-width page copy (one blanking wait
// per row) and a transparent animation pattern.
#include <benchmark/benchmark.h>

#include <random>

#include "opening/graphics/graphics.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using opening::GBH;

// A buffer in DOS blocks of conventional memory, filled with random pixels.
GBH random_gbh(uint16_t lx, uint16_t ly) {
    GBH g{};
    g.lx = lx;
    g.ly = ly;
    uint16_t paras = uint16_t((uint32_t(lx) * ly + 15) / 16);
    uint16_t* planes[4] = {&g.pb, &g.pr, &g.pg, &g.pe};
    std::mt19937 rng(1);
    for (uint16_t* seg : planes) {
        if (dos::_dos_allocmem(paras, seg) != 0) std::abort();
        for (uint32_t o = 0; o < uint32_t(lx) * ly; ++o) dos::pokeb(*seg, uint16_t(o), uint8_t(rng()));
    }
    return g;
}

void BM_PicXy_80x400(benchmark::State& state) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    opening::gInit();
    GBH g = random_gbh(80, 400);
    for (auto _ : state) opening::gPicXy(&g, 0, 0, 0, 0, 80, 400);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PicXy_80x400)->Unit(benchmark::kMillisecond);

void BM_PicXy8_49x146(benchmark::State& state) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    opening::gInit();
    GBH g = random_gbh(49, 146);
    for (auto _ : state) opening::gPicXy8(&g, 10, 100, 0, 0, 49, 146);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PicXy8_49x146)->Unit(benchmark::kMillisecond);

}  // namespace
