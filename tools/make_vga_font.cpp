// Build-time generator: the 256 glyphs of code page 437 as an 8x16 bitmap
// table, taken from a Unifont .hex file (one "CODEPOINT:HEXBITS" per line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "cp437.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_vga_font UNIFONT.hex OUT.inc\n");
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
    return 0;
}
