// SPDX-License-Identifier: GPL-2.0-or-later
// GPICXY8: a buffer rectangle onto the screen, colour 8 transparent.
#include "opening/graphics/gport.h"

namespace opening {

// Byte by byte: the bit mask keeps the pixels of colour 8 (plane 3 alone)
// and those outside MSK; each plane is written after a latch-loading read.
void pic_rows8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK) {
    uint16_t src = uint16_t(RY * PGBH->lx + RX);
    uint16_t dst = vram_at(SX, SY);
    gc_mode(0);
    gc_out(GC_BITMASK, 0xFF);
    for (; LY; --LY) {
        uint16_t s = src, d = dst;
        for (uint16_t n = LX; n; --n, ++s, ++d) {
            uint8_t p[4];
            for (int k = 0; k < 4; ++k) p[k] = plane_peekb(plane_seg(PGBH, k), s);
            uint8_t mask = uint8_t(~(p[3] & ~(p[0] | p[1] | p[2])) & MSK);
            gc_out(GC_BITMASK, mask);
            for (int k = 0; k < 4; ++k) {
                map_mask(uint8_t(1 << k));
                dos::peekb(VRAM_SEG, d);
                dos::pokeb(VRAM_SEG, d, p[k]);
            }
        }
        src = uint16_t(src + PGBH->lx);
        dst = uint16_t(dst + 80);
    }
    map_mask(0x0F);
}

void gPicXy8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY) {
    pic_rows8(PGBH, SX, SY, RX, RY, LX, LY, 0xFF);
}

}  // namespace opening
