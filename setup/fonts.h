// SPDX-License-Identifier: GPL-2.0-or-later
// SETUP's two fonts: the 24x24 Big5 glyphs of INSTALL.BIN for the Chinese
// titles and the 8x15 ASCII16.FON, stretched to 16x24, for everything else.
#pragma once
#include <cstdint>

#include "pc/dos_types.h"

namespace setup {

extern dos::FarPtr font24_codes;   // N entries: Big5 lead byte, trail byte
extern dos::FarPtr font24_glyphs;  // N glyphs of 72 bytes
extern uint16_t font24_count;
extern dos::FarPtr ascii_glyphs;  // 256 glyphs of 15 bytes

void load_fonts(const char* name);
void exit_fonts();
void put_text24(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg, bool transparent, uint8_t rop,
                bool shadow, uint8_t shadow_colour);
void stretch_bits(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dw, unsigned dh);

}  // namespace setup
