// Register and address helpers shared by the graphics modules.
#pragma once
#include <cstdint>

#include "opening/graphics/graphics.h"
#include "opening/memory/memory.h"

namespace opening {

constexpr uint16_t VRAM_SEG = 0xA000;  // the planes, one at a time, through the latches
constexpr uint16_t GC_PORT = 0x3CE;    // graphics controller index / data
constexpr uint16_t SEQ_PORT = 0x3C4;   // sequencer index / data
constexpr uint16_t CRTC_PORT = 0x3D4;  // CRT controller index / data
constexpr uint16_t STATUS1 = 0x3DA;    // Input Status 1: bit 0 blanking, bit 3 vertical retrace

// Graphics controller registers.
constexpr uint8_t GC_SETRESET = 0, GC_ENABLE_SR = 1, GC_FUNCTION = 3, GC_READMAP = 4, GC_MODE = 5,
                  GC_BITMASK = 8;

// One register, index and value in a single word OUT.
inline void gc_out(uint8_t index, uint8_t v) { dos::outpw(GC_PORT, uint16_t(index | v << 8)); }
inline void map_mask(uint8_t planes) { dos::outpw(SEQ_PORT, uint16_t(0x02 | planes << 8)); }

// Write mode `mode`, no set/reset, no rotation, replace; bit mask left alone.
inline void gc_mode(uint8_t mode) {
    gc_out(GC_MODE, mode);
    gc_out(GC_ENABLE_SR, 0);
    gc_out(GC_SETRESET, 0);
    gc_out(GC_FUNCTION, 0);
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
void pic_rows(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY,
              uint8_t MSK);
void pic_rows8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY,
               uint8_t MSK);

}  // namespace opening
