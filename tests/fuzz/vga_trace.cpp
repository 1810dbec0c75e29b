// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the VGA trace parser and player: any text parses or is refused,
// and a parsed trace runs on a fresh headless machine without harm.
#include "gamekit/vga_trace.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::vector<gamekit::VgaOp> ops;
    gamekit::VgaTraceError err;
    if (!gamekit::parse_vga_trace(std::string_view(reinterpret_cast<const char*>(data), size), &ops, &err)) return 0;
    // Waits are kept short so that a run stays quick; they are only time.
    for (auto& op : ops)
        if (op.kind == gamekit::VgaOp::Wait && op.value > 20) op.value = 20;
    pc::MachineConfig cfg;
    pc::Machine m(cfg);
    m.make_current();
    m.console().set_echo_notes(false);
    gamekit::run_vga_trace(ops, [](uint8_t) {});
    std::vector<uint8_t> rgb;
    int w, h;
    m.vga().render(rgb, w, h);
    return 0;
}
