// SPDX-License-Identifier: GPL-2.0-or-later
// KANJI2: the two-byte font file "chfont.bin", kept open, one 32-byte glyph
// read per character drawn; two-byte glyphs on the screen; and the write
// mode 2 glyph drawing the screen routines share.
#include <cstring>

#include "opening/graphics/gport.h"
#include "opening/text/glyph.h"

namespace opening {

uint16_t font_handle = FONT_CLOSED;
FarPtr kanji_data;

// The values above as the program is loaded.
void reset_kanji2() {
    fresh(kanji_data);
    font_handle = FONT_CLOSED;
}

static const char* const FONT_FILE = "chfont.bin";

// Opened in the current directory, read only; a failure leaves it closed.
void OpenFontFile() {
    if (font_handle != FONT_CLOSED) return;
    int h = 0;
    if (dos::_dos_open(FONT_FILE, dos::O_RDONLY, &h) == 0) font_handle = uint16_t(h);
}

// Also the end of the glyph buffers: they live in this program's data.
void CloseFontFile() {
    if (font_handle != FONT_CLOSED) {
        dos::_dos_close(font_handle);
        font_handle = FONT_CLOSED;
    }
    kanji_data = FarPtr();
    K_TEMP = FarPtr();
}

FarPtr glyph_buffer(FarPtr& buf) {
    if (buf.is_null()) buf = dos::data_alloc(GLYPH_BYTES);
    return buf;
}

// Big5 layout, 157 cells a lead byte from 81h: trail bytes 40h-7Eh are
// cells 0-62, A1h-FEh cells 63-156.
static int32_t glyph_no(uint16_t CODE) {
    int32_t lead = uint8_t(CODE), trail = uint8_t(CODE >> 8);
    return (lead - 0x81) * 157 + (trail < 0xA1 ? trail - 0x40 : trail - 0x62);
}

// Seek and read are not checked: a glyph that cannot be read leaves the
// buffer as it was.
void SysFontGet(FarPtr F_BUF, uint16_t CODE) {
    if (font_handle == FONT_CLOSED) OpenFontFile();
    unsigned long pos = 0;
    unsigned got = 0;
    dos::_dos_seek(font_handle, long(glyph_no(CODE)) * GLYPH_BYTES, 0, &pos);
    dos::_dos_read(font_handle, F_BUF, GLYPH_BYTES, &got);
}

void make_bold(uint8_t* glyph, int row_bytes) {
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        uint8_t* row = glyph + r * row_bytes;
        uint8_t carry = 0;
        for (int b = 0; b < row_bytes; ++b) {
            uint8_t v = row[b];
            row[b] = uint8_t(v | v >> 1 | carry);
            carry = uint8_t(v << 7);
        }
    }
}

void screen_glyph(const uint8_t* glyph, int row_bytes, uint16_t X, uint16_t Y, uint16_t COLOR) {
    gc_mode(2);  // the colour goes to every pixel under the bit mask
    gc_out(GC_BITMASK, 0xFF);
    uint16_t off = vram_at(X / 8, Y);
    for (int r = 0; r < GLYPH_ROWS; ++r, off = uint16_t(off + 80))
        for (int b = 0; b < row_bytes; ++b) {
            uint16_t at = uint16_t(off + b);
            gc_out(GC_BITMASK, glyph[r * row_bytes + b]);
            dos::peekb(VRAM_SEG, at);  // loads the latches: unmasked pixels keep their colour
            dos::pokeb(VRAM_SEG, at, uint8_t(COLOR));
        }
}

void KanjiGputc(uint16_t KANJI, uint16_t XP, uint16_t YP, uint16_t COLOR) {
    FarPtr buf = glyph_buffer(kanji_data);
    SysFontGet(buf, KANJI);
    uint8_t glyph[GLYPH_BYTES];
    dos::far_read(glyph, buf, GLYPH_BYTES);
    if (COLOR & FONT_BOLD) {
        make_bold(glyph, 2);
        dos::far_write(buf, glyph, GLYPH_BYTES);
    }
    screen_glyph(glyph, 2, XP, YP, COLOR);
}

}  // namespace opening
