// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a test body as a program inside a fresh machine whose drive C: is a
// scratch folder, with the library's globals as start-up leaves them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "opening/core/core.h"
#include "opening/file/file.h"
#include "opening/memory/memory.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "support/kit_test_util.h"

namespace testsupport {

inline std::function<void()>& body() {
    static std::function<void()> fn;
    return fn;
}

inline int body_main(int, char**) {
    body()();
    return 0;
}

// Set by an exit handler registered before the body runs: a fatal path
// must still run it.
inline bool& handler_ran() {
    static bool ran;
    return ran;
}

// Every module's globals as the program is loaded.
inline void reset_library() { opening::program_load(); }

struct MachineTest : ::testing::Test {
    testsupport::TempFolder dir;     // drive C:
    testsupport::TempFolder floppy;  // drive B: when a test puts a disk in
    pc::MachineConfig cfg;
    pc::ProgramResult result;
    std::string console;

    MachineTest() { cfg.data_dir = dir.path; }
    std::string at(const std::string& name) const { return dir.path + "/" + name; }

    // Runs fn inside the machine; the result and the console bytes stay behind.
    void run(const std::function<void()>& fn) {
        reset_library();
        handler_ran() = false;
        body() = [fn] {
            dos::atexit([] { handler_ran() = true; });
            fn();
        };
        pc::Machine m(cfg);
        m.make_current();
        result = m.run_program("T", body_main, {});
        console = m.console().raw();
    }

    // The body must end the program through a fatal error with `message`.
    // The standard error stream is a text stream, so each LF goes out as
    // CR LF, as on DOS: "\r\n..." reaches the console as "\r\r\n...".
    void expect_fatal(const std::string& message) {
        std::string bytes;
        for (char c : message) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(console, bytes);
        EXPECT_TRUE(handler_ran());
    }
    void expect_clean() {
        EXPECT_EQ(result.status, 0) << console;
        EXPECT_EQ(console, "");
    }
};

}  // namespace testsupport
