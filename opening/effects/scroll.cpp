// SPDX-License-Identifier: GPL-2.0-or-later
// SCROLL: the whole display by hardware scrolling, one line a step, and the
// partial-area scrolls by direction.
#include "opening/effects/effects.h"
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"

namespace opening {

// 400 steps of wt ticks, each timed from its own start. vect > 0 brings the
// lines below into view, else the lines above (stopping at line 0). Each
// step carries the line it exposes from page 1 to page 0. A mouse button
// held at any step ends the program.
void scrl_800(int vect, int wt) {
    GBH line{};
    gGbhAlloc(&line, 80, 1);
    for (int i = 0; i < 400; ++i) {
        uint32_t t = timercnt;
        int y;
        if (vect > 0) {
            GdcScroll(1);
            y = i;
        } else {
            GdcScroll(uint16_t(-1));
            y = 399 - i;
        }
        write_chg(1);
        gGetXy(&line, 0, uint16_t(y));
        write_chg(0);
        gPicXy(&line, 0, uint16_t(y), 0, 0, 80, 1);
        mouse_status();
        if (ms_sts.b1 || ms_sts.b2) dos::exit(0);
        timered_delay(t, wt);
    }
    write_chg(1);
    write_chg(0);
    gGbhFree(&line);
}

void scrl_part(GBH* pgbh1, GBH* pgbh2, SXYH* para) {
    uint16_t sx = uint16_t(para->sx), sy = uint16_t(para->sy);
    uint16_t lx = uint16_t(para->lx), ly = uint16_t(para->ly);
    switch (para->vect) {
        case 0: PartScrl_U(pgbh1, pgbh2, sx, sy, 0, uint16_t(-1), lx, ly); break;
        case 1: PartScrl_R(pgbh1, pgbh2, sx, sy, 1, 0, lx, ly); break;
        case 2: PartScrl_D(pgbh1, pgbh2, sx, sy, 0, 1, lx, ly); break;
        case 3: PartScrl_L(pgbh1, pgbh2, sx, sy, uint16_t(-1), 0, lx, ly); break;
        default: break;
    }
}

}  // namespace opening
