// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/opening_fonts.h"

#include "gamekit/setup_fonts.h"

namespace gamekit {

// Builds two raw bitmap fonts from Unifont text: a single-byte font written glyph after glyph, and
// a two-byte font whose glyph offsets come from the cell index computed here. Trail byte 7Eh gives
// position 62 and A1h gives 63, so the two trail ranges join without a gap.
long big5_cell(uint16_t code) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (lead < kBig5FirstLead || lead > kBig5LastLead) return -1;
    // clang-format off
    long t = trail >= 0x40 && trail <= 0x7E ? long(trail) - 0x40 : trail >= 0xA1 && trail <= 0xFE ? long(trail) - 0x62 : -1;
    // clang-format on
    return t < 0 ? -1 : long(lead - kBig5FirstLead) * kBig5Cells + t;
}

bool make_ank_font(const std::string& unifont_hex, std::vector<uint8_t>* file, std::string* error) {
    std::vector<Glyph8x16> glyphs;
    // Conversion comes before the clear, so a failure leaves the caller's bytes alone.
    if (!cp437_glyphs16(unifont_hex, &glyphs, error)) return false;
    file->clear();
    for (const Glyph8x16& g : glyphs) file->insert(file->end(), g.begin(), g.end());
    return true;
}

bool make_big5_font(const std::string& unifont_hex, std::vector<uint8_t>* file, std::string* error) {
    std::vector<Big5Char> table;
    if (!big5_table(&table, error)) return false;
    std::set<char32_t> wanted;
    for (const Big5Char& c : table) wanted.insert(c.unicode);
    std::map<char32_t, UnifontGlyph> font;
    if (!read_unifont(unifont_hex, wanted, &font, error)) return false;
    // Starting from zeros makes every cell that gets no glyph blank.
    std::vector<uint8_t> out(kBig5FontBytes, 0);
    for (const Big5Char& c : table) {
        auto it = font.find(c.unicode);
        if (it == font.end()) continue;
        uint8_t* g = &out[size_t(big5_cell(c.code)) * kBig5GlyphBytes];
        for (int r = 0; r < 16; ++r) {
            // A narrow row moves right four pixels: FF00h becomes 0FF0h, columns 4 to 11.
            uint16_t row = it->second.wide ? it->second.rows[r] : uint16_t(it->second.rows[r] >> 4);
            g[2 * r] = uint8_t(row >> 8);
            g[2 * r + 1] = uint8_t(row);
        }
    }
    *file = std::move(out);
    return true;
}

}  // namespace gamekit
