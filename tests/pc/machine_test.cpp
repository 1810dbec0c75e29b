#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine.h"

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
        while (dos::inp(0x3DA) & 0x08) {}
        while (!(dos::inp(0x3DA) & 0x08)) {}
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

}  // namespace
