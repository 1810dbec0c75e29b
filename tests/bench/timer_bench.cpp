// SPDX-License-Identifier: GPL-2.0-or-later
// A headless program that waits 60 s of machine time on a tick counter
// chained in front of the BIOS's INT 70h handler, as the opening's timer
// does. Target: well under 0.1 s of real time per run.
#include <benchmark/benchmark.h>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

dos::FarPtr g_old70;
uint32_t g_ticks, g_clock;  // written by the handler, read by the loop

void tick_handler(dos::IntFrame& f) {
    if (++g_clock == 10) {
        g_clock = 0;
        ++g_ticks;
    }
    dos::_chain_intr(g_old70, f);
}

void event_wait(uint16_t ax, dos::FarPtr flag) {
    dos::REGS r{};
    dos::SREGS s{};
    dos::segread(&s);
    r.x.ax = ax;
    r.x.cx = r.x.dx = 0xFFFF;
    r.x.bx = flag.off;
    s.es = flag.seg;
    dos::int86x(0x15, &r, &r, &s);
}

int sixty_seconds(int, char**) {
    pc::Machine& m = pc::Machine::current();
    dos::FarPtr flag = dos::data_alloc(1);
    g_ticks = g_clock = 0;
    g_old70 = m.vector(0x70);
    m.set_vector(0x70, dos::isr_address(&tick_handler));
    event_wait(0x8300, flag);
    while (g_ticks < 6144) dos::_enable();
    event_wait(0x8301, flag);
    m.set_vector(0x70, g_old70);
    return 0;
}

void BM_TickCounterSixtySeconds(benchmark::State& state) {
    pc::Nanos machine_time = 0;
    for (auto _ : state) {
        pc::Machine m(pc::MachineConfig{});
        m.make_current();
        pc::ProgramResult r = m.run_program("TIMER", sixty_seconds, {});
        if (r.status != 0 || !r.vectors_changed.empty()) state.SkipWithError("program did not restore");
        machine_time = m.now();
    }
    state.counters["machine_s"] = double(machine_time) / pc::kSecond;
}
BENCHMARK(BM_TickCounterSixtySeconds)->Unit(benchmark::kMillisecond);

}  // namespace
