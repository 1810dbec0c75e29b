// SPDX-License-Identifier: GPL-2.0-or-later
// USERGPUT: one-byte glyphs on the screen from the system font, and both
// kinds of glyph into graphic buffers at any pixel position.
#include "opening/memory/memory.h"
#include "opening/text/glyph.h"

namespace opening {

FarPtr K_TEMP;
uint16_t SEGLST[4];

// The values above as the program is loaded.
void reset_usergput() { fresh(K_TEMP, SEGLST); }

// The glyph comes from the system font in memory (this machine's video
// BIOS has no national font service), drawn byte-aligned; no bold.
void userAnkFontGputc(uint16_t NO, uint16_t X, uint16_t Y, uint16_t COLOR, FarPtr FONTOFF) {
    uint8_t glyph[GLYPH_ROWS];
    dos::far_read(glyph, FONTOFF + 16 * (NO & 0xFF), GLYPH_ROWS);
    screen_glyph(glyph, 1, X, Y, COLOR);
}

// The glyph in K_TEMP, `row_bytes` (1 or 2) a row, into the buffer at pixel
// (SX, SY): each row shifted right by SX mod 8 over row_bytes + 1 bytes
// (row_bytes when there is no shift). Planes whose colour bit is set get the
// glyph OR-ed in, the others have its pixels cleared.
static void buffer_glyph(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t COL, int row_bytes) {
    uint8_t glyph[GLYPH_BYTES];
    dos::far_read(glyph, K_TEMP, size_t(GLYPH_ROWS * row_bytes));
    if (COL & FONT_BOLD) {
        make_bold(glyph, row_bytes);
        dos::far_write(K_TEMP, glyph, size_t(GLYPH_ROWS * row_bytes));
    }
    SEGLST[0] = PGBH->pb;
    SEGLST[1] = PGBH->pr;
    SEGLST[2] = PGBH->pg;
    SEGLST[3] = PGBH->pe;
    const int shift = SX % 8;
    const int span = shift ? row_bytes + 1 : row_bytes;
    for (int k = 0; k < 4; ++k) {
        const bool set = COL >> k & 1;
        uint16_t off = uint16_t(SY * PGBH->lx + SX / 8);
        for (int r = 0; r < GLYPH_ROWS; ++r, off = uint16_t(off + PGBH->lx)) {
            // The row left-aligned in 24 bits, then moved to its pixel.
            uint32_t bits = 0;
            for (int b = 0; b < row_bytes; ++b) bits |= uint32_t(glyph[r * row_bytes + b]) << (16 - 8 * b);
            bits >>= shift;
            for (int b = 0; b < span; ++b) {
                uint8_t part = uint8_t(bits >> (16 - 8 * b));
                uint16_t at = uint16_t(off + b);
                uint8_t v = plane_peekb(SEGLST[k], at);
                plane_pokeb(SEGLST[k], at, set ? uint8_t(v | part) : uint8_t(v & ~part));
            }
        }
    }
}

void ArcKanjiPut(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t CODE, uint16_t COL) {
    SysFontGet(glyph_buffer(K_TEMP), CODE);
    buffer_glyph(PGBH, SX, SY, COL, 2);
}

void ArcAnkFontGputc(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t CODE, uint16_t COL, FarPtr FBUF) {
    dos::_fmemcpy(glyph_buffer(K_TEMP), FBUF + 16 * (CODE & 0xFF), GLYPH_ROWS);
    buffer_glyph(PGBH, SX, SY, COL, 1);
}

}  // namespace opening
