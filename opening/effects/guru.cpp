// SPDX-License-Identifier: GPL-2.0-or-later
// GURU: eight ways of bringing a buffer's picture onto the screen piece by
// piece. The picture comes from buffer (0, 0) and goes to the area at
// (sx, sy), lx byte columns by ly lines. Where an effect has them: a clear
// phase to colour 0 first (GURU_CLS), the buffer's palette next (GURU_PAL),
// then the drawing, with colour 8 transparent under GURU_TRANS.
#include <algorithm>

#include "opening/effects/effects.h"
#include "opening/graphics/gport.h"
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"

namespace opening {

namespace {

const XYH vect[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // right, down, left, up

// The effect under way.
GBH* src;
int ax, ay;  // the area on the screen
int aw, ah;  // its size
int p_ly;    // block height: blocks are one byte column wide
bool trans;  // colour 8 left out

// Takes the area; false when it is empty and there is nothing to do.
bool begin(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    src = pgbh;
    ax = sx, ay = sy, aw = lx, ah = ly;
    trans = (sts & GURU_TRANS) != 0;
    return lx > 0 && ly > 0;
}

// Buffer rectangle (x, y) w x h to the same place of the area.
void copy(int x, int y, int w, int h) {
    if (trans) gPicXy8(src, uint16_t(ax + x), uint16_t(ay + y), uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h));
    else gPicXy(src, uint16_t(ax + x), uint16_t(ay + y), uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h));
}

// Line y of the buffer, only the pixels of msk in every byte.
void copy_msk(int y, uint8_t msk) {
    if (trans) gPicMskXy8(src, uint16_t(ax), uint16_t(ay + y), 0, uint16_t(y), uint16_t(aw), 1, msk);
    else gPicMskXy(src, uint16_t(ax), uint16_t(ay + y), 0, uint16_t(y), uint16_t(aw), 1, msk);
}

// Colour 0 over area rectangle (x, y) w x h.
void clear(int x, int y, int w, int h) {
    GraphicBoxf(uint16_t(8 * (ax + x)), uint16_t(ay + y), uint16_t(8 * (ax + x + w) - 1), uint16_t(ay + y + h - 1), 0);
}

// What an effect does when it cannot run its pattern: the same end in one copy.
void whole(int sts) {
    if (sts & GURU_CLS) clear(0, 0, aw, ah);
    if (sts & GURU_PAL) gPalAll(src);
    copy(0, 0, aw, ah);
}

// Blocks need at least one line each.
bool blocks_fit() {
    if (ah < aw) return false;
    p_ly = ah / aw;
    return true;
}

enum Block {
    BLK_COPY,
    BLK_COPY_WAIT,
    BLK_CLEAR
};

void block(Block how, int c, int r) {
    if (how == BLK_CLEAR) {
        clear(c, r * p_ly, 1, p_ly);
        return;
    }
    copy(c, r * p_ly, 1, p_ly);
    if (how == BLK_COPY_WAIT) dos::delay(1);
}

// n blocks of column c upward from row r.
void column(int c, int r, int n) {
    for (; n > 0; --n, --r) block(BLK_COPY, c, r);
}

// Legs of cnt blocks right, down, left, up, each leg cnt shorter by `dec`
// the next time round, until none is left; (x, y) ends where the walk
// stopped. A ring walk starts every round one block right and down from
// where the last began.
void spiral(Block how, int& x, int& y, int c0, int c1, int c2, int c3, int dec, bool ring) {
    int cnt[4] = {c0, c1, c2, c3};
    int ox = x, oy = y;
    int no = 0;
    while (cnt[0] > 0 || cnt[1] > 0 || cnt[2] > 0 || cnt[3] > 0) {
        for (int i = 0; i < cnt[no]; ++i) {
            block(how, x, y);
            x += vect[no].x;
            y += vect[no].y;
        }
        cnt[no] -= dec;
        if (++no == 4) {
            no = 0;
            if (ring) x = ++ox, y = ++oy;
        }
    }
}

// One byte column (or line) of the area, cleared or drawn.
void strip(bool lines, int i, bool clr) {
    if (lines) clr ? clear(0, i, aw, 1) : copy(0, i, aw, 1);
    else clr ? clear(i, 0, 1, ah) : copy(i, 0, 1, ah);
}

// Columns (or lines) opening from the middle outward; the clear closes in
// from both edges.
void open_middle(bool lines, int sts) {
    int n = lines ? ah : aw;
    int half = n / 2;
    if (sts & GURU_CLS) {
        for (int i = 0; i < half; ++i) {
            strip(lines, i, true);
            strip(lines, n - 1 - i, true);
            dos::delay(1);
        }
    }
    if (sts & GURU_PAL) gPalAll(src);
    for (int k = 0; k <= half; ++k) {
        strip(lines, half - k, false);
        strip(lines, n - half - 1 + k, false);
        dos::delay(1);
    }
}

// One more random bit in each line mask that is not yet full.
void add_bits(uint8_t (&msk)[4]) {
    for (uint8_t& m : msk) {
        if (m == 0xFF) continue;
        uint8_t bit;
        do {
            bit = uint8_t(0x80 >> (int32_t(dos::rand()) * 8 / 32768));
        } while (m & bit);
        m |= bit;
    }
}

// Line y of the area to colour 0 where msk has a bit, every plane at once:
// set/reset gives each plane 0, the bit mask keeps the other pixels, which
// the latches hold from the read before each write.
void clear_msk(int y, uint8_t msk) {
    gc_out(GC_BITMASK, msk);
    uint16_t off = uint16_t((ay + y) * 80 + ax + _vram_offset);
    for (int i = 0; i < aw; ++i, off = uint16_t(off + 1)) {
        dos::peekb(VRAM_SEG, off);
        dos::pokeb(VRAM_SEG, off, 0);
    }
}

// Colour 0 through the line masks, as the drawing goes. Straight into video
// memory, so that it needs no memory of its own and cannot fail.
void fade_clear() {
    gc_out(GC_MODE, 0);          // write mode 0
    gc_out(GC_FUNCTION, 0);      // replace, no rotation
    gc_out(GC_SETRESET, 0);      // set/reset colour 0 ...
    gc_out(GC_ENABLE_SR, 0x0F);  // ... on all four planes
    map_mask(0x0F);
    uint8_t msk[4] = {};
    for (int pass = 0; pass < 8; ++pass) {
        add_bits(msk);
        for (int j = 0; j < ah; ++j) clear_msk(j, msk[j % 4]);
    }
    gc_out(GC_ENABLE_SR, 0);   // set/reset off
    gc_out(GC_BITMASK, 0xFF);  // bit mask: all pixels
}

constexpr int kWipeLines = 400;
int16_t line_wk[kWipeLines];  // how far each line has come, byte columns

// Passes of a random 1-4 bytes on every line, one tick a pass, until every
// line has reached the right edge.
void wipe(bool clr) {
    std::fill(line_wk, line_wk + ah, int16_t(0));
    for (;;) {
        bool done = true;
        for (int i = 0; i < ah; ++i) done = done && line_wk[i] >= aw;
        if (done) break;
        uint32_t t = timercnt;
        for (int i = 0; i < ah; ++i) {
            int step = int(int32_t(dos::rand()) * 4 / 32768) + 1;
            int p = line_wk[i];
            if (clr) {
                p = std::min(p + step, aw);
                clear(0, i, p, 1);
            } else {
                int w = std::min(step, aw - p);
                if (w > 0) copy(p, i, w, 1);
                p = std::min(p + step, aw);
            }
            line_wk[i] = int16_t(p);
        }
        timered_delay(t, 1);
    }
}

}  // namespace

// A clockwise spiral of blocks from the top-left corner inward, after the
// left column from the bottom up.
void gPicGuru(GBH* pgbh, int sx, int sy, int lx, int ly) {
    if (!begin(pgbh, sx, sy, lx, ly, 0)) return;
    if (!blocks_fit()) return whole(0);
    int rows = ly / p_ly;
    column(0, rows - 1, rows - 1);
    int x = 0, y = 0;
    spiral(BLK_COPY, x, y, lx - 1, rows - 1, lx - 2, rows - 2, 2, false);
    block(BLK_COPY, x, y);
}

// Two spirals whose arms lie two blocks apart, the second filling the gaps
// of the first; 1 ms after every block of their legs.
void gPicGuru2(GBH* pgbh, int sx, int sy, int lx, int ly) {
    if (!begin(pgbh, sx, sy, lx, ly, 0)) return;
    if (lx < 2 || !blocks_fit()) return whole(0);
    int rows = ly / p_ly;
    column(0, rows - 1, rows - 1);
    int x = 0, y = 0;
    spiral(BLK_COPY_WAIT, x, y, lx - 1, rows - 1, lx - 3, rows - 3, 4, false);
    block(BLK_COPY, x, y);
    column(1, rows - 1, rows - 2);
    x = 1, y = 1;
    spiral(BLK_COPY_WAIT, x, y, lx - 3, rows - 3, lx - 5, rows - 5, 4, false);
    block(BLK_COPY, x, y);
}

// Cleared in rings of blocks from the outside in; drawn as a box growing
// from the centre.
void gPicKesi(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    if (!begin(pgbh, sx, sy, lx, ly, sts)) return;
    if (!blocks_fit()) return whole(sts);
    int rows = ly / p_ly;
    if (sts & GURU_CLS) {
        int x = 0, y = 0;
        spiral(BLK_CLEAR, x, y, lx - 1, rows - 1, lx - 1, rows - 1, 2, true);
    }
    if (sts & GURU_PAL) gPalAll(pgbh);
    int x = lx / 2 - 1, y = ly / 2 - p_ly;
    for (int i = 1; i <= rows / 2; ++i) {
        copy(x, y, std::min(2 * i, lx - x), std::min(2 * i * p_ly, ly - y));
        x = std::max(x - 1, 0);
        y = std::max(y - p_ly, 0);
    }
}

// Byte columns from the centre outward, 1 ms a step.
void gPicYoko(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    if (!begin(pgbh, sx, sy, lx, ly, sts)) return;
    open_middle(false, sts);
}

// Lines from the centre outward, 1 ms a step.
void gPicTate(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    if (!begin(pgbh, sx, sy, lx, ly, sts)) return;
    open_middle(true, sts);
}

// A random dissolve: eight passes, each adding one pixel of every 8 to each
// of four line masks; after the eighth every pixel is in.
void gPicFade(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    if (!begin(pgbh, sx, sy, lx, ly, sts)) return;
    if (sts & GURU_CLS) fade_clear();
    if (sts & GURU_PAL) gPalAll(pgbh);
    uint8_t msk[4] = {};
    for (int pass = 0; pass < 8; ++pass) {
        add_bits(msk);
        for (int j = 0; j < ly; ++j) copy_msk(j, msk[j % 4]);
    }
}

// Line pairs two apart from both ends, 5 ms a step, then the whole area
// once more for the lines the interleave leaves out.
void gPicSuda(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    if (!begin(pgbh, sx, sy, lx, ly, sts)) return;
    int half = ly / 2;
    if (sts & GURU_CLS) {
        for (int i = 0; i < half; ++i) {
            clear(0, 2 * i, lx, 1);
            clear(0, ly - 1 - 2 * i, lx, 1);
        }
        dos::delay(5);
    }
    if (sts & GURU_PAL) gPalAll(pgbh);
    for (int i = 0; i < half; ++i) {
        copy(0, 2 * i, lx, 1);
        copy(0, ly - 1 - 2 * i, lx, 1);
        dos::delay(5);
    }
    copy(0, 0, lx, ly);
}

// A ragged wipe from the left, one tick a pass. More lines than it keeps
// progress for are drawn whole.
void gPicWipe(GBH* pgbh, int sx, int sy, int lx, int ly, int sts) {
    if (!begin(pgbh, sx, sy, lx, ly, sts)) return;
    if (ly > kWipeLines) return whole(sts);
    if (sts & GURU_CLS) wipe(true);
    if (sts & GURU_PAL) gPalAll(pgbh);
    wipe(false);
}

}  // namespace opening
