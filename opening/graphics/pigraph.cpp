// SPDX-License-Identifier: GPL-2.0-or-later
// PIGRAPH: the screen descriptor through which pictures are decoded straight
// into video memory. Its plane segments are the PC-98 screen planes and only
// mark it as the screen (the loader tests pb = A800h); nothing is read or
// written through them.
#include "opening/graphics/gport.h"

namespace opening {

GBH Pi_VRAM_header;
GBH Pi_VRAM_header2;

// The values above as the program is loaded.
void reset_pigraph() { fresh(Pi_VRAM_header, Pi_VRAM_header2); }

void set_screen_header(GBH* g) {
    g->lx = 80;
    g->ly = 400;
    g->pb = 0xA800;
    g->pr = 0xB000;
    g->pg = 0xB800;
    g->pe = 0xE000;
    g->v_flg = 0;
    g->sx = 0;
    g->sy = 0;
}

}  // namespace opening
