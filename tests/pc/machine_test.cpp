// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "pc/dos.h"
#include "pc/vga_ports.h"

namespace {

int g_order[4];
int g_count;
void first_handler() { g_order[g_count++] = 1; }
void second_handler() { g_order[g_count++] = 2; }

int exits_through_handlers(int, char**) {
    dos::atexit(first_handler);
    dos::atexit(second_handler);
    dos::exit(7);
}

TEST(Program, ExitRunsHandlersInReverseAndEndsWithStatus) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    g_count = 0;
    pc::ProgramResult r = m.run_program("T", exits_through_handlers, {});
    EXPECT_EQ(r.status, 7);
    ASSERT_EQ(g_count, 2);
    EXPECT_EQ(g_order[0], 2);
    EXPECT_EQ(g_order[1], 1);
}

int returns_300(int, char**) { return 300; }

TEST(Program, StatusIsTheLowEightBits) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    EXPECT_EQ(m.run_program("T", returns_300, {}).status, 300 & 0xFF);
}

}  // namespace

namespace {

int wait_ten_retraces(int, char**) {
    for (int i = 0; i < 10; ++i) {
        while (dos::inp(vga::kInputStatus1) & vga::kStatusRetrace) {}
        while (!(dos::inp(vga::kInputStatus1) & vga::kStatusRetrace)) {}
    }
    return 0;
}

// In real time the machine sleeps while a program polls a status port; the
// vertical retrace lasts only two lines, so the sleep must not overshoot it.
TEST(RealTime, RetraceWaitsSeeEveryShortRetrace) {
    pc::MachineConfig cfg;
    cfg.realtime = true;
    pc::Machine m(cfg);
    m.make_current();
    m.schedule(5 * pc::kSecond, [&m] { m.stop("retraces were missed", 1); });
    pc::ProgramResult r = m.run_program("T", wait_ten_retraces, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(m.now(), 2 * pc::kSecond);  // ten frames of 1/60 s, with room for a loaded machine
}

// In real time, machine time is paced by the host clock: every timer tick
// still runs at its own machine time, one by one, while the host sleeps
// only once every few ticks. A host stall beyond the allowed lag drops
// time, and the ticks on either side of it are not compared.
struct TickTime {
    pc::Nanos at, dropped;
};
std::vector<TickTime> g_tick_times;
dos::FarPtr g_old70;

void record_tick(dos::IntFrame& f) {
    pc::Machine& m = pc::Machine::current();
    g_tick_times.push_back({m.now(), m.dropped_time()});
    dos::_chain_intr(g_old70, f);
}

int polls_through_300_ticks(int, char**) {
    pc::Machine& m = pc::Machine::current();
    dos::FarPtr flag = dos::data_alloc(1);
    g_old70 = m.vector(0x70);
    m.set_vector(0x70, dos::isr_address(&record_tick));
    dos::REGS r{};
    dos::SREGS sr{};
    dos::segread(&sr);
    r.x.ax = 0x8300, r.x.cx = r.x.dx = 0xFFFF, r.x.bx = flag.off, sr.es = flag.seg;
    dos::int86x(0x15, &r, &r, &sr);
    while (g_tick_times.size() < 300) dos::_enable();
    r.x.ax = 0x8301;
    dos::int86x(0x15, &r, &r, &sr);
    m.set_vector(0x70, g_old70);
    return 0;
}

struct CountingFrontend : pc::Frontend {
    int idles = 0;
    void idle(pc::Machine& m, pc::Nanos wait) override {
        ++idles;
        pc::Frontend::idle(m, wait);
    }
};

TEST(RealTime, TicksRunAtTheirOwnTimesWhileTheHostSleepsInBatches) {
    auto t0 = std::chrono::steady_clock::now();
    pc::MachineConfig cfg;
    cfg.realtime = true;
    pc::Machine m(cfg);
    m.make_current();
    CountingFrontend fe;
    m.set_frontend(&fe);
    g_tick_times.clear();
    ASSERT_EQ(m.run_program("T", polls_through_300_ticks, {}).status, 0);
    pc::Nanos real =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(g_tick_times.size(), 300u);
    // After a drop, the ticks that fell due in the skipped time run at once,
    // and the next one is short: those gaps are not compared.
    const double period = 976562.5;  // 1024 Hz
    int compared = 0;
    bool after_drop = false;
    for (size_t i = 1; i < g_tick_times.size(); ++i) {
        pc::Nanos gap = g_tick_times[i].at - g_tick_times[i - 1].at;
        if (g_tick_times[i].dropped != g_tick_times[i - 1].dropped) {
            after_drop = true;
            continue;
        }
        if (after_drop && gap < period - 20000.0) continue;
        after_drop = false;
        ASSERT_NEAR(double(gap), period, 20000.0) << "tick " << i;
        ++compared;
    }
    EXPECT_GE(compared, 100) << "the host stalled through most of the run";
    EXPECT_LE(m.now(), real);  // never ahead of the host clock
    EXPECT_GE(m.now(), 290 * pc::kMilli);
    EXPECT_LT(fe.idles, 150) << "the host woke for nearly every tick";
}

}  // namespace
