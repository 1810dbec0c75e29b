// SPDX-License-Identifier: GPL-2.0-or-later
// GGETXY: a screen rectangle the size of the buffer into the buffer.
#include "opening/graphics/gport.h"

namespace opening {

void gGetXy(GBH* PGBH, uint16_t SX, uint16_t SY) {
    uint16_t src = vram_at(SX, SY);
    uint16_t dst = 0;
    gc_mode(0);  // also read mode 0: one plane through Read Map Select
    gc_out(GC_BITMASK, 0xFF);
    for (uint16_t row = PGBH->ly; row; --row) {
        for (int k = 0; k < 4; ++k) {
            gc_out(GC_READMAP, uint8_t(k));
            uint16_t seg = plane_seg(PGBH, k), s = src, d = dst;
            for (uint16_t i = PGBH->lx / 4; i; --i, s = uint16_t(s + 4), d = uint16_t(d + 4))
                plane_pokel(seg, d, dos::peekl(VRAM_SEG, s));
            for (uint16_t i = PGBH->lx % 4; i; --i, ++s, ++d) plane_pokeb(seg, d, dos::peekb(VRAM_SEG, s));
        }
        dst = uint16_t(dst + PGBH->lx);
        src = uint16_t(src + 80);
    }
}

}  // namespace opening
