// SPDX-License-Identifier: GPL-2.0-or-later
// The console keeps the first and the last 64 KB of what programs wrote and
// counts the bytes between, whatever the sizes of the writes.
#include "pc/console.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"

namespace {

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('A' + i % 23);
    return s;
}

TEST(Console, KeepsItsHeadAndTail) {
    constexpr size_t K = pc::Console::kKept;
    struct Case {
        const char* what;
        size_t total, piece;
    } cases[] = {
        {"a few bytes", 10, 10},
        {"both ends full, nothing left out", 2 * K, 1024},
        {"one byte left out", 2 * K + 1, 2 * K + 1},
        {"a megabyte in odd pieces", 1 << 20, 1000},
        {"a megabyte at once", 1 << 20, 1 << 20},
        {"small pieces", 300 * 1024, 3},
        {"a piece larger than the tail after a short head", 3 * K, 100},
    };
    for (const Case& c : cases) {
        pc::Machine m(pc::MachineConfig{});
        std::string all = pattern(c.total);
        for (size_t at = 0; at < c.total; at += c.piece)
            m.console().write(1, reinterpret_cast<const uint8_t*>(all.data() + at), std::min(c.piece, c.total - at));
        const pc::Console& con = m.console();
        size_t left_out = c.total > 2 * K ? c.total - 2 * K : 0;
        EXPECT_EQ(con.left_out(), left_out) << c.what;
        EXPECT_EQ(con.head(), all.substr(0, std::min(c.total, K))) << c.what;
        if (left_out == 0) EXPECT_EQ(con.raw(), all) << c.what;
        else EXPECT_EQ(con.tail(), all.substr(c.total - K)) << c.what;
    }
}

}  // namespace
