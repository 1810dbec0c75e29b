// SPDX-License-Identifier: GPL-2.0-or-later
// Page bookkeeping. Both 400-line pages always sit in video memory: what is
// shown is chosen by the display start, where drawing lands by coordinates
// plus _vram_offset, so selecting a page changes no hardware.
#include "opening/graphics/gport.h"

namespace opening {

uint16_t _vram_offset;
int disp_vbank;
int write_vbank;

// The values above as the program is loaded.
void reset_page() { fresh(_vram_offset, disp_vbank, write_vbank); }

int screen_init() {
    disp_chg(0);
    write_chg(0);
    vram_bankcopy(0);
    set_screen_header(&Pi_VRAM_header);
    Pi_VRAM_header2 = Pi_VRAM_header;
    GdcScrollset(0);
    return 0;
}

void screen_end() {
    disp_chg(0);
    write_chg(0);
}

int disp_chg(int disp_bank) {
    int old = disp_vbank;
    disp_vbank = disp_bank;
    return old;
}

// Page 0 resets the screen descriptor (keeping the palette of the last
// picture loaded onto the screen); any other page brings back the copy
// taken by screen_init, palette included.
int write_chg(int write_bank) {
    int old = write_vbank;
    write_vbank = write_bank;
    if (write_bank == 0) set_screen_header(&Pi_VRAM_header);
    else Pi_VRAM_header = Pi_VRAM_header2;
    return old;
}

void disp_flip() {
    disp_vbank = disp_vbank == 0 ? 1 : 0;
    disp_chg(disp_vbank);
}

void write_flip() {
    write_vbank = write_vbank == 0 ? 1 : 0;
    write_chg(write_vbank);
}

void vram_flip() {
    disp_flip();
    write_flip();
}

void vram_bankcopy(int d_flg) {}

}  // namespace opening
