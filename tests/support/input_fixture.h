// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh machine per test with drive C: in a scratch folder; the test body
// runs inside it as a program, with the globals as a program starts with
// them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "opening/input/input.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/mouse.h"
#include "support/kit_test_util.h"

namespace testsupport {

// The globals of each module as a program starts with them.
inline void reset_timer() {
    opening::reset_timer();
    opening::reset_timsub();
}
inline void reset_keys() { opening::reset_key(); }
inline void reset_mouse() { opening::reset_mouse(); }

inline std::function<void()>& body() {
    static std::function<void()> fn;
    return fn;
}

struct InputTest : ::testing::Test {
    testsupport::TempFolder dir;
    pc::MachineConfig cfg;
    pc::ProgramResult result;
    std::string console;

    InputTest() { cfg.data_dir = dir.path; }
    // The globals a program starts with; each test file resets its own,
    // before each run and again after the test for the tests that follow.
    virtual void reset_globals() {}
    void TearDown() override { reset_globals(); }

    // Runs fn as a program in a new machine; `before` may schedule host
    // input on the machine first.
    void run(std::function<void()> fn, const std::function<void(pc::Machine&)>& before = {}) {
        reset_globals();
        body() = std::move(fn);
        pc::Machine m(cfg);
        m.make_current();
        if (before) before(m);
        result = m.run_program("T",
                               [](int, char**) {
                                   body()();
                                   return 0;
                               },
                               {});
        console = m.console().raw();
    }
};

// ---- inside the program ----------------------------------------------------------

inline pc::Machine& machine() { return pc::Machine::current(); }
inline pc::Nanos now() { return machine().now(); }

// A host key goes down or up at the next safe point.
inline void key(const char* name, bool down) {
    const pc::KeyName* k = pc::find_key(name);
    ASSERT_NE(k, nullptr) << name;
    machine().schedule(now(), [k, down] { machine().keyboard().host_key(*k, down); });
}
inline void key_at(pc::Nanos t, const char* name, bool down) {
    const pc::KeyName* k = pc::find_key(name);
    ASSERT_NE(k, nullptr) << name;
    machine().schedule(t, [k, down] { machine().keyboard().host_key(*k, down); });
}
inline void button_at(pc::Nanos t, int button, bool down) {
    machine().schedule(t, [button, down] { machine().mouse().host_button(button, down); });
}
// Lets the machine deliver what is due (a millisecond of machine time).
inline void settle() { dos::delay(1); }

inline std::string flags(const opening::KCH& k) {
    char s[128];
    std::snprintf(s, sizeof s, "up%d down%d left%d right%d b1%d b2%d ret%d esc%d shift%d ctrl%d pgup%d pgdn%d", k.up,
                  k.down, k.left, k.right, k.b1, k.b2, k.ret, k.esc, k.shift, k.ctrl, k.rol_up, k.rol_dn);
    return s;
}

}  // namespace testsupport
