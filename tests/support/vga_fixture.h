// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh machine in a given video mode, with helpers that program the
// adapter the way system code does: through ports and INT 10h.
#pragma once
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace testsupport {

inline void set_mode(uint8_t mode) {
    dos::REGS r{};
    r.x.ax = mode;
    dos::int86(0x10, &r, &r);
}
inline void gc(uint8_t index, uint8_t v) { dos::outpw(vga::kGcIndex, uint16_t(index | v << 8)); }
inline void seq(uint8_t index, uint8_t v) { dos::outpw(vga::kSeqIndex, uint16_t(index | v << 8)); }
inline void crtc(uint8_t index, uint8_t v) { dos::outpw(vga::kCrtcIndex, uint16_t(index | v << 8)); }
inline dos::REGS int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    dos::REGS r{};
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    dos::SREGS s{};
    s.es = es;
    dos::int86x(0x10, &r, &r, &s);
    return r;
}

class VgaTest : public ::testing::Test {
protected:
    pc::Machine m{pc::MachineConfig{}};
    VgaTest() {
        m.make_current();
        set_mode(0x12);
    }
    pc::Vga& vga() { return m.vga(); }
    void set_planes(uint16_t off, const uint8_t (&p)[4]) {
        for (int k = 0; k < 4; ++k) vga().set_plane_byte(k, off, p[k]);
    }
    // A new display start shows from the frame after the next vertical
    // retrace: let a whole frame (1/60 s) go by.
    void next_frame() { dos::delay(17); }
    // RGB of one rendered pixel.
    std::array<int, 3> pixel(int x, int y) {
        std::vector<uint8_t> rgb;
        int w, h;
        vga().render(rgb, w, h);
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// 6-bit DAC value as the display shows it in 8 bits.
constexpr int wide(int v) { return (v << 2) | (v >> 4); }

}  // namespace testsupport
