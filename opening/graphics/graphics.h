// SPDX-License-Identifier: GPL-2.0-or-later
// The screen layer: mode 12h, the two-page 800-line canvas and the display
// start, graphic buffer blits, lines and boxes, palettes and fades.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

// ---- video mode, pages and hardware scrolling ----
extern uint16_t _vram_offset;  // display start in bytes; every drawing routine adds it
extern int disp_vbank;
extern int write_vbank;
extern GBH Pi_VRAM_header;   // the screen descriptor
extern GBH Pi_VRAM_header2;  // its copy taken by screen_init
extern uint8_t LineStyle;

void gInit();
void gGrphInit();
void gEnd();
void gGrphEnd();
void gTextInit();
void gTextEnd();
void GdcScroll(uint16_t LINE);  // taken as signed
void GdcScrollset(uint16_t LINE);
void VsyncStart();
int screen_init();
void screen_end();
int disp_chg(int disp_bank);
int write_chg(int write_bank);
void disp_flip();
void write_flip();
void vram_flip();
void vram_bankcopy(int d_flg);
void SetPen(uint16_t style, int mode);

// ---- blits (byte columns and lines), lines and boxes (pixels) ----
void gPicXy(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY);
void gPicXy8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY);
void gGetXy(GBH* PGBH, uint16_t SX, uint16_t SY);
void gPicMskXy(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK);
void gPicMskXy8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK);
void GdcLine(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint16_t COLOR);
void GdcBox(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint16_t COLOR);
void GraphicBoxf(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint16_t COLOR);
void GraphicCls(uint16_t COLOR);
void GrcgReadSet();
void GrcgSet();
void GrcgReset();
void GrcgColor(uint16_t COLOR);

// ---- palettes and fades (colour codes 0x0GRB) ----
extern uint16_t pal_bak[16];
extern dos::FarPtr dac_tbl, reg_tbl;  // the BIOS's tables of the DAC and palette loads
void PaletteAll(const uint16_t* COLORCODE);
void Palette(int COLORNO, uint16_t COLORCODE);
void PaletteAllbk(const uint16_t* pal);
void PaletteAllGet(uint16_t* pal);
void PaletteCopy(uint8_t (*pal1)[3], const uint8_t (*pal2)[3]);
void gPalAll(GBH* pgbh);
void gSetupPal(GBH* pgbh, int vec);
void gPalBlack();
void gPalWhite();
void Grph_Flush();

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_page();
void reset_gra();
void reset_pigraph();
void reset_ginit();

}  // namespace opening
