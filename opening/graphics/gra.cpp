// SPDX-License-Identifier: GPL-2.0-or-later
// GRA: the 16 colours from 0x0GRB colour codes, fades and the white flash.
// Colour index i is shown by DAC register 16 + i: the palette registers are
// pointed there on every load.
#include <cstring>

#include "opening/graphics/gport.h"

namespace opening {

uint16_t pal_bak[16];

// The BIOS reads and writes its tables by far address: they live in the
// program's data area, taken again by every gGrphInit.
dos::FarPtr dac_tbl;  // 16 x red, green, blue (6-bit)
dos::FarPtr reg_tbl;  // 16 palette registers and the overscan

// The values above as the program is loaded.
void reset_gra() { fresh(pal_bak, dac_tbl, reg_tbl); }

void gra_init() {
    dac_tbl = dos::data_alloc(48);
    reg_tbl = dos::data_alloc(17);
}

static uint8_t red6(uint16_t c) { return uint8_t(((c >> 4) & 15) * 4); }
static uint8_t green6(uint16_t c) { return uint8_t(((c >> 8) & 15) * 4); }
static uint8_t blue6(uint16_t c) { return uint8_t((c & 15) * 4); }

static void video_bios(uint16_t ax, uint16_t bx, uint16_t cx, dos::FarPtr tbl) {
    dos::REGS r{};
    dos::SREGS s{};
    dos::segread(&s);
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = tbl.off;
    s.es = tbl.seg;
    dos::int86x(0x10, &r, &r, &s);
}

void PaletteAll(const uint16_t* COLORCODE) {
    if (dac_tbl.is_null()) gra_init();
    for (int i = 0; i < 16; ++i) {
        dos::pokeb(dac_tbl.seg, uint16_t(dac_tbl.off + 3 * i), red6(COLORCODE[i]));
        dos::pokeb(dac_tbl.seg, uint16_t(dac_tbl.off + 3 * i + 1), green6(COLORCODE[i]));
        dos::pokeb(dac_tbl.seg, uint16_t(dac_tbl.off + 3 * i + 2), blue6(COLORCODE[i]));
    }
    video_bios(0x1012, 16, 16, dac_tbl);
    // Read the palette registers back so that the overscan stays as it is.
    video_bios(0x1009, 0, 0, reg_tbl);
    for (int i = 0; i < 16; ++i) dos::pokeb(reg_tbl.seg, uint16_t(reg_tbl.off + i), uint8_t(16 + i));
    video_bios(0x1002, 0, 0, reg_tbl);
}

void Palette(int COLORNO, uint16_t COLORCODE) {
    dos::REGS r{};
    r.x.ax = 0x1010;
    r.x.bx = uint16_t(COLORNO + 16);
    r.h.dh = red6(COLORCODE);
    r.h.ch = green6(COLORCODE);
    r.h.cl = blue6(COLORCODE);
    dos::int86(0x10, &r, &r);
    r = {};
    r.x.ax = 0x1000;
    r.h.bl = uint8_t(COLORNO);
    r.h.bh = uint8_t(COLORNO + 16);
    dos::int86(0x10, &r, &r);
}

void PaletteAllbk(const uint16_t* pal) {
    std::memmove(pal_bak, pal, sizeof pal_bak);
    PaletteAll(pal_bak);
}

void PaletteAllGet(uint16_t* pal) { std::memcpy(pal, pal_bak, sizeof pal_bak); }

void PaletteCopy(uint8_t (*pal1)[3], const uint8_t (*pal2)[3]) { std::memmove(pal1, pal2, 48); }

// Colour codes of a buffer palette at `level` sixteenths of full strength.
static void make_codes(const GBH* pgbh, int level, uint16_t* codes) {
    for (int j = 0; j < 16; ++j) {
        const uint8_t* c = pgbh->pal[j];
        codes[j] = uint16_t((c[1] * level / 16) * 256 + (c[0] * level / 16) * 16 + c[2] * level / 16);
    }
}

void gPalAll(GBH* pgbh) {
    uint16_t codes[16];
    make_codes(pgbh, 16, codes);
    PaletteAllbk(codes);
}

// 17 loads without a pause: in from black when vec > 0, else out to black.
void gSetupPal(GBH* pgbh, int vec) {
    uint16_t codes[16];
    for (int s = 0; s <= 16; ++s) {
        make_codes(pgbh, vec > 0 ? s : 16 - s, codes);
        PaletteAllbk(codes);
    }
}

static void all_codes(uint16_t code, uint16_t* codes) {
    for (int i = 0; i < 16; ++i) codes[i] = code;
}

void gPalBlack() {
    uint16_t codes[16];
    all_codes(0, codes);
    PaletteAllbk(codes);
}

void gPalWhite() {
    uint16_t codes[16];
    all_codes(0xFFFF, codes);
    PaletteAllbk(codes);
}

// 16 white flashes of 10 ms, each followed by 10 ms of the colours last set.
void Grph_Flush() {
    uint16_t keep[16], white[16];
    PaletteAllGet(keep);
    all_codes(0xFFFF, white);
    for (int i = 0; i < 16; ++i) {
        PaletteAll(white);
        dos::delay(10);
        PaletteAll(keep);
        dos::delay(10);
    }
}

}  // namespace opening
