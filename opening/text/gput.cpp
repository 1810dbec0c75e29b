// SPDX-License-Identifier: GPL-2.0-or-later
// GPUT: strings of one-byte and two-byte (Big5) characters, on the screen
// or into a graphic buffer. No wrapping, no clipping.
#include "opening/graphics/graphics.h"
#include "opening/text/text.h"

namespace opening {

FarPtr ankfont;

// The values above as the program is loaded.
void reset_gput() { fresh(ankfont); }

// A byte above 80h followed by another non-zero byte starts a two-byte
// character; its code word has the lead byte low.
static bool two_byte(FarPtr s, uint16_t* code) {
    uint8_t lead = dos::peekb(s.seg, s.off);
    uint8_t trail = dos::peekb(s.seg, uint16_t(s.off + 1));
    *code = uint16_t(lead | trail << 8);
    return lead > 0x80 && trail != 0;
}

uint16_t jstr_gputs(uint16_t x, uint16_t y, FarPtr str, uint16_t col, int16_t bgcol) {
    uint16_t count = 0;
    GrcgSet();
    for (uint8_t c; (c = dos::peekb(str.seg, str.off)) != 0;) {
        uint16_t code;
        if (two_byte(str, &code)) {
            if (bgcol != -1) GraphicBoxf(x, y, uint16_t(x + 15), uint16_t(y + 15), uint16_t(bgcol));
            KanjiGputc(code, x, y, col);
            str = str + 2, x = uint16_t(x + 16), count = uint16_t(count + 2);
        } else {
            if (bgcol != -1) GraphicBoxf(x, y, uint16_t(x + 7), uint16_t(y + 15), uint16_t(bgcol));
            userAnkFontGputc(c, x, y, col, ankfont);
            str = str + 1, x = uint16_t(x + 8), count = uint16_t(count + 1);
        }
    }
    GrcgReset();
    return count;
}

uint16_t jstr_gputs2(uint16_t x, uint16_t y, FarPtr str, uint16_t col, int16_t bgcol, GBH* pgbh) {
    uint16_t count = 0;
    for (uint8_t c; (c = dos::peekb(str.seg, str.off)) != 0;) {
        uint16_t code;
        if (two_byte(str, &code)) {
            ArcKanjiPut(pgbh, x, y, code, col);
            str = str + 2, x = uint16_t(x + 16), count = uint16_t(count + 2);
        } else {
            ArcAnkFontGputc(pgbh, x, y, c, col, ankfont);
            str = str + 1, x = uint16_t(x + 8), count = uint16_t(count + 1);
        }
    }
    return count;
}

}  // namespace opening
