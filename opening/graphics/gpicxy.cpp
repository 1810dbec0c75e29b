// SPDX-License-Identifier: GPL-2.0-or-later
// GPICXY: a buffer rectangle onto the screen, all pixels.
#include "opening/graphics/gport.h"

namespace opening {

// Copies n bytes of one plane: four at a time, then the rest.
static void copy_plane_row(uint16_t seg, uint16_t src, uint16_t dst, uint16_t n) {
    for (uint16_t i = n / 4; i; --i, src = uint16_t(src + 4), dst = uint16_t(dst + 4))
        dos::pokel(VRAM_SEG, dst, plane_peekl(seg, src));
    for (uint16_t i = n % 4; i; --i, ++src, ++dst) dos::pokeb(VRAM_SEG, dst, plane_peekb(seg, src));
}

// The same under a partial bit mask: each screen byte is read first so that
// the latches hold it and the unmasked pixels stay.
static void merge_plane_row(uint16_t seg, uint16_t src, uint16_t dst, uint16_t n) {
    for (; n; --n, ++src, ++dst) {
        dos::peekb(VRAM_SEG, dst);
        dos::pokeb(VRAM_SEG, dst, plane_peekb(seg, src));
    }
}

// Plane by plane, one row per blanking interval so that a copy made while
// the picture is shown does not flicker. MSK selects the pixels written.
void pic_rows(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK) {
    uint16_t src = uint16_t(RY * PGBH->lx + RX);
    uint16_t dst = vram_at(SX, SY);
    gc_mode(0);
    gc_out(GC_BITMASK, MSK);
    for (; LY; --LY) {
        while (!(dos::inp(STATUS1) & vga::kStatusBlanking)) {}
        for (int k = 0; k < 4; ++k) {
            map_mask(uint8_t(1 << k));
            if (MSK == 0xFF) copy_plane_row(plane_seg(PGBH, k), src, dst, LX);
            else merge_plane_row(plane_seg(PGBH, k), src, dst, LX);
        }
        src = uint16_t(src + PGBH->lx);
        dst = uint16_t(dst + 80);
    }
    map_mask(0x0F);
}

void gPicXy(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY) {
    pic_rows(PGBH, SX, SY, RX, RY, LX, LY, 0xFF);
}

}  // namespace opening
