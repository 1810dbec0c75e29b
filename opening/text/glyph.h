// SPDX-License-Identifier: GPL-2.0-or-later
// What the text modules share: the glyph buffers in program data, bold,
// and drawing one glyph on the screen in write mode 2.
#pragma once
#include <cstdint>

#include "opening/text/text.h"

namespace opening {

constexpr int GLYPH_ROWS = 16;
constexpr int GLYPH_BYTES = 32;  // room for a 16 x 16 glyph

// The buffer in `buf`, taken from the program's data on first use (DOS
// reads into it by far address); CloseFontFile gives both back.
FarPtr glyph_buffer(FarPtr& buf);
// Each row OR-ed with itself one pixel to the right; rows of `row_bytes`
// bytes, first byte leftmost; the pixel shifted out of a row is lost.
void make_bold(uint8_t* glyph, int row_bytes);
// 16 rows of `row_bytes` bytes at byte column X / 8, line Y from the display
// start: write mode 2, the bit mask is each glyph byte, COLOR its colour.
void screen_glyph(const uint8_t* glyph, int row_bytes, uint16_t X, uint16_t Y, uint16_t COLOR);

}  // namespace opening
