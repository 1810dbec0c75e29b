// SPDX-License-Identifier: GPL-2.0-or-later
// The opening's fonts: the system font "quen.fnt" (256 glyphs of 8x16, code
// page 437) and the two-byte font "chfont.bin" (16x16 glyphs of every Big5
// cell, 157 a lead byte from 81h to FEh), both from Unifont.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamekit {

constexpr size_t kAnkFontBytes = 256 * 16;
constexpr unsigned kBig5FirstLead = 0x81, kBig5LastLead = 0xFE;
constexpr unsigned kBig5Cells = 157;  // trail bytes 40h-7Eh, then A1h-FEh
constexpr size_t kBig5GlyphBytes = 32;
constexpr size_t kBig5FontBytes = (kBig5LastLead - kBig5FirstLead + 1) * kBig5Cells * kBig5GlyphBytes;

// Cell of a Big5 code (lead byte << 8 | trail byte) in the two-byte font;
// -1 for a trail byte outside the two ranges or a lead byte outside 81h-FEh.
long big5_cell(uint16_t code);

bool make_ank_font(const std::string& unifont_hex, std::vector<uint8_t>* file, std::string* error);

// Characters that Unifont lacks (and codes with no character) stay blank;
// an 8-pixel glyph is centred in its cell.
bool make_big5_font(const std::string& unifont_hex, std::vector<uint8_t>* file, std::string* error);

}  // namespace gamekit
