// SPDX-License-Identifier: GPL-2.0-or-later
// GINIT: graphics mode on and off, the text screen controls, the pen.
#include "opening/graphics/gport.h"

namespace opening {

uint8_t LineStyle;

// The values above as the program is loaded.
void reset_ginit() { fresh(LineStyle); }

static void set_video_mode(uint8_t mode) {
    dos::REGS r{};
    r.h.ah = 0x00;
    r.h.al = mode;
    dos::int86(0x10, &r, &r);
}

void gInit() { gGrphInit(); }

// 640 x 480, 16 colours, display start at line 0, solid pen.
void gGrphInit() {
    set_video_mode(0x12);
    gra_init();
    GdcScrollset(0);
    SetPen(0xFFFF, 3);
}

void gEnd() {
    gGrphEnd();
    gTextEnd();
}

void gGrphEnd() { set_video_mode(0x03); }

// Function-key line off, cursor off, clear screen (PC-98 console controls).
void gTextInit() {
    static const char seq[] = "\x1b[>1h\x1b[>5h\x1b*";
    dos::fwrite(seq, 1, sizeof seq - 1, dos::std_out());
    dos::fputc('\n', dos::std_out());
}

void gTextEnd() {}

// Only the style is kept; the lines are always solid on this adapter.
void SetPen(uint16_t style, int mode) { LineStyle = uint8_t(style); }

}  // namespace opening
