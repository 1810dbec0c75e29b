// SPDX-License-Identifier: GPL-2.0-or-later
// The INT 33h mouse driver: reset, position and limits in the virtual
// screen's pixels, buttons and their counts, and the absent driver.
#include "pc/mouse.h"

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using dos::REGS;

struct Pos {
    int x, y;
};

class MouseTest : public ::testing::Test {
protected:
    explicit MouseTest(bool driver = true) : m(config(driver)) { m.make_current(); }
    static pc::MachineConfig config(bool driver) {
        pc::MachineConfig c;
        c.mouse = driver;
        return c;
    }
    REGS call(uint16_t ax, uint16_t bx = 0, int cx = 0, int dx = 0) {
        REGS r{};
        r.x.ax = ax;
        r.x.bx = bx;
        r.x.cx = uint16_t(cx);
        r.x.dx = uint16_t(dx);
        return m.bios_call(0x33, r);
    }
    Pos position() {
        REGS r = call(3);
        return {int16_t(r.x.cx), int16_t(r.x.dx)};
    }

    pc::Machine m;
};

TEST_F(MouseTest, ResetFindsTwoButtonsCentredOnTheTextScreen) {
    m.mouse().host_button(0, true);
    REGS r = call(0);
    EXPECT_EQ(r.x.ax, 0xFFFF);
    EXPECT_EQ(r.x.bx, 2);
    r = call(3);
    EXPECT_EQ(r.x.bx, 1) << "a button held through a reset still reads as held";
    EXPECT_EQ(r.x.cx, 320);
    EXPECT_EQ(r.x.dx, 100) << "640 x 200 virtual screen in text mode";
    m.mouse().host_move(639, 399);
    Pos p = position();
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 199) << "the 400 display lines of text mode scaled to 200";

    EXPECT_EQ(m.mouse().cursor_counter(), -1);
    call(1);
    call(1);
    EXPECT_EQ(m.mouse().cursor_counter(), 0) << "show stops at 0";
    call(2);
    call(2);
    EXPECT_EQ(m.mouse().cursor_counter(), -2);
}

TEST_F(MouseTest, LimitsClampHostAndProgramPositions) {
    call(0);
    call(7, 0, 600, 100);  // reversed: swapped
    call(8, 0, 20, 150);
    struct Case {
        bool host;  // host_move in display pixels, else function 4
        int x, y;
        Pos want;
    };
    // clang-format off
    const Case cases[] = {
        {true, 10, 0, {100, 20}},      {true, 700, 479, {600, 150}}, {true, 320, 200, {320, 100}},
        {false, 0, 0, {100, 20}},      {false, 350, 120, {350, 120}}, {false, -5, 1000, {100, 150}},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (c.host) m.mouse().host_move(c.x, c.y);
        else call(4, 0, c.x, c.y);
        Pos p = position();
        EXPECT_EQ(p.x, c.want.x) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.want.y) << c.x << "," << c.y;
    }
    call(4, 0, 350, 120);
    call(7, 0, 0, 200);  // narrowing the limits pulls the pointer in
    EXPECT_EQ(position().x, 200);
}

TEST_F(MouseTest, ButtonsAndTheirPressAndReleaseCounts) {
    call(0);
    m.mouse().host_move(100, 40);  // y 20
    m.mouse().host_button(0, true);
    m.mouse().host_button(0, true);  // no change: not a second press
    EXPECT_EQ(call(3).x.bx, 1);
    m.mouse().host_move(200, 80);
    m.mouse().host_button(1, true);
    EXPECT_EQ(call(3).x.bx, 3);

    REGS r = call(5, 0);
    EXPECT_EQ(r.x.ax, 3);
    EXPECT_EQ(r.x.bx, 1);
    EXPECT_EQ(r.x.cx, 100);
    EXPECT_EQ(r.x.dx, 20);
    EXPECT_EQ(call(5, 0).x.bx, 0) << "the count is cleared by reading it";

    m.mouse().host_button(0, false);
    m.mouse().host_button(0, true);
    m.mouse().host_button(0, false);
    r = call(6, 0);
    EXPECT_EQ(r.x.ax, 2) << "the buttons as they are";
    EXPECT_EQ(r.x.bx, 2);
    EXPECT_EQ(r.x.cx, 200);
    EXPECT_EQ(call(5, 1).x.bx, 1);
}

// Function 3 reports the buttons held at the call, whenever it comes: a
// press and its release between two reads leave it as it was, however short
// or long the click, and only the counts of functions 5 and 6 show it.
TEST_F(MouseTest, AClickBetweenTwoReadsShowsOnlyInTheCounts) {
    for (int button : {0, 1})
        for (pc::Nanos held : {pc::Nanos(0), 20 * pc::kMilli, 2000 * pc::kMilli}) {
            call(0);
            call(5, uint16_t(button)), call(6, uint16_t(button));  // counts cleared
            m.mouse().host_button(button, true);
            m.wait_until(m.now() + held);
            m.mouse().host_button(button, false);
            EXPECT_EQ(call(3).x.bx, 0) << "button " << button << " held " << held;
            REGS r = call(5, uint16_t(button));
            EXPECT_EQ(r.x.ax, 0);
            EXPECT_EQ(r.x.bx, 1) << "one press";
            EXPECT_EQ(call(6, uint16_t(button)).x.bx, 1) << "one release";
        }
    // A button held reads held at every read, and the other button's click
    // in between does not change it.
    m.mouse().host_button(1, true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(call(3).x.bx, 2);
        m.mouse().host_button(0, true);
        m.mouse().host_button(0, false);
        m.wait_until(m.now() + 200 * pc::kMilli);
    }
}

// A program waiting for a click by polling function 3: machine time skips
// ahead, so it takes few calls.
int g_calls;
int click_program(int, char**) {
    REGS r{};
    g_calls = 0;
    do {
        r.x.ax = 3;
        dos::int86(0x33, &r, &r);
        ++g_calls;
    } while (!(r.x.bx & 1) && g_calls < 100000);
    return 0;
}

TEST_F(MouseTest, PollingForAClickIsCheap) {
    call(0);
    m.schedule(m.now() + 40 * pc::kMilli, [&] { m.mouse().host_button(0, true); });
    m.run_program("CLICK", click_program, {});
    EXPECT_LT(g_calls, 100);
    EXPECT_GE(m.now(), 40 * pc::kMilli);
}

class NoMouseTest : public MouseTest {
protected:
    NoMouseTest() : MouseTest(false) {}
};

TEST_F(NoMouseTest, AbsentDriverLeavesEveryRegister) {
    for (uint16_t ax : {0, 3}) {
        REGS r = call(ax, 0x1234, 5, 6);
        EXPECT_EQ(r.x.ax, ax);
        EXPECT_EQ(r.x.bx, 0x1234);
        EXPECT_EQ(r.x.cx, 5);
        EXPECT_EQ(r.x.dx, 6);
    }
    EXPECT_FALSE(m.mouse().present());
}

}  // namespace
