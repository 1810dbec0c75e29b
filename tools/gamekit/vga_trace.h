// SPDX-License-Identifier: GPL-2.0-or-later
// VGA traces: a text file of adapter operations, one a line, that the
// vga-replay command runs inside the machine.
//
//   mode NN            INT 10h with AX = 00NNh
//   out PORT VAL       byte to a port          outw PORT VAL16   word (low byte to PORT)
//   in PORT            byte from a port        rd SEG:OFF        byte from memory
//   wr SEG:OFF VAL     byte to memory          wait MS           delay, decimal milliseconds
//
// Numbers are hexadecimal without prefix (except MS); `#` starts a comment.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gamekit {

struct VgaOp {
    enum Kind : uint8_t {
        Mode,
        Out,
        Outw,
        In,
        Wr,
        Rd,
        Wait
    };
    Kind kind = Mode;
    uint16_t port = 0;   // port, or segment of a memory operation
    uint16_t off = 0;    // offset of a memory operation
    uint32_t value = 0;  // byte, word, mode, or milliseconds
};

constexpr uint32_t kMaxTraceWaitMs = 3600 * 1000;

struct VgaTraceError {
    int line = 0;
    std::string what;
};

// Parses a whole trace; false with the first bad line and what is wrong.
bool parse_vga_trace(std::string_view text, std::vector<VgaOp>* ops, VgaTraceError* error);

// Runs the operations through the run-time layer of the current machine;
// every byte read (in, rd) goes to on_read.
void run_vga_trace(const std::vector<VgaOp>& ops, const std::function<void(uint8_t)>& on_read);

}  // namespace gamekit
