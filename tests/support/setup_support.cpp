// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/setup_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/vga.h"

namespace testsupport {

// Gives tests a machine that outlives the program run on it, so that they can read colours back
// from its VGA planes afterwards.
int pixel(pc::Machine& m, int x, int y) {
    // Eight pixels share a byte, leftmost in the top bit: (10, 2) is byte 161, bit 5.
    uint16_t off = uint16_t(y * 80 + x / 8);
    int bit = 7 - x % 8;
    int c = 0;
    // Plane p supplies bit p, so planes 0 and 2 set give colour 5.
    for (int p = 0; p < 4; ++p) c |= ((m.vga().plane_byte(p, off) >> bit) & 1) << p;
    return c;
}

Session::Session(const std::string& data_dir) {
    cfg.data_dir = data_dir;
    owned = std::make_unique<pc::Machine>(cfg);
    m = owned.get();
    m->make_current();
}

namespace {
// The program entry is a plain function without captures, so the body reaches it through this
// variable.
void (*g_body)();
int body_main(int, char**) {
    g_body();
    return 0;
}
}  // namespace

pc::ProgramResult Session::go(void (*body)()) {
    g_body = body;
    return m->run_program("TEST", body_main, {});
}

std::string read_file(const std::string& path) { return read_text(path); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(utf8_path(path), std::ios::binary) << bytes;
}

}  // namespace testsupport
