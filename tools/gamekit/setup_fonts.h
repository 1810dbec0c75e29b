// SPDX-License-Identifier: GPL-2.0-or-later
// The set-up program's fonts: INSTALL.BIN (24x24 glyphs of the Big5
// characters it shows, with their codes) and ASCII16.FON (256 glyphs of 8x15);
// and the Unifont and Big5 readers that the opening's fonts share.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gamekit {

// The free fonts the demo data is made from. The build names them: on
// Linux by their paths in Debian's packages unifont, fonts-arphic-uming and
// fonts-dejavu-core (scripts/setup.sh installs them); on Windows by their
// names only, in the fonts folder beside the kit where the downloads put
// them, so that no program names a Linux path.
inline constexpr const char* kCjkFontPath = VOR2_CJK_FONT;
inline constexpr const char* kUnifontHexPath = VOR2_UNIFONT_HEX;
inline constexpr const char* kSerifBold = VOR2_SERIF_BOLD_FONT;
inline constexpr const char* kSansBold = VOR2_SANS_BOLD_FONT;
// One of those fonts where it is: where the build's path names it, else in
// the folder "fonts" beside the program (where a build for a system without
// those packages puts them). The path the build named when neither is
// there, for the message that names it.
std::string demo_font(const char* built_in);
// "" when the four are there; else which are missing, and where they come from.
std::string missing_kit_fonts();

constexpr size_t kBin24HeaderBytes = 31;
constexpr size_t kGlyph24Bytes = 72;    // 24 rows of 3 bytes
constexpr size_t kAscii16Bytes = 3840;  // 256 glyphs of 15 rows
constexpr int kAscii16Rows = 15;

struct Big5Char {
    uint16_t code;  // lead byte << 8 | trail byte
    char32_t unicode;
};

// Every double-byte Big5 code that the C library's converter maps to one
// character, in code order.
bool big5_table(std::vector<Big5Char>* all, std::string* error);

// One glyph of a Unifont .hex file: 16 rows, each left-aligned in 16 bits
// (an 8-pixel glyph fills the high byte only).
struct UnifontGlyph {
    bool wide = false;
    std::array<uint16_t, 16> rows{};
};

// The glyphs of the `wanted` code points that the file has. Lines other than
// a hex code point, a colon and 32 or 64 hex digits are skipped.
bool read_unifont(const std::string& path, const std::set<char32_t>& wanted, std::map<char32_t, UnifontGlyph>* glyphs,
                  std::string* error);

// Code page 437 in 8x16 glyphs from a Unifont .hex file: codes 0, 20h and
// FFh blank, a wide glyph's left half; a glyph missing is an error.
using Glyph8x16 = std::array<uint8_t, 16>;
bool cp437_glyphs16(const std::string& unifont_hex, std::vector<Glyph8x16>* glyphs, std::string* error);

// The double-byte Big5 characters of a UTF-8 text, each once, in order of
// first appearance; one-byte characters (ASCII, spaces) are left out.
bool big5_chars(const std::string& utf8, std::vector<Big5Char>* chars, std::string* error);

// Sharp 1-bit 24x24 glyphs from a TrueType font: all at one size, chosen so
// that a full-cell character fills the cell, on a common baseline, centred
// on their advance.
bool render_glyphs24(const std::string& ttf, const std::vector<Big5Char>& chars,
                     std::vector<std::array<uint8_t, kGlyph24Bytes>>* glyphs, std::string* error);

// The whole INSTALL.BIN for the characters of `text`. Header: 21 bytes of
// identification text, then the glyph count, the code-table size and the
// glyph-data size, each sizes as a 32-bit word (the program reads the low
// halves only).
bool make_install_bin(const std::string& ttf, const std::string& text, std::vector<uint8_t>* file, std::string* error);

// ASCII16.FON: code page 437 from a Unifont .hex file, 8x16 glyphs cut to 15
// rows by dropping one of their top 4 rows (the first that repeats a
// neighbour, so accents and descenders stay whole and the letter bodies keep
// one baseline).
bool make_ascii16(const std::string& unifont_hex, std::vector<uint8_t>* file, std::string* error);

}  // namespace gamekit
