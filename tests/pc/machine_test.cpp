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
