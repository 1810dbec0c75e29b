// SPDX-License-Identifier: GPL-2.0-or-later
// Video memory write speed through the run-time layer.
#include <benchmark/benchmark.h>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

void set_mode_12() {
    dos::REGS r{};
    r.x.ax = 0x0012;
    dos::int86(0x10, &r, &r);
}

// Write mode 0, all planes, no rotate, replace, bit mask FFh: the blit path.
void BM_PlainByteWrites(benchmark::State& state) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    set_mode_12();
    uint8_t v = 0;
    for (auto _ : state) {
        for (uint32_t off = 0; off < 0x10000; ++off) dos::pokeb(0xA000, uint16_t(off), v++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_PlainByteWrites);

// Write mode 2 under a bit mask, each write after a latch-loading read: the
// line and box path.
void BM_WriteMode2WithLatchRead(benchmark::State& state) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    set_mode_12();
    dos::outpw(vga::kGcIndex, 0x0205);
    dos::outpw(vga::kGcIndex, 0x3C08);
    uint8_t v = 0;
    for (auto _ : state) {
        for (uint32_t off = 0; off < 0x10000; ++off) {
            benchmark::DoNotOptimize(dos::peekb(0xA000, uint16_t(off)));
            dos::pokeb(0xA000, uint16_t(off), v++);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_WriteMode2WithLatchRead);

void BM_RenderMode12(benchmark::State& state) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    set_mode_12();
    std::vector<uint8_t> rgb;
    int w, h;
    for (auto _ : state) {
        m.vga().render(rgb, w, h);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_RenderMode12);

// The web page's frame: RGBA words, ready for the canvas.
void BM_RenderMode12Rgba(benchmark::State& state) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    set_mode_12();
    std::vector<uint32_t> rgba;
    int w, h;
    for (auto _ : state) {
        m.vga().render_rgba(rgba, w, h);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_RenderMode12Rgba);

}  // namespace
