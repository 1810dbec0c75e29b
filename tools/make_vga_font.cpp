// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time generator: the 256 glyphs of code page 437 as an 8x16 bitmap
// table, taken from a Unifont .hex file (one "CODEPOINT:HEXBITS" per line),
// and, given a third file, the glyphs of code page 932 as a DOS/V machine
// shows them in text mode: the half-width katakana (A1h-DFh) at 8x16 and
// every double-byte code at 16x16, over two cells.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "cp437.h"
#include "platform/text_encoding.h"

namespace {

// The Unicode character of a code page 932 code (one or two bytes), or 0.
unsigned cp932_unicode(platform::TextConverter& cv, const unsigned char* bytes, size_t n) {
    std::string out;
    if (!cv.convert(std::string(reinterpret_cast<const char*>(bytes), n), &out) || out.size() != 4) return 0;
    auto byte = [&out](size_t i) { return unsigned(uint8_t(out[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// Rows of a glyph `width` pixels wide (8 or 16) from its hex form; a glyph
// of the other width is left out (zeros).
bool glyph_rows(const std::map<unsigned, std::string>& glyphs, unsigned cp, int width, unsigned char* rows) {
    auto it = glyphs.find(cp);
    if (cp == 0 || it == glyphs.end() || it->second.size() != size_t(width) * 4) return false;
    for (int i = 0; i < width * 2; ++i)
        rows[i] = uint8_t(std::strtoul(it->second.substr(size_t(i) * 2, 2).c_str(), nullptr, 16));
    return true;
}

void put_rows(FILE* out, const unsigned char* rows, int n) {
    std::fprintf(out, "{");
    for (int r = 0; r < n; ++r) std::fprintf(out, "0x%02x%s", rows[r], r < n - 1 ? "," : "");
    std::fprintf(out, "},\n");
}

// The code page 932 tables: kKana932[63][16], then kWide932 for lead bytes
// 81h-9Fh and E0h-FCh by trail bytes 40h-FCh, 32 bytes a glyph (each row
// left byte, right byte), and kHasWide932, one bit a code.
bool write_cp932(const std::map<unsigned, std::string>& glyphs, const char* path) {
    platform::TextConverter cd(platform::Encoding::kCp932, platform::Encoding::kUtf32le);
    if (!cd.ok()) {
        std::fprintf(stderr, "make_vga_font: no CP932 converter in the C library\n");
        return false;
    }
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "make_vga_font: cannot write %s\n", path);
        return false;
    }
    std::fprintf(out, "// Generated from Unifont: code page 932 as DOS/V text mode shows it.\n");
    std::fprintf(out, "static const uint8_t kKana932[63][16] = {\n");
    for (unsigned c = 0xA1; c <= 0xDF; ++c) {
        unsigned char b = uint8_t(c), rows[16] = {};
        glyph_rows(glyphs, cp932_unicode(cd, &b, 1), 8, rows);
        put_rows(out, rows, 16);
    }
    std::fprintf(out, "};\n");
    std::string bits((60 * 189 + 7) / 8, '\0');
    std::fprintf(out, "static const uint8_t kWide932[60 * 189][32] = {\n");
    int slot = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail, ++slot) {
            unsigned char b[2] = {uint8_t(lead), uint8_t(trail)}, rows[32] = {};
            if (trail != 0x7F && glyph_rows(glyphs, cp932_unicode(cd, b, 2), 16, rows))
                bits[size_t(slot / 8)] = char(bits[size_t(slot / 8)] | 1 << (slot % 8));
            put_rows(out, rows, 32);
        }
    }
    std::fprintf(out, "};\nstatic const uint8_t kHasWide932[%zu] = {", bits.size());
    for (size_t i = 0; i < bits.size(); ++i) std::fprintf(out, "%s0x%02x", i ? "," : "", uint8_t(bits[i]));
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_vga_font UNIFONT.hex OUT.inc [OUT-932.inc]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_vga_font: cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<unsigned, std::string> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        unsigned cp = std::strtoul(line.substr(0, colon).c_str(), nullptr, 16);
        glyphs[cp] = line.substr(colon + 1);
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "make_vga_font: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated from Unifont: code page 437, 8x16, bit 7 leftmost.\n");
    for (unsigned c = 0; c < 256; ++c) {
        unsigned char rows[16] = {};
        auto it = glyphs.find(cp437_unicode[c]);
        if (it != glyphs.end() && c != 0 && c != 0x20 && c != 0xFF) {
            const std::string& h = it->second;
            if (h.size() == 32) {
                for (int r = 0; r < 16; ++r) rows[r] = std::strtoul(h.substr(r * 2, 2).c_str(), nullptr, 16);
            } else if (h.size() == 64) {  // a wide glyph: keep its left half
                for (int r = 0; r < 16; ++r) rows[r] = std::strtoul(h.substr(r * 4, 2).c_str(), nullptr, 16);
            }
        }
        std::fprintf(out, "{");
        for (int r = 0; r < 16; ++r) std::fprintf(out, "0x%02x%s", rows[r], r < 15 ? "," : "");
        std::fprintf(out, "},\n");
    }
    std::fclose(out);
    if (argc == 4 && !write_cp932(glyphs, argv[3])) return 1;
    return 0;
}
