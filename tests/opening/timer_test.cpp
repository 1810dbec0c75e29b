// SPDX-License-Identifier: GPL-2.0-or-later
// The tick counter on INT 70h: tick arithmetic of the waits, the event wait
// kept alive, and everything put back by timer_end.
#include "pc/bios.h"
#include "support/input_fixture.h"

namespace {

using namespace opening;
using testsupport::now;

constexpr pc::Nanos kPeriodic = pc::kSecond / 1024;  // one periodic interrupt
constexpr pc::Nanos kTick = 10 * kPeriodic;

// Waits until the counter reaches `count`, for at most a second past the
// time it should take, so that a stopped counter fails instead of hanging.
void wait_for(uint32_t count) {
    pc::Nanos deadline = now() + pc::Nanos(count - timercnt) * kTick + pc::kSecond;
    while (timercnt != count && now() < deadline) dos::_enable();
    ASSERT_EQ(timercnt, count) << "the counter stopped";
}

// The new count, taken right at the tick.
uint32_t next_tick() {
    wait_for(timercnt + 1);
    return timercnt;
}

uint8_t break_state() {
    dos::REGS r{};
    r.x.ax = 0x3300;
    dos::intdos(&r, &r);
    return r.h.dl;
}

void set_break(uint8_t on) {
    dos::REGS r{};
    r.x.ax = 0x3301;
    r.h.dl = on;
    dos::intdos(&r, &r);
}

struct TimerTest : testsupport::InputTest {
    void reset_globals() override { testsupport::reset_timer(); }
};

// Started at a tick, from a count near zero and from one about to wrap.
TEST_F(TimerTest, DelayReturnsAtExactlyTheTickAsked) {
    for (uint32_t start : {0u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(start);
        run([start] {
            timer_init();
            next_tick();
            timercnt = start;
            uint32_t t = timer_get();
            pc::Nanos t0 = now();
            timered_delay(t, 3);
            EXPECT_EQ(timercnt - t, 3u);
            EXPECT_EQ(timerclock, 0u) << "returned late, after more interrupts";
            EXPECT_GE(now() - t0, 3 * kTick - kPeriodic);
            EXPECT_LT(now() - t0, 3 * kTick);
            timer_end();
        });
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(TimerTest, DelaysAlreadyOverReturnAtOnce) {
    run([] {
        timer_init();
        uint32_t t = next_tick();
        next_tick(), next_tick(), next_tick();
        struct {
            uint32_t from;
            int wt;
        } cases[] = {{timercnt, 0}, {t, 3}, {t, 2}, {timercnt, -5}};
        for (auto c : cases) {
            pc::Nanos t0 = now();
            uint32_t count = timercnt;
            timered_delay(c.from, c.wt);
            EXPECT_EQ(timercnt, count) << c.wt;
            EXPECT_LT(now() - t0, kPeriodic) << c.wt;
        }
        timer_end();
    });
}

TEST_F(TimerTest, PassIsTrueOnlyAfterMoreThanWtTicks) {
    run([] {
        timer_init();
        uint32_t t = next_tick();
        wait_for(t + 100);
        EXPECT_EQ(timered_pass(100, &t), 0) << "exactly 100 ticks";
        wait_for(t + 101);
        EXPECT_EQ(timered_pass(100, &t), 1) << "101 ticks";
        EXPECT_EQ(timercnt - t, 101u) << "*timer1 is left alone";

        uint32_t u = 0;
        EXPECT_EQ(timered_pass(-1, &u), 1);
        EXPECT_EQ(u, timercnt);
        // The sum wraps: 16 ticks before the wrap plus 32 is behind the count.
        uint32_t w = 0xFFFFFFF0u;
        EXPECT_EQ(timered_pass(32, &w), 1);
        timer_end();
    });
}

// With the count still 0, restarting gives 0 (nothing is below it).
TEST_F(TimerTest, PassRestartAtCountZero) {
    run([] {
        uint32_t u = 99;
        EXPECT_EQ(timered_pass(-1, &u), 0);
        EXPECT_EQ(u, 0u);
        timer_off();
    });
}

// A running wait refuses the restart: the BIOS count goes on down and the
// counter keeps its pace of 10 interrupts a tick.
TEST_F(TimerTest, RepeatedTimerOnChangesNothing) {
    run([] {
        timer_init();
        uint32_t left = dos::peekl(pc::bda::kSeg, pc::bda::kWaitCount);
        for (int i = 0; i < 1000; ++i) timer_on();
        EXPECT_LE(dos::peekl(pc::bda::kSeg, pc::bda::kWaitCount), left);
        EXPECT_EQ(dos::peekb(timer_flg.seg, timer_flg.off), 0);
        // The counter keeps its pace: ten ticks take ten ticks of machine time.
        uint32_t t = next_tick();
        pc::Nanos t0 = now();
        wait_for(t + 10);
        EXPECT_GE(now() - t0, 10 * kTick - kPeriodic);
        EXPECT_LT(now() - t0, 10 * kTick + kPeriodic);
        timer_end();
    });
}

// When the BIOS interval runs out it posts bit 7 of timer_flg and the
// counter stops; each of the three readings starts the wait again.
TEST_F(TimerTest, ReadingsRestartAnExpiredWait) {
    run([] {
        timer_init();
        const std::function<void()> readings[] = {
            [] { timer_get(); },
            [] { timered_delay(timercnt, 0); },
            [] {
                uint32_t t = 0;
                timered_pass(0, &t);
            },
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            next_tick();
            dos::pokel(pc::bda::kSeg, pc::bda::kWaitCount, 3 * pc::SystemBios::kMicrosPerTick);
            dos::delay(50);
            EXPECT_EQ(dos::peekb(timer_flg.seg, timer_flg.off), 0x80);
            uint32_t stopped = timercnt;
            dos::delay(50);
            EXPECT_EQ(timercnt, stopped);
            readings[i]();
            EXPECT_EQ(dos::peekb(timer_flg.seg, timer_flg.off), 0);
            dos::delay(50);
            EXPECT_GE(timercnt, stopped + 4);
        }
        timer_end();
    });
    EXPECT_EQ(result.status, 0);
}

TEST_F(TimerTest, EndPutsVectorAndCtrlBreakBack) {
    run([] {
        timer_end();  // before timer_init: nothing to undo
        set_break(1);
        dos::FarPtr before = dos::_dos_getvect(0x70);
        timer_init();
        EXPECT_NE(dos::_dos_getvect(0x70), before);
        EXPECT_EQ(timevect, before);
        EXPECT_EQ(break_state(), 0) << "checking is off while the timer runs";
        EXPECT_EQ(timersts, 1);
        next_tick();
        for (int i = 0; i < 2; ++i) {
            timer_end();
            EXPECT_EQ(dos::_dos_getvect(0x70), before);
            EXPECT_EQ(break_state(), 1);
            EXPECT_EQ(timersts, 1);
        }
        EXPECT_EQ(dos::peekb(pc::bda::kSeg, pc::bda::kWaitStatus) & 1, 0) << "the wait is cancelled";
        uint32_t count = timercnt;
        dos::delay(100);
        EXPECT_EQ(timercnt, count);
        set_break(0);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.vectors_changed.empty());
}

}  // namespace
