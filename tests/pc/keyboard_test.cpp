// SPDX-License-Identifier: GPL-2.0-or-later
// Host keys through the keyboard controller, INT 09h and the INT 15h
// intercept into the BIOS buffer, and INT 16h reading it.
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using dos::REGS;

// An INT 15h hook that records every scan code of the intercept and can
// swallow one make code by clearing carry.
dos::FarPtr g_old15;
// Holds make and release codes and the E0h prefixes, a swallowed key's code included, since the
// hook records before it decides.
std::vector<uint8_t> g_seen;
// -1 equals no scan code, so nothing is swallowed until a test sets it.
int g_swallow = -1;
// Function 4Fh with carry set offers the scan code in AL. Returning with carry clear drops it;
// everything else goes on to g_old15, so hook15() must have stored that first. A release code has
// bit 7 set and does not match g_swallow.
void intercept_hook(dos::IntFrame& f) {
    if (f.r.h.ah == 0x4F && f.carry()) {
        g_seen.push_back(f.r.h.al);
        if (f.r.h.al == g_swallow) {
            f.set_carry(false);
            return;
        }
    }
    dos::_chain_intr(g_old15, f);
}

// Drives a bare machine without a DOS program: key() sends host keys and int16() reads what
// reached the BIOS buffer. The hook's state is global and outlives a test, so the constructor
// resets it.
class KeyboardTest : public ::testing::Test {
protected:
    KeyboardTest() : m(pc::MachineConfig{}) {
        m.make_current();
        g_seen.clear();
        g_swallow = -1;
    }
    void key(const char* name, bool down) {
        const pc::KeyName* k = pc::find_key(name);
        ASSERT_NE(k, nullptr) << name;
        m.keyboard().host_key(*k, down);
        // Runs the pending keyboard interrupt, so the key has gone through the BIOS before the
        // next one is sent.
        m.service();
    }
    void hold(std::initializer_list<const char*> names, bool down) {
        for (const char* n : names) key(n, down);
    }
    void type(const char* name) {
        key(name, true);
        key(name, false);
    }
    REGS int16(uint8_t ah) {
        REGS r{};
        r.h.ah = ah;
        return m.bios_call(0x16, r);
    }
    void hook15() {
        // The old vector must be saved before the new one is set, or the hook would chain to
        // itself.
        g_old15 = m.vector(0x15);
        m.set_vector(0x15, m.bios_isr(&intercept_hook));
    }

    pc::Machine m;
};

TEST(KeyNames, ScriptNamesAreCaseSensitive) {
    struct Case {
        const char* name;
        uint8_t scan;
        bool extended;
    };
    for (Case c : {Case{"Enter", 0x1C, false}, Case{"Escape", 0x01, false}, Case{"Up", 0x48, true},
                   Case{"PageDown", 0x51, true}, Case{"Insert", 0x52, true}, Case{"Space", 0x39, false},
                   Case{"Backspace", 0x0E, false}, Case{"LeftCtrl", 0x1D, false}, Case{"F10", 0x44, false},
                   Case{"A", 0x1E, false}, Case{"Z", 0x2C, false}, Case{"0", 0x0B, false}}) {
        const pc::KeyName* k = pc::find_key(c.name);
        ASSERT_NE(k, nullptr) << c.name;
        EXPECT_EQ(k->scan, c.scan) << c.name;
        EXPECT_EQ(k->extended, c.extended) << c.name;
    }
    for (const char* bad : {"enter", "a", "F13", "", "Up "}) EXPECT_EQ(pc::find_key(bad), nullptr) << bad;
}

TEST_F(KeyboardTest, ScanCodesReachTheInterceptWithE0ForGreyKeys) {
    hook15();
    m.keyboard().host_key(*pc::find_key("Up"), true);
    EXPECT_EQ(m.keyboard().port_in(0x64) & 1, 1) << "a byte waits in the controller";
    m.service();
    EXPECT_EQ(m.keyboard().port_in(0x64) & 1, 0) << "the BIOS took it";
    key("Up", false);
    for (const char* k : {"A", "PageDown", "Insert", "Enter", "LeftShift"}) type(k);
    std::vector<uint8_t> want = {0xE0, 0x48, 0xE0, 0xC8, 0x1E, 0x9E, 0xE0, 0x51, 0xE0,
                                 0xD1, 0xE0, 0x52, 0xE0, 0xD2, 0x1C, 0x9C, 0x2A, 0xAA};
    EXPECT_EQ(g_seen, want);
    EXPECT_EQ(m.keyboard().buffered_keys(), 5) << "Up, A, PageDown, Insert, Enter";
}

TEST_F(KeyboardTest, InterceptSwallowsAKeyByClearingCarry) {
    hook15();
    g_swallow = 0x2C;  // Z
    type("Z");
    type("X");
    ASSERT_EQ(m.keyboard().buffered_keys(), 1);
    // Only X is left: scan code 2Dh with 78h, "x".
    EXPECT_EQ(int16(0x00).x.ax, 0x2D78);
}

TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndWraps) {
    const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                             "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"};
    for (const char* k : letters) type(k);
    // The BIOS ring has 16 slots and keeps one empty to tell full from empty. Of the 20 keys the
    // last five, P to T, are lost and the older ones stay.
    EXPECT_EQ(m.keyboard().buffered_keys(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(int16(0x00).h.al, 'a' + i);
    EXPECT_TRUE(int16(0x01).x.flags & dos::FLAG_ZERO);
    // The ring goes on from where it stopped.
    for (const char* k : {"X", "Y", "Z"}) type(k);
    EXPECT_EQ(m.keyboard().buffered_keys(), 3);
    for (char c : {'x', 'y', 'z'}) EXPECT_EQ(int16(0x00).h.al, c);
}

TEST_F(KeyboardTest, KeyWordsOfTheStandardAndExtendedServices) {
    struct Case {
        std::initializer_list<const char*> held;
        const char* key;
        uint16_t standard, extended;
    };
    // Grey keys are where the two services differ: Up is 48E0h to the extended read and 4800h to
    // the standard one. Ctrl turns a letter into its control code, C into 03h, and Alt leaves the
    // character 0.
    const Case cases[] = {
        {{}, "A", 0x1E61, 0x1E61},
        {{"LeftShift"}, "A", 0x1E41, 0x1E41},
        {{"RightShift"}, "1", 0x0221, 0x0221},
        {{"LeftCtrl"}, "A", 0x1E01, 0x1E01},
        {{"RightCtrl"}, "C", 0x2E03, 0x2E03},
        {{"LeftCtrl"}, "Enter", 0x1C0A, 0x1C0A},
        {{"LeftAlt"}, "A", 0x1E00, 0x1E00},
        {{}, "Escape", 0x011B, 0x011B},
        {{}, "Space", 0x3920, 0x3920},
        {{}, "Backspace", 0x0E08, 0x0E08},
        {{}, "F1", 0x3B00, 0x3B00},
        {{"LeftShift"}, "F1", 0x5400, 0x5400},
        {{}, "Up", 0x4800, 0x48E0},
        {{"LeftShift"}, "Up", 0x4800, 0x48E0},  // a grey key never becomes a digit
        {{"LeftShift"}, "Keypad8", 0x4838, 0x4838},
        {{}, "PageDown", 0x5100, 0x51E0},
        {{}, "Insert", 0x5200, 0x52E0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        hold(c.held, true);
        // Typed twice because each read takes a key out: the first is for function 00h, the second
        // for 10h. The count of 2 also shows that the held keys added nothing.
        type(c.key);
        type(c.key);
        hold(c.held, false);
        ASSERT_EQ(m.keyboard().buffered_keys(), 2);
        EXPECT_EQ(int16(0x00).x.ax, c.standard);
        EXPECT_EQ(int16(0x10).x.ax, c.extended);
    }
}

TEST_F(KeyboardTest, StandardServicesSkipExtendedOnlyKeys) {
    type("F11");
    type("A");
    // F11 has no standard key word. Even this check, which normally removes nothing, has to drop
    // it to reach the A behind it.
    REGS r = int16(0x01);
    EXPECT_FALSE(r.x.flags & dos::FLAG_ZERO);
    EXPECT_EQ(r.x.ax, 0x1E61);
    EXPECT_EQ(m.keyboard().buffered_keys(), 1) << "the check dropped F11 and kept A";

    EXPECT_EQ(int16(0x00).x.ax, 0x1E61);

    type("F12");
    type("B");
    // Function 11h only looks, so F12 is still in front when the standard read comes.
    EXPECT_EQ(int16(0x11).x.ax, 0x8600) << "the extended check sees F12";
    EXPECT_EQ(int16(0x00).x.ax, 0x3062) << "the standard read skips it";
    EXPECT_EQ(m.keyboard().buffered_keys(), 0);
}

TEST_F(KeyboardTest, ShiftStateForEitherShiftAndCtrl) {
    struct Case {
        std::initializer_list<const char*> held;
        uint8_t flags;
    };
    for (const Case& c : {Case{{"LeftShift"}, 0x02}, Case{{"RightShift"}, 0x01},
                          Case{{"LeftShift", "RightShift"}, 0x03}, Case{{"LeftCtrl"}, 0x04}, Case{{"RightCtrl"}, 0x04},
                          Case{{"LeftCtrl", "RightCtrl"}, 0x04}, Case{{"LeftAlt"}, 0x08}}) {
        hold(c.held, true);
        EXPECT_EQ(int16(0x02).h.al, c.flags) << *c.held.begin();
        hold(c.held, false);
        EXPECT_EQ(int16(0x02).h.al, 0) << *c.held.begin();
    }
    // Releasing one Ctrl while the other is held keeps Ctrl.
    hold({"LeftCtrl", "RightCtrl"}, true);
    key("LeftCtrl", false);
    REGS r = int16(0x12);
    EXPECT_EQ(r.h.al, 0x04);
    EXPECT_EQ(r.h.ah & 0x05, 0x04) << "right Ctrl only";
    EXPECT_EQ(m.keyboard().buffered_keys(), 0) << "shift keys put nothing in the buffer";
}

// A program polling INT 16h 01h for a key that comes 50 ms later: the
// polls let machine time skip ahead, so the wait takes few calls.
int g_polls;
uint16_t g_key_checked, g_key_read;
// Its status is 0 only if the last read returns B. The poll limit ends the loop if no key ever
// comes.
int poll_program(int, char**) {
    REGS r{};
    g_polls = 0;
    do {
        // Set again on every turn, since the call returns its result in AX and overwrites AH.
        r.h.ah = 0x01;
        dos::int86(0x16, &r, &r);
        ++g_polls;
    } while ((r.x.flags & dos::FLAG_ZERO) && g_polls < 100000);
    // The check leaves the key in the buffer, so the read that follows must return the same word.
    g_key_checked = r.x.ax;
    r.h.ah = 0x00;
    dos::int86(0x16, &r, &r);
    g_key_read = r.x.ax;
    r.h.ah = 0x00;  // waits for the next one
    dos::int86(0x16, &r, &r);
    return r.x.ax == 0x3062 ? 0 : 1;
}

TEST_F(KeyboardTest, WaitingForAKeyIsCheap) {
    pc::Nanos t0 = m.now();
    // A ends the polling at 50 ms and B the blocking read at 80 ms, so the whole run must take at
    // least 80 and less than 81 ms of machine time.
    m.schedule(t0 + 50 * pc::kMilli, [&] { m.keyboard().host_key(*pc::find_key("A"), true); });
    m.schedule(t0 + 80 * pc::kMilli, [&] { m.keyboard().host_key(*pc::find_key("B"), true); });
    EXPECT_EQ(m.run_program("KEYS", poll_program, {}).status, 0);
    EXPECT_EQ(g_key_checked, 0x1E61);
    EXPECT_EQ(g_key_read, 0x1E61);
    EXPECT_LT(g_polls, 100);
    EXPECT_GE(m.now() - t0, 80 * pc::kMilli);
    EXPECT_LT(m.now() - t0, 81 * pc::kMilli);
}

}  // namespace
