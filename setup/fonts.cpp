// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/fonts.h"

#include <algorithm>
#include <cstring>

#include "pc/dos.h"
#include "setup/vga_draw.h"

namespace setup {

// Loads two bitmap fonts into far memory and draws mixed Big5 and ASCII text with them in graphics
// mode. load_fonts must succeed before put_text24 is called; it fills the four shared variables
// below, and a failure there prints a message in text mode and ends the program. put_text24 looks
// up a two-byte code by linear search, or widens an 8x15 glyph through stretch_bits, then passes
// the cell to vga_put_bits. exit_fonts frees the tables and may run more than once.
dos::FarPtr font24_codes;
dos::FarPtr font24_glyphs;
uint16_t font24_count;
dos::FarPtr ascii_glyphs;

namespace {

// 256 glyphs of 15 bytes, so any byte value indexes inside the table.
constexpr unsigned kAsciiSize = 3840;
constexpr char BEL = 7;

// Text mode comes first so that the message lands on a readable screen. The format must end its
// conversions with %c for the bell, after a %s when arg is given.
[[noreturn]] void fail_text(int status, const char* fmt, const char* arg = nullptr) {
    vga_set_mode(3);
    if (arg) dos::printf(fmt, arg, BEL);
    else dos::printf(fmt, BEL);
    dos::exit(status);
}

// Nulling the pointer after the free makes a second call do nothing.
void release(dos::FarPtr& p) {
    if (!p.is_null()) dos::farfree(p);
    p = dos::FarPtr();
}

// A font file that ends before its header says: nothing of it is kept.
[[noreturn]] void fail_short(dos::FILE* f, const char* name) {
    dos::fclose(f);
    exit_fonts();
    vga_set_mode(3);
    dos::printf("Error Read File %s: the file is shorter than it should be%c\n", name, BEL);
    dos::exit(1);
}

uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// The file holds a 31-byte header, the code table, then the glyph data, read in that order. The
// caller registers its font exit handler only after this returns, so each failure path here has to
// free what was already allocated.
void load_fonts(const char* name) {
    dos::FILE* f = dos::fopen(name, "rb");
    if (!f) fail_text(0, "Error Open File %s%c\n", name);
    uint8_t header[31];
    if (dos::fread(header, 1, sizeof header, f) != sizeof header) fail_short(f, name);
    uint16_t count = word_at(header + 21);
    uint16_t table_size = word_at(header + 23);
    uint16_t data_size = word_at(header + 27);

    font24_codes = dos::farmalloc(table_size);
    if (font24_codes.is_null()) {
        dos::fclose(f);
        vga_set_mode(3);
        dos::printf("Error Memory Allocation Chin24Table\n");
        dos::exit(1);
    }
    if (dos::fread_far(font24_codes, 1, table_size, f) != table_size) fail_short(f, name);
    // Set only once the whole code table is in memory, because put_text24 searches this many
    // two-byte entries.
    font24_count = count;

    font24_glyphs = dos::farmalloc(data_size);
    if (font24_glyphs.is_null()) {
        dos::fclose(f);
        exit_fonts();
        vga_set_mode(3);
        dos::printf("Error Memory Allocation Chin24Data\n");
        dos::exit(1);
    }
    if (dos::fread_far(font24_glyphs, 1, data_size, f) != data_size) fail_short(f, name);
    dos::fclose(f);

    ascii_glyphs = dos::farmalloc(kAsciiSize);
    if (ascii_glyphs.is_null()) {
        exit_fonts();
        fail_text(0, "Error Memory Allocation AsciiFont%c\n");
    }
    dos::FILE* a = dos::fopen("ASCII16.FON", "rb");
    if (!a) {
        exit_fonts();  // the 24-dot tables too: the exit handler is not registered yet
        fail_text(0, "Error Open File Ascii16.fon%c\n");
    }
    if (dos::fread_far(ascii_glyphs, 1, kAsciiSize, a) != kAsciiSize) fail_short(a, "ASCII16.FON");
    dos::fclose(a);
}

// font24_count keeps its value, so no text may be drawn after this.
void exit_fonts() {
    release(font24_codes);
    release(font24_glyphs);
    release(ascii_glyphs);
}

// Nearest-neighbour enlargement with error accumulators; each output step advances the source by
// at most one pixel or row, so dw >= sw and dh >= sh are required. From 15 rows to 24, vacc runs
// 15, 30-24=6, 21, 36-24=12, 27-24=3, 18, so the output rows take source rows 0, 1, 1, 2, 3, 3.
void stretch_bits(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dw, unsigned dh) {
    unsigned src_stride = (sw + 7) / 8;
    unsigned dst_stride = (dw + 7) / 8;
    const uint8_t* src_row = src;
    unsigned vacc = sh;
    for (unsigned row = 0; row < dh; ++row) {
        uint8_t* out = dst + size_t(row) * dst_stride;
        if (row > 0) {
            vacc += sh;
            if (vacc > dh) {
                vacc -= dh;
                src_row += src_stride;
            } else {
                // No new source row is due, so the finished row above is repeated.
                std::memcpy(out, out - dst_stride, dst_stride);
                continue;
            }
        }
        uint8_t smask = 0x80, dmask = 0x80;
        unsigned si = 0, di = 0, hacc = sw;
        for (unsigned p = 0; p < dw; ++p) {
            if (src_row[si] & smask) out[di] |= dmask;
            else out[di] &= uint8_t(~dmask);
            hacc += sw;
            // From 8 pixels to 16, hacc goes 8, 16, 24-16=8, so each source pixel is used twice.
            if (hacc > dw) {
                hacc -= dw;
                smask >>= 1;
                if (!smask) {
                    smask = 0x80;
                    ++si;
                }
            }
            dmask >>= 1;
            if (!dmask) {
                dmask = 0x80;
                ++di;
            }
        }
    }
}

void put_text24(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg, bool transparent, uint8_t rop,
                bool shadow, uint8_t shadow_colour) {
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        uint8_t cell[72] = {};
        uint8_t c = uint8_t(text[i]);
        if (c > 0x80) {
            uint8_t trail = uint8_t(text[i + 1]);
            for (uint16_t j = 0; j < font24_count; ++j) {
                dos::FarPtr code = font24_codes + 2 * j;
                if (dos::peekb(code.seg, code.off) == c && dos::peekb(code.seg, uint16_t(code.off + 1)) == trail) {
                    dos::far_read(cell, dos::huge_add(font24_glyphs, 72u * j), 72);
                    break;
                }
            }
            if (shadow)
                vga_put_bits(uint16_t(x + 2), uint16_t(y + 2), 24, 24, cell, shadow_colour, bg, transparent, rop);
            vga_put_bits(x, y, 24, 24, cell, fg, bg, transparent, rop);
            x = uint16_t(x + (shadow ? 26 : 24));
            i += 2;
        } else {
            uint8_t glyph[15];
            dos::far_read(glyph, ascii_glyphs + 15 * c, 15);
            stretch_bits(glyph, 8, 15, cell, 16, 24);
            if (shadow)
                vga_put_bits(uint16_t(x + 2), uint16_t(y + 2), 16, 24, cell, shadow_colour, bg, transparent, rop);
            vga_put_bits(x, y, 16, 24, cell, fg, bg, transparent, rop);
            x = uint16_t(x + (shadow ? 18 : 16));
            i += 1;
        }
    }
}

}  // namespace setup
