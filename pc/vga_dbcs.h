// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 932 on the text screen, as a DOS/V machine draws it: a lead
// byte followed by a trail byte in the next cell is one 16 x 16 character
// over both cells (each half in its own cell's colours), and A1h-DFh are
// the half-width katakana. Text memory keeps the bytes as they are.
#pragma once
#include <cstdint>

namespace pc {

inline bool cp932_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool cp932_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The 16 rows of two bytes (left, right) of a double-byte character, or
// null when the code has no glyph.
const uint8_t* cp932_wide_glyph(uint8_t lead, uint8_t trail);
// The 16 rows of a half-width katakana (A1h-DFh), or null for other codes.
const uint8_t* cp932_kana_glyph(uint8_t ch);

}  // namespace pc
