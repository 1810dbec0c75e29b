// SPDX-License-Identifier: GPL-2.0-or-later
// The held-key flags: the INT 15h hook's scan-code table, reading them with
// Shift and Ctrl from the BIOS, and typed keys dropped one per read.
#include <cstring>
#include <vector>

#include "support/input_fixture.h"

namespace {

using namespace opening;
using testsupport::flags;
using testsupport::key;
using testsupport::settle;

struct KeyTest : testsupport::InputTest {
    void reset_globals() override { testsupport::reset_keys(); }
};

// Keys go down (+) and up (-) in order; then the flags read back.
struct Step {
    const char* name;
    bool down;
};
// Used with the hook installed and without it; the same steps give different flags in the two
// tests.
struct KeyCase {
    const char* what;
    std::vector<Step> steps;
    KCH expect;
};

// Takes pointers to members, so a case names just the flags that must be set. The rest are 0, and
// an empty list means nothing held.
KCH with(std::initializer_list<int8_t KCH::*> on) {
    KCH k{};
    for (auto f : on) k.*f = 1;
    return k;
}

// A flag follows the latest event and does not count keys. With Escape and Insert both down,
// letting go of either one leaves no flag set, though the other is still held.
TEST_F(KeyTest, HookFollowsTheScanCodeTable) {
    // clang-format off
    const KeyCase cases[] = {
        {"Z then X held", {{"Z", true}, {"X", true}}, with({&KCH::b1, &KCH::b2})},
        {"Z let go, X held", {{"Z", true}, {"X", true}, {"Z", false}}, with({&KCH::b2})},
        {"Insert let go while Esc held", {{"Escape", true}, {"Insert", true}, {"Insert", false}}, with({})},
        {"Esc let go while Insert held", {{"Insert", true}, {"Escape", true}, {"Escape", false}}, with({})},
        {"grey cursor up (E0h 48h)", {{"Up", true}}, with({&KCH::up})},
        {"grey cursor up let go", {{"Up", true}, {"Up", false}}, with({})},
        {"keypad 8 is up as well", {{"Keypad8", true}}, with({&KCH::up})},
        {"cursor keys", {{"Down", true}, {"Keypad4", true}, {"Right", true}},
         with({&KCH::down, &KCH::left, &KCH::right})},
        {"both Enter keys", {{"Enter", true}, {"Enter", false}, {"KeypadEnter", true}}, with({&KCH::ret})},
        {"page keys", {{"PageUp", true}, {"Keypad3", true}}, with({&KCH::rol_up, &KCH::rol_dn})},
        {"keys outside the table", {{"A", true}, {"Space", true}, {"Delete", true}}, with({})},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        // Each case gets its own run with key_init and key_end inside it, so no held key carries
        // over. Settling after every step lets the hook see the events one at a time and in order.
        run([&c] {
            key_init();
            for (const Step& s : c.steps) {
                key(s.name, s.down);
                settle();
            }
            // Copied while the hook is still installed, before key_end.
            KCH got = KeyCode;
            EXPECT_EQ(flags(got), flags(c.expect)) << c.what;
            key_end();
        });
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_TRUE(result.vectors_changed.empty()) << c.what << ": INT 15h put back";
    }
}

// What the hook passes on: recorded by a handler installed before it.
dos::FarPtr g_bios15;
// AX and the carry flag as they arrive at the handler below the hook.
struct Seen {
    uint16_t ax;
    bool carry;
};
std::vector<Seen> g_seen;
// Stores the registers before chaining, as the BIOS may change them, and then lets the BIOS handle
// the call, so that typed keys still reach its buffer.
void recorder(dos::IntFrame& f) {
    g_seen.push_back({f.r.x.ax, f.carry()});
    dos::_chain_intr(g_bios15, f);
}

TEST_F(KeyTest, HookPassesEveryCallOnUnchanged) {
    run([] {
        g_seen.clear();
        // Must be saved before the recorder is installed, because the recorder chains through it.
        // The recorder in turn goes in before key_init, so that it sits below the hook.
        g_bios15 = dos::_dos_getvect(0x15);
        dos::FarPtr rec = dos::isr_address(recorder);
        dos::_dos_setvect(0x15, rec);
        key_init();
        key("Z", true);
        key("Z", false);
        settle();
        // Stops here if the count is wrong, since the next checks index both entries.
        ASSERT_EQ(g_seen.size(), 2u);
        // 4Fh is the keyboard intercept with the scan code in AL: 2Ch for Z pressed, ACh (2Ch with
        // bit 7 set) for Z released. Carry still set tells the BIOS to process the key.
        EXPECT_EQ(g_seen[0].ax, 0x4F2C);
        EXPECT_TRUE(g_seen[0].carry);
        EXPECT_EQ(g_seen[1].ax, 0x4FAC);
        EXPECT_EQ(pc::Machine::current().keyboard().buffered_keys(), 1) << "the BIOS still takes the key";

        // Function 4Fh without carry is not a keyboard intercept.
        dos::REGS r{};
        r.x.ax = 0x4F2C;
        dos::int86(0x15, &r, &r);
        // The release above had cleared b1, so a hook that ignored the carry flag would set it
        // here.
        EXPECT_EQ(KeyCode.b1, 0);
        EXPECT_EQ(g_seen.back().ax, 0x4F2C);
        EXPECT_FALSE(g_seen.back().carry);
        // Other functions go through as well.
        r.x.ax = 0x8301;
        dos::int86(0x15, &r, &r);
        EXPECT_EQ(g_seen.back().ax, 0x8301);

        // key_end goes first and puts back the recorder, the vector it found. The test can then
        // restore the BIOS handler; the other way round, key_end would install the recorder again.
        key_end();
        EXPECT_EQ(KEYVECT, rec);
        EXPECT_EQ(dos::_dos_getvect(0x15), rec);
        dos::_dos_setvect(0x15, g_bios15);
    });
    EXPECT_EQ(result.status, 0);
}

TEST_F(KeyTest, ScanDropsOneTypedKeyPerCall) {
    run([] {
        for (const char* k : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) {
            key(k, true);
            key(k, false);
        }
        settle();
        pc::Keyboard& kb = pc::Machine::current().keyboard();
        ASSERT_EQ(kb.buffered_keys(), 10);
        KCH k;
        // Three calls take A, B and C out of the ten keys, leaving seven with D next. It reads as
        // lower case because Shift is not held.
        for (int i = 0; i < 3; ++i) key_scan(&k);
        EXPECT_EQ(kb.buffered_keys(), 7);
        uint16_t next = 0;
        ASSERT_TRUE(kb.buffer_get(next, false));
        EXPECT_EQ(next & 0xFF, 'd') << "the oldest keys go first";
    });
}

// Without the hook only Shift and Ctrl are seen, from the BIOS shift state.
TEST_F(KeyTest, ShiftAndCtrlWithoutTheHook) {
    // clang-format off
    const KeyCase cases[] = {
        {"left Shift", {{"LeftShift", true}}, with({&KCH::shift})},
        {"right Shift", {{"RightShift", true}}, with({&KCH::shift})},
        {"Ctrl", {{"LeftCtrl", true}}, with({&KCH::ctrl})},
        {"right Ctrl", {{"RightCtrl", true}}, with({&KCH::ctrl})},
        {"Shift let go", {{"LeftShift", true}, {"LeftShift", false}}, with({})},
        {"table keys are not seen", {{"Z", true}, {"Up", true}, {"Escape", true}, {"RightShift", true}},
         with({&KCH::shift})},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        // key_init is left out on purpose of the case list's check: Z, Up and Escape must show no
        // flag here.
        run([&c] {
            for (const Step& s : c.steps) key(s.name, s.down);
            settle();
            KCH got;
            // Fills the result with a nonzero pattern, so a flag that key_scan did not write would
            // differ from the expected 0.
            std::memset(&got, 0x55, sizeof got);
            key_scan(&got);
            EXPECT_EQ(flags(got), flags(c.expect)) << c.what;
        });
    }
}

TEST_F(KeyTest, ScanoffWaitsForDirectionAndActionKeysOnly) {
    run([] {
        key_init();
        key("LeftShift", true);
        key("LeftCtrl", true);
        key("PageDown", true);
        settle();
        KCH k;
        pc::Nanos t0 = testsupport::now();
        key_scanoff(&k);
        EXPECT_LT(testsupport::now() - t0, pc::kMilli) << "Shift, Ctrl and the page keys do not hold it";
        // All three flags are still reported as held, although they did not delay the return.
        EXPECT_EQ(k.shift + k.ctrl + k.rol_dn, 3);

        key("X", true);
        settle();
        // The release is scheduled ahead because key_scanoff does not return while X is down, and
        // the test could not let go of it in the meantime.
        testsupport::key_at(testsupport::now() + 50 * pc::kMilli, "X", false);
        t0 = testsupport::now();
        key_scanoff(&k);
        EXPECT_GE(testsupport::now() - t0, 50 * pc::kMilli);
        EXPECT_EQ(k.b2, 0);
        key_end();
    });
    EXPECT_EQ(result.status, 0);
}

// tst_b ends the program instead of returning, so nothing placed after it would run. The exit
// status 0 is therefore checked outside the run.
TEST_F(KeyTest, LeftoverEntryPointsDoNothing) {
    run([] {
        EXPECT_EQ(pc98key(3), 0);
        EXPECT_EQ(KeyTouch(), 0);
        tst(1);
        tst_cp(1);
        tst_b(1);
        ADD_FAILURE() << "tst_b returned";
    });
    EXPECT_EQ(result.status, 0);
}

}  // namespace
