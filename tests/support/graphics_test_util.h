// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh machine per test, and what the screen-layer tests read back:
// registers through the ports, the DAC, the planes; buffers to blit from.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "opening/graphics/graphics.h"
#include "opening/memory/memory.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace testsupport {

using opening::GBH;

inline pc::Machine& M() { return pc::Machine::current(); }

class GraphicsTest : public ::testing::Test {
protected:
    pc::Machine m{pc::MachineConfig{}};
    GraphicsTest() { m.make_current(); }
    void run(pc::ProgramMain fn) { EXPECT_EQ(m.run_program("T", fn, {}).status, 0); }
};

inline uint8_t gc_read(uint8_t i) {
    dos::outp(vga::kGcIndex, i);
    return dos::inp(vga::kGcData);
}
inline uint8_t map_mask_read() {
    dos::outp(vga::kSeqIndex, 2);
    return dos::inp(vga::kSeqData);
}
inline uint8_t crtc_read(uint8_t i) {
    dos::outp(vga::kCrtcIndex, i);
    return dos::inp(vga::kCrtcData);
}
// DAC entry i as red, green, blue through the read index.
inline std::array<int, 3> dac_read(uint8_t i) {
    dos::outp(vga::kDacReadIndex, i);
    std::array<int, 3> c;
    for (int& v : c) v = dos::inp(vga::kDacData);
    return c;
}

// Registers a routine must load itself: set/reset on, XOR with rotation,
// write mode 3, a partial bit mask and map mask.
inline void dirty_registers() {
    dos::outpw(vga::kGcIndex, 0x0F00);
    dos::outpw(vga::kGcIndex, 0x0F01);
    dos::outpw(vga::kGcIndex, 0x1B03);
    dos::outpw(vga::kGcIndex, 0x0305);
    dos::outpw(vga::kGcIndex, 0x5A08);
    dos::outpw(vga::kSeqIndex, 0x0502);
}

// The four planes of video memory, read without touching the latches.
using Planes = std::array<std::vector<uint8_t>, 4>;
inline Planes screen() {
    Planes p;
    for (int k = 0; k < 4; ++k) {
        p[k].resize(0x10000);
        for (uint32_t o = 0; o < 0x10000; ++o) p[k][o] = M().vga().plane_byte(k, uint16_t(o));
    }
    return p;
}
inline void fill_screen_random(unsigned seed) {
    std::mt19937 rng(seed);
    for (int k = 0; k < 4; ++k)
        for (uint32_t o = 0; o < 0x10000; ++o) M().vga().set_plane_byte(k, uint16_t(o), uint8_t(rng()));
}

// Colour of pixel x (0-7 from the left) of byte `off` in a set of planes.
inline int colour_at(const Planes& p, uint16_t off, int x) {
    int c = 0;
    for (int k = 0; k < 4; ++k) c |= ((p[k][off] >> (7 - x)) & 1) << k;
    return c;
}
inline void set_colour(Planes& p, uint16_t off, int x, int c) {
    for (int k = 0; k < 4; ++k) {
        uint8_t bit = uint8_t(0x80 >> x);
        p[k][off] = uint8_t((c >> k) & 1 ? p[k][off] | bit : p[k][off] & ~bit);
    }
}

// Where a test buffer's planes live: DOS blocks of conventional memory, or
// the library's off-screen store from segment A800h on, as v_flg buffers
// have it (reached through plane_peekb and plane_pokeb).
enum class Store {
    Conventional,
    Offscreen
};

inline GBH make_gbh(uint16_t lx, uint16_t ly, Store where) {
    GBH g{};
    g.lx = lx;
    g.ly = ly;
    uint16_t paras = uint16_t((uint32_t(lx) * ly + 15) / 16);
    uint16_t seg[4];
    if (where == Store::Conventional) {
        for (uint16_t& s : seg) EXPECT_EQ(dos::_dos_allocmem(paras, &s), 0u);
    } else {
        for (int k = 0; k < 4; ++k) seg[k] = uint16_t(0xA800 + k * paras);
        g.v_flg = 1;
    }
    g.pb = seg[0];
    g.pr = seg[1];
    g.pg = seg[2];
    g.pe = seg[3];
    return g;
}
inline void free_gbh(const GBH& g) {
    if (g.v_flg) return;
    for (uint16_t s : {g.pb, g.pr, g.pg, g.pe}) dos::_dos_freemem(s);
}
// clang-format off
inline uint16_t plane_of(const GBH& g, int k) { return k == 0 ? g.pb : k == 1 ? g.pr : k == 2 ? g.pg : g.pe; }
// clang-format on

}  // namespace testsupport
