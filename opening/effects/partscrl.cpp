// SPDX-License-Identifier: GPL-2.0-or-later
// PARTSCRL: one picture slides out of a screen area while another slides
// in. Every step redraws the whole area from the two buffers with the split
// moved on, so the screen is never read back. No waits: as fast as the
// copies go.
#include "opening/effects/effects.h"
#include "opening/graphics/gport.h"
#include "opening/graphics/graphics.h"
#include "opening/memory/memory.h"

namespace opening {

namespace {

// Rows of w bytes from buffer (bx, by) to area (ax, ay), plane by plane in
// each row. An empty part is left out.
void put_part(GBH* g, uint16_t area, int bx, int by, int ax, int ay, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const uint16_t seg[4] = {g->pb, g->pr, g->pg, g->pe};
    uint16_t src = uint16_t(by * g->lx + bx);
    uint16_t dst = uint16_t(area + ay * 80 + ax);
    for (; h; --h, src = uint16_t(src + g->lx), dst = uint16_t(dst + 80)) {
        for (int k = 0; k < 4; ++k) {
            map_mask(uint8_t(1 << k));
            uint16_t s = src, d = dst;
            for (int i = w / 4; i; --i, s = uint16_t(s + 4), d = uint16_t(d + 4))
                dos::pokel(VRAM_SEG, d, plane_peekl(seg[k], s));
            for (int i = w % 4; i; --i, ++s, ++d) dos::pokeb(VRAM_SEG, d, plane_peekb(seg[k], s));
        }
    }
}

uint16_t area_at(uint16_t SX, uint16_t SY) { return uint16_t(SY * 80 + SX + _vram_offset); }

}  // namespace

// The old picture moves down, the new one comes in from above, 4 lines a step.
void PartScrl_U(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY) {
    gc_plain();
    uint16_t area = area_at(SX, SY);
    int ly = PGBH1->ly;
    for (int k = 0; k < ly / 4; ++k) {
        put_part(PGBH1, area, 0, 0, 0, 4 * k, LX, ly - 4 * k);
        put_part(PGBH2, area, 0, ly - 4 * k, 0, 0, LX, 4 * k);
    }
    map_mask(0x0F);
}

// The old picture moves up, the new one comes in from below.
void PartScrl_D(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY) {
    gc_plain();
    uint16_t area = area_at(SX, SY);
    int ly = PGBH1->ly;
    for (int k = 0; k < ly / 4; ++k) {
        put_part(PGBH1, area, 0, 4 * k, 0, 0, LX, ly - 4 * k);
        put_part(PGBH2, area, 0, 0, 0, ly - 4 * k, LX, 4 * k);
    }
    map_mask(0x0F);
}

// A fixed area 60 bytes wide; the first step already shows 23 bytes of the
// new picture, the last shows nothing else.
void PartScrl_R(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY) {
    gc_plain();
    uint16_t area = area_at(SX, SY);
    for (int k = 0; k < 38; ++k) {
        put_part(PGBH1, area, 0, 0, 23 + k, 0, 37 - k, LY);
        put_part(PGBH2, area, 37 - k, 0, 0, 0, 23 + k, LY);
    }
    map_mask(0x0F);
}

// 38 steps of one byte; the new picture's part ends at the area's width LX.
void PartScrl_L(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY) {
    gc_plain();
    uint16_t area = area_at(SX, SY);
    int lx = PGBH1->lx;
    for (int k = 0; k < 38; ++k) {
        put_part(PGBH1, area, k, 0, 0, 0, lx - k, LY);
        put_part(PGBH2, area, 0, 0, LX - k, 0, k, LY);
    }
    map_mask(0x0F);
}

}  // namespace opening
