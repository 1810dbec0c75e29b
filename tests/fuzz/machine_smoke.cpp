// SPDX-License-Identifier: GPL-2.0-or-later
// Random port and memory traffic must never bring the machine down.
#include <cstddef>
#include <cstdint>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {
// Takes the input as four-byte records (address low byte, address high byte, value, selector) and
// performs one port or memory access for each, from a program running on the machine. The globals
// hand it the input.
const uint8_t* g_data;
size_t g_size;

int traffic(int, char**) {
    for (size_t i = 0; i + 4 <= g_size; i += 4) {
        uint16_t a = uint16_t(g_data[i] | (g_data[i + 1] << 8));
        uint8_t v = g_data[i + 2];
        switch (g_data[i + 3] & 3) {
            case 0: dos::outp(uint16_t(a & 0x3FF), v); break;
            case 1: (void)dos::inp(uint16_t(a & 0x3FF)); break;
            // Segments run from A000 (v = 0) to AFF0 (v = 255).
            case 2: dos::pokeb(uint16_t(0xA000 + (v << 4)), a, v); break;
            case 3: (void)dos::peekb(uint16_t(v << 8), a); break;
        }
    }
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::MachineConfig cfg;
    cfg.data_dir = "/nonexistent";
    pc::Machine m(cfg);
    m.make_current();
    g_data = data;
    g_size = size;
    m.run_program("FUZZ", traffic, {});
    return 0;
}
