// SPDX-License-Identifier: GPL-2.0-or-later
// Text in 16-line cells: one-byte characters 8 pixels wide from the system
// font in memory, two-byte (Big5) characters 16 pixels wide read glyph by
// glyph from the open font file "chfont.bin". On the screen or into a GBH.
//
// Colour arguments: bits 0-3 the colour of the glyph pixels, bit 4 bold.
// Pixels outside a glyph are never touched.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

constexpr uint16_t FONT_CLOSED = 0xFFFF;  // font_handle of a font file that is not open
constexpr uint8_t FONT_BOLD = 0x10;       // colour bit asking for bold

// ---- KANJI2: the two-byte font file and the screen's two-byte glyphs ----
extern uint16_t font_handle;  // DOS handle of "chfont.bin", FONT_CLOSED when not open
extern FarPtr kanji_data;     // 32-byte glyph buffer of KanjiGputc (program data)

void OpenFontFile();
void CloseFontFile();
// Reads the 32-byte glyph of a two-byte character (low byte lead, high
// byte trail) into F_BUF, opening the font file first if it is closed.
void SysFontGet(FarPtr F_BUF, uint16_t CODE);
void KanjiGputc(uint16_t KANJI, uint16_t XP, uint16_t YP, uint16_t COLOR);

// ---- USERGPUT: one-byte glyphs on the screen, all glyphs into buffers ----
extern FarPtr K_TEMP;       // 32-byte glyph buffer of the buffer routines (program data)
extern uint16_t SEGLST[4];  // pb, pr, pg, pe of the target buffer during one glyph

void userAnkFontGputc(uint16_t NO, uint16_t X, uint16_t Y, uint16_t COLOR, FarPtr FONTOFF);
void ArcKanjiPut(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t CODE, uint16_t COL);
void ArcAnkFontGputc(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t CODE, uint16_t COL, FarPtr FBUF);

// ---- GPUT: strings ----
extern FarPtr ankfont;  // the whole system font "quen.fnt": 256 glyphs of 16 bytes

// Draws the zero-terminated far string at pixel (x, y) from the display
// start; bgcol -1 leaves the cells' background alone. Returns the bytes used.
uint16_t jstr_gputs(uint16_t x, uint16_t y, FarPtr str, uint16_t col, int16_t bgcol);
// The same into a buffer at (x, y) of the buffer, never with a background.
uint16_t jstr_gputs2(uint16_t x, uint16_t y, FarPtr str, uint16_t col, int16_t bgcol, GBH* pgbh);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_kanji2();
void reset_usergput();
void reset_gput();

}  // namespace opening
