// SPDX-License-Identifier: GPL-2.0-or-later
// The real-time clock's periodic interrupt, the BIOS event wait that drives
// it, and a program's tick counter chained in front of the BIOS handler.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/rtc.h"

namespace {

using dos::FarPtr;
using dos::REGS;
using dos::SREGS;

constexpr FarPtr kFlag(0x0900, 0x0000);  // a free byte of conventional memory
// Same segment as kFlag but 16 bytes higher, so the offset stored in the BIOS data area is enough
// to tell which of the two flags a wait is using.
constexpr FarPtr kOtherFlag(0x0900, 0x0010);

// Counts INT 70h, notes where the next one falls due, passes it on.
FarPtr g_old70;
// One entry per INT 70h seen by counting_handler, so its size doubles as the interrupt count. It
// outlives a single test, which is why the fixture's constructor clears it.
std::vector<pc::Nanos> g_next_due;
void counting_handler(dos::IntFrame& f) {
    // Read before chaining: when the BIOS handler ends a wait it stops the periodic interrupt, and
    // next_periodic() would then give kNever instead of a time on the grid.
    g_next_due.push_back(pc::Machine::current().rtc().next_periodic());
    dos::_chain_intr(g_old70, f);
}

// Gives each test its own machine and makes it current, because the handlers have no other way to
// reach it than Machine::current().
class TimerTest : public ::testing::Test {
protected:
    TimerTest() : m(pc::MachineConfig{}) {
        m.make_current();
        g_next_due.clear();
    }
    // The old vector must be put back before a second call. Otherwise g_old70 would hold
    // counting_handler itself and the chain would never reach the BIOS.
    void hook() {
        g_old70 = m.vector(0x70);
        m.set_vector(0x70, m.bios_isr(&counting_handler));
    }
    // INT 15h AH=83h: AL=0 starts a wait and AL=1 cancels it. The interval goes in CX:DX, high
    // word first, so 99999 (1869Fh) becomes CX=1, DX=869Fh. ES:BX points at the byte to post, and
    // a set carry on return means the request was refused.
    REGS event_wait(uint8_t al, uint32_t micros, FarPtr flag) {
        REGS r{};
        r.x.ax = uint16_t(0x8300 | al);
        r.x.cx = uint16_t(micros >> 16);
        r.x.dx = uint16_t(micros);
        r.x.bx = flag.off;
        SREGS s = m.program_frame().s;
        s.es = flag.seg;
        return m.bios_call(0x15, r, &s);
    }
    uint8_t peek(FarPtr p) { return m.mem().read8(p.seg, p.off); }
    uint8_t bda8(uint16_t off) { return m.mem().read8(pc::bda::kSeg, off); }
    // Microseconds still to go, as the BIOS keeps them in its data area between interrupts.
    uint32_t wait_count() { return m.mem().read32(pc::bda::kSeg, pc::bda::kWaitCount); }
    size_t interrupts() const { return g_next_due.size(); }

    pc::Machine m;
};

TEST_F(TimerTest, PeriodicInterruptRunsAt1024HzOnlyWhileAWaitIsActive) {
    hook();
    EXPECT_EQ(m.rtc().next_periodic(), pc::kNever);
    m.wait_until(m.now() + 10 * pc::kMilli);
    EXPECT_EQ(interrupts(), 0u);

    // About 16.8 s, far more than the second waited below: 1024 interrupts take off only 1024 *
    // 976 = 999424 us, so the wait is still active when it is cancelled.
    ASSERT_FALSE(event_wait(0, 0x00FFFFFF, kFlag).x.cflag);
    EXPECT_EQ(bda8(pc::bda::kWaitStatus) & 1, 1);
    m.wait_until(m.now() + pc::kSecond);
    EXPECT_EQ(interrupts(), 1024u);
    // Every interrupt falls on the absolute grid k * 1e9 / 1024 ns: no drift.
    for (pc::Nanos t : g_next_due) {
        // Due times are rounded down to whole nanoseconds, so k is found by rounding up. For k =
        // 1, t is 976562 and t * 1024 is 999999488; plain division would give 0, while adding
        // kSecond - 1 first gives 1.
        int64_t k = (t * 1024 + pc::kSecond - 1) / pc::kSecond;
        EXPECT_EQ(t, k * pc::kSecond / 1024);
    }

    ASSERT_FALSE(event_wait(1, 1, kFlag).x.cflag);
    EXPECT_EQ(m.rtc().next_periodic(), pc::kNever);
    EXPECT_EQ(bda8(pc::bda::kWaitStatus) & 1, 0);
    m.wait_until(m.now() + 100 * pc::kMilli);
    EXPECT_EQ(interrupts(), 1024u);
    EXPECT_EQ(peek(kFlag), 0) << "a cancelled wait does not post its flag";
}

// The count drops by 976 us per interrupt; the wait ends on the interrupt
// whose subtraction would go below zero.
TEST_F(TimerTest, EventWaitCountsDownSetsBit7AndStopsTheInterrupt) {
    struct Case {
        uint32_t micros;
        size_t interrupts;
    };
    // 975 - 976 is below zero at once, so one interrupt ends the wait. 976 reaches exactly 0 and
    // needs a second. 10000 has 240 left after ten interrupts and ends on the eleventh.
    for (Case c : {Case{0, 1}, Case{975, 1}, Case{976, 2}, Case{10000, 11}}) {
        SCOPED_TRACE(c.micros);
        g_next_due.clear();
        hook();
        // Bit 0 is set beforehand so that a handler storing 80h instead of setting bit 7 would be
        // noticed.
        m.mem().write8(kFlag.seg, kFlag.off, 0x01);
        ASSERT_FALSE(event_wait(0, c.micros, kFlag).x.cflag);
        // The bound on i makes a wait that never posts its flag fail the checks below instead of
        // hanging the test.
        for (int i = 0; i < 100000 && !(peek(kFlag) & 0x80); ++i) m.poll();
        EXPECT_EQ(interrupts(), c.interrupts);
        EXPECT_EQ(peek(kFlag), 0x81) << "bit 7 is set, the other bits kept";
        EXPECT_EQ(bda8(pc::bda::kWaitStatus) & 1, 0);
        EXPECT_EQ(m.rtc().next_periodic(), pc::kNever);
        // Unhooked so that the next case's hook() saves the BIOS vector again, not
        // counting_handler.
        m.set_vector(0x70, g_old70);
    }
}

TEST_F(TimerTest, CountAfterOneInterrupt) {
    ASSERT_FALSE(event_wait(0, 10000, kFlag).x.cflag);
    // Reaching the due time itself is enough for that one interrupt to run, which leaves 9024.
    m.wait_until(m.rtc().next_periodic());
    EXPECT_EQ(wait_count(), 10000u - 976u);
}

TEST_F(TimerTest, StartWhileActiveIsRefusedAndCancelEndsTheWait) {
    ASSERT_FALSE(event_wait(0, 5000, kFlag).x.cflag);
    EXPECT_TRUE(event_wait(0, 99999, kOtherFlag).x.cflag);
    // The refused call named kOtherFlag and 99999 us; the flag address and count of the running
    // wait must not have been overwritten by them.
    EXPECT_EQ(m.mem().read16(pc::bda::kSeg, pc::bda::kWaitFlagOff), kFlag.off);
    EXPECT_EQ(m.mem().read16(pc::bda::kSeg, pc::bda::kWaitFlagSeg), kFlag.seg);
    EXPECT_EQ(wait_count(), 5000u);

    EXPECT_FALSE(event_wait(1, 1, kFlag).x.cflag);
    EXPECT_EQ(bda8(pc::bda::kWaitStatus) & 1, 0);
    EXPECT_EQ(m.rtc().next_periodic(), pc::kNever);
    EXPECT_FALSE(event_wait(0, 99999, kOtherFlag).x.cflag) << "a new wait may start after a cancel";
    EXPECT_EQ(m.mem().read16(pc::bda::kSeg, pc::bda::kWaitFlagOff), kOtherFlag.off);
}

TEST_F(TimerTest, Wait86LetsTheClockRunForTheInterval) {
    hook();
    REGS r{};
    r.h.ah = 0x86;
    r.x.cx = 1;
    r.x.dx = 0x86A0;  // 100000 us
    pc::Nanos t0 = m.now();
    EXPECT_FALSE(m.bios_call(0x15, r).x.cflag);
    // After 102 interrupts 448 us are left, and the 103rd goes below zero. At 1024 Hz, 103 periods
    // last about 100.6 ms, inside the bounds checked next.
    EXPECT_EQ(interrupts(), 103u);  // 100000 = 102 * 976 + 448
    EXPECT_GE(m.now() - t0, 100 * pc::kMilli);
    EXPECT_LT(m.now() - t0, 102 * pc::kMilli);
    EXPECT_EQ(m.rtc().next_periodic(), pc::kNever);
}

TEST_F(TimerTest, BiosServicesAndUnknownFunctions) {
    REGS r{};
    r.h.ah = 0;
    EXPECT_EQ(m.bios_call(0x12, r).x.ax, 640);
    // Bit 0 reports a floppy drive, and bits 4-5 hold the initial video mode, where 10b is 80x25
    // colour; the mask drops the other equipment bits.
    EXPECT_EQ(m.bios_call(0x11, r).x.ax & 0x0031, 0x0021) << "floppy, 80x25 colour";

    r.x.ax = 0x4F2C;  // keyboard intercept: the key passes, carry as it came
    // The carry has to be set on entry to show that it is left alone, so the frame is built by
    // hand and passed to interrupt() directly.
    dos::IntFrame f = m.program_frame();
    f.r = r;
    f.set_carry(true);
    m.interrupt(0x15, f);
    EXPECT_TRUE(f.carry());
    EXPECT_EQ(f.r.x.ax, 0x4F2C);

    // 99h is a function the BIOS does not have; 8305h is the event wait with an AL that is neither
    // start nor cancel. Both are refused in the same way.
    for (uint16_t ax : {0x9900, 0x8305}) {
        r.x.ax = ax;
        REGS out = m.bios_call(0x15, r);
        EXPECT_TRUE(out.x.cflag) << std::hex << ax;
        EXPECT_EQ(out.h.ah, 0x86) << std::hex << ax;
    }

    m.port_out(0x21, 0xFC);  // interrupt masks read back; EOIs are harmless
    m.port_out(0x20, 0x20);
    EXPECT_EQ(m.port_in(0x21), 0xFC);
}

// A handler that replaces the BIOS's and does not acknowledge the clock.
int g_raw_count;
void raw_handler(dos::IntFrame&) { ++g_raw_count; }

TEST_F(TimerTest, ClockRegistersThroughThePorts) {
    g_raw_count = 0;
    m.set_vector(0x70, m.bios_isr(&raw_handler));
    // Port 70h selects a clock register and port 71h transfers its value, so each access selects
    // its register again.
    auto read = [&](uint8_t reg) {
        m.port_out(0x70, reg);
        return m.port_in(0x71);
    };
    auto write = [&](uint8_t reg, uint8_t v) {
        m.port_out(0x70, reg);
        m.port_out(0x71, v);
    };
    EXPECT_EQ(read(0x0A), 0x26);
    // The date from the machine clock, BCD: 1995-01-01 at machine time 0.
    EXPECT_EQ(read(0x32), 0x19);
    EXPECT_EQ(read(0x09), 0x95);
    EXPECT_EQ(read(0x08), 0x01);
    EXPECT_EQ(read(0x07), 0x01);
    write(0x0A, 0x2F);  // rate 15: 2 Hz
    // Bit 6 of register B enables the periodic interrupt; the other bits are read first and
    // written back unchanged.
    write(0x0B, uint8_t(read(0x0B) | 0x40));
    EXPECT_TRUE(m.rtc().periodic_enabled());
    EXPECT_EQ(m.rtc().next_periodic() % (500 * pc::kMilli), 0);
    m.wait_until(m.now() + pc::kSecond);
    EXPECT_EQ(g_raw_count, 2);
    // Bit 7 is the interrupt request and bit 6 the periodic flag. They are still set because
    // raw_handler does not read register C.
    EXPECT_EQ(read(0x0C), 0xC0);
    EXPECT_EQ(read(0x0C), 0x00) << "reading C clears it";
    EXPECT_EQ(read(0x00), 0x01) << "one second has gone by";
    write(0x0B, uint8_t(read(0x0B) & ~0x40));
    EXPECT_EQ(m.rtc().next_periodic(), pc::kNever);
}

// The tick counter of a program: +1 every 10th interrupt, then on to the BIOS.
FarPtr g_saved70;
// g_clock is the phase within the current group of ten and is preset by the test; g_seen counts
// every interrupt and ends the program's loop.
uint32_t g_ticks, g_clock, g_seen;
void tick_handler(dos::IntFrame& f) {
    ++g_seen;
    if (++g_clock == 10) {
        g_clock = 0;
        ++g_ticks;
    }
    dos::_chain_intr(g_saved70, f);
}

int tick_program(int, char**) {
    pc::Machine& m = pc::Machine::current();
    FarPtr flag = dos::data_alloc(1);
    g_saved70 = m.vector(0x70);
    m.set_vector(0x70, dos::isr_address(&tick_handler));
    REGS r{};
    SREGS s{};
    dos::segread(&s);
    r.x.ax = 0x8300;
    // The longest interval possible, over an hour, so the wait cannot run out during the 1024
    // interrupts counted here.
    r.x.cx = r.x.dx = 0xFFFF;
    r.x.bx = flag.off;
    s.es = flag.seg;
    dos::int86x(0x15, &r, &r, &s);
    while (g_seen < 1024) dos::_enable();
    // Taken while the wait is still active, before the cancel below.
    uint32_t left = m.mem().read32(pc::bda::kSeg, pc::bda::kWaitCount);
    r.x.ax = 0x8301;
    dos::int86x(0x15, &r, &r, &s);
    // Restored before returning, since the test expects run_program to report no changed vectors.
    m.set_vector(0x70, g_saved70);
    return left == 0xFFFFFFFFu - 1024u * 976u ? 0 : 1;  // the BIOS counted every interrupt
}

TEST_F(TimerTest, ChainedTickCounterAndTheBiosBothCount) {
    struct Case {
        uint32_t clock, ticks;
    };
    // The ticks are (clock + 1024) / 10 rounded down: 1024 and 1029 give 102, 1030 gives 103.
    for (Case c : {Case{0, 102}, Case{5, 102}, Case{6, 103}}) {
        SCOPED_TRACE(c.clock);
        g_ticks = g_seen = 0;
        g_clock = c.clock;
        pc::ProgramResult r = m.run_program("TICKS", tick_program, {});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(g_ticks, c.ticks);
        EXPECT_TRUE(r.vectors_changed.empty());
    }
}

}  // namespace
