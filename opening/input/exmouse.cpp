// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing the cursor: a masked copy at any pixel, done by the VGA's data
// rotation and bit mask, two writes per source byte and plane.
#include "opening/graphics/gport.h"
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"

namespace opening {

namespace {

// One screen byte: the read loads the latches, the bit mask picks the
// pixels that take the rotated source byte.
void put_planes(uint16_t off, const uint8_t (&src)[4]) {
    for (int p = 0; p < 4; ++p) {
        map_mask(uint8_t(1 << p));
        dos::peekb(VRAM_SEG, off);
        dos::pokeb(VRAM_SEG, off, src[p]);
    }
}

}  // namespace

// sx in pixels, sy in lines; rx, lx in bytes and ry, ly in lines of the
// buffer. Colour 8 (only the fourth plane set) is left out.
void Mouse_draw(GBH* pgbh, unsigned sx, unsigned sy, unsigned rx, unsigned ry, unsigned lx, unsigned ly) {
    unsigned shift = sx % 8;
    uint16_t src = uint16_t(ry * pgbh->lx + rx);
    uint16_t dst = uint16_t(sy * 80 + sx / 8 + _vram_offset);
    gc_plain();
    for (unsigned y = 0; y < ly; ++y) {
        uint16_t s = src, d = dst;
        for (unsigned x = 0; x < lx; ++x) {
            const uint8_t planes[4] = {plane_peekb(pgbh->pb, s), plane_peekb(pgbh->pr, s), plane_peekb(pgbh->pg, s),
                                       plane_peekb(pgbh->pe, s)};
            uint8_t opaque = uint8_t(~(planes[3] & ~(planes[0] | planes[1] | planes[2])));
            uint16_t mask = uint16_t(opaque << 8) >> shift;
            gc_out(GC_BITMASK, uint8_t(mask >> 8));
            gc_out(GC_FUNCTION, uint8_t(shift));  // rotate right, replace
            put_planes(d, planes);
            gc_out(GC_BITMASK, uint8_t(mask));  // the pixels that fall into the next byte
            put_planes(uint16_t(d + 1), planes);
            ++s;
            ++d;
        }
        src = uint16_t(src + pgbh->lx);
        dst = uint16_t(dst + 80);
    }
    map_mask(0x0F);
}

}  // namespace opening
