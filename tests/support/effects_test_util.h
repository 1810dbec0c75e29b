// SPDX-License-Identifier: GPL-2.0-or-later
// What the effects tests share: a machine per test with the tick counter
// running, buffers painted with a known picture, the screen read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opening/effects/effects.h"
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "support/run_in_machine.h"

namespace testsupport {

using opening::GBH;

inline pc::Machine& M() { return pc::Machine::current(); }

// Plane k byte (x, y) of picture `seed`: differs from byte to byte, line to
// line and plane to plane, and between pictures.
inline uint8_t sheet_byte(int seed, int k, int x, int y) {
    return uint8_t(x * 29 + y * 7 + k * 83 + seed * 101 + ((x ^ y) & 5));
}

// clang-format off
inline uint16_t plane_of(const GBH& g, int k) { return k == 0 ? g.pb : k == 1 ? g.pr : k == 2 ? g.pg : g.pe; }
// clang-format on

inline void paint(const GBH& g, int seed) {
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < g.ly; ++y)
            for (int x = 0; x < g.lx; ++x)
                dos::pokeb(plane_of(g, k), uint16_t(y * g.lx + x), sheet_byte(seed, k, x, y));
}

inline uint8_t buf_byte(const GBH& g, int k, int x, int y) {
    return dos::peekb(plane_of(g, k), uint16_t(y * g.lx + x));
}

// Screen byte (x, y) from the display start, plane k.
inline uint8_t scr_byte(int k, int x, int y) {
    return M().vga().plane_byte(k, uint16_t(y * 80 + x + opening::_vram_offset));
}

// How many bytes of the area (sx, sy, lx, ly) differ from buffer (bx, by).
inline int area_diff(const GBH& g, int bx, int by, int sx, int sy, int lx, int ly) {
    int n = 0;
    for (int y = 0; y < ly; ++y)
        for (int x = 0; x < lx; ++x)
            for (int k = 0; k < 4; ++k) n += buf_byte(g, k, bx + x, by + y) != scr_byte(k, sx + x, sy + y);
    return n;
}

inline void fill_screen(uint8_t v) {
    for (int k = 0; k < 4; ++k)
        for (uint32_t o = 0; o < 0x10000; ++o) M().vga().set_plane_byte(k, uint16_t(o), v);
}

// The tick counter from our own INT 70h handler while the BIOS event wait
// runs the periodic interrupt: one tick every 10 interrupts.
struct TestTimer {
    static inline dos::FarPtr old70;
    static inline dos::FarPtr flag;
    static inline int div;
    static void isr(dos::IntFrame& f) {
        if (++div == 10) {
            div = 0;
            ++opening::timercnt;
        }
        dos::_chain_intr(old70, f);
    }
    static void event_wait(uint8_t al) {
        dos::REGS r{};
        dos::SREGS s{};
        dos::segread(&s);
        r.h.ah = 0x83;
        r.h.al = al;
        r.x.cx = al ? 0 : 0xFFFF;
        r.x.dx = al ? 1 : 0xFFFF;
        r.x.bx = flag.off;
        s.es = flag.seg;
        dos::int86x(0x15, &r, &r, &s);
    }
    // Unhooked by an exit handler, so that an exit from inside a routine
    // leaves no vector behind.
    static void start() {
        opening::timercnt = 0;
        div = 0;
        flag = dos::data_alloc(1);
        event_wait(0);
        old70 = dos::_dos_getvect(0x70);
        dos::_dos_setvect(0x70, dos::isr_address(isr));
        dos::atexit(stop);
    }
    static void stop() {
        event_wait(1);
        dos::_dos_setvect(0x70, old70);
    }
};

inline void reset_effects() {
    opening::reset_ani();
    opening::reset_mouse();
}

// A test body in mode 12h with the timer counting; the machine's verdict
// (status, what was left behind) is checked after.
struct EffectsTest : testsupport::MachineTest {
    void run_fx(const std::function<void()>& fn) {
        reset_effects();
        run([fn] {
            opening::gGrphInit();
            opening::screen_init();
            TestTimer::start();
            fn();
        });
        EXPECT_EQ(result.status, 0) << console;
        EXPECT_TRUE(result.vectors_changed.empty());
    }
};

// A buffer from the block registry, painted as picture `seed`.
inline GBH painted(uint16_t lx, uint16_t ly, int seed) {
    GBH g{};
    opening::gGbhAlloc(&g, lx, ly);
    paint(g, seed);
    return g;
}

}  // namespace testsupport
