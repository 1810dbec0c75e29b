// SPDX-License-Identifier: GPL-2.0-or-later
// Register and address helpers shared by the graphics modules.
#pragma once
#include <cstdint>

#include "opening/graphics/graphics.h"
#include "opening/memory/memory.h"
#include "pc/vga_ports.h"

namespace opening {

constexpr uint16_t VRAM_SEG = 0xA000;            // the planes, one at a time, through the latches
constexpr uint16_t GC_PORT = vga::kGcIndex;      // graphics controller index / data
constexpr uint16_t SEQ_PORT = vga::kSeqIndex;    // sequencer index / data
constexpr uint16_t CRTC_PORT = vga::kCrtcIndex;  // CRT controller index / data
constexpr uint16_t STATUS1 = vga::kInputStatus1;

// Graphics controller registers.
constexpr uint8_t GC_SETRESET = vga::kGcSetReset, GC_ENABLE_SR = vga::kGcEnableSetReset,
                  GC_FUNCTION = vga::kGcDataRotate, GC_READMAP = vga::kGcReadMapSelect, GC_MODE = vga::kGcMode,
                  GC_BITMASK = vga::kGcBitMask;

// One register, index and value in a single word OUT.
inline void gc_out(uint8_t index, uint8_t v) { dos::outpw(GC_PORT, uint16_t(index | v << 8)); }
// Sequencer map mask: the planes that writes reach.
inline void map_mask(uint8_t planes) { dos::outpw(SEQ_PORT, uint16_t(vga::kSeqMapMask | planes << 8)); }

// Write mode `mode`, no set/reset, no rotation, replace; bit mask left alone.
inline void gc_mode(uint8_t mode) {
    gc_out(GC_MODE, mode);
    gc_out(GC_ENABLE_SR, 0);
    gc_out(GC_SETRESET, 0);
    gc_out(GC_FUNCTION, 0);
}

// Write mode 0 as the copies want it: the above with every pixel of a byte.
inline void gc_plain() {
    gc_mode(0);
    gc_out(GC_BITMASK, 0xFF);
}

// Video memory offset of a byte column and line, from the display start.
inline uint16_t vram_at(uint16_t x, uint16_t y) { return uint16_t(y * 80 + x + _vram_offset); }

// Plane segment k (0 pb, 1 pr, 2 pg, 3 pe) of a buffer.
inline uint16_t plane_seg(const GBH* g, int k) {
    // clang-format off
    return k == 0 ? g->pb : k == 1 ? g->pr : k == 2 ? g->pg : g->pe;
    // clang-format on
}

// gra: takes the palette tables the video BIOS reads and writes.
void gra_init();
// pigraph: the descriptor fields that stand for the screen (pal untouched).
void set_screen_header(GBH* g);
// gpicxy / gpicxy8: the shared bodies; MSK 0xFF copies whole bytes.
void pic_rows(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK);
void pic_rows8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK);

}  // namespace opening
