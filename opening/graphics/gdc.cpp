// SPDX-License-Identifier: GPL-2.0-or-later
// GDC: the display start (hardware scroll), the retrace wait, lines and boxes.
#include "opening/graphics/gport.h"

namespace opening {

// CRTC 0Ch/0Dh: display start high, then low byte.
static void set_display_start() {
    dos::outpw(CRTC_PORT, uint16_t(vga::kCrtcStartHigh | (_vram_offset & 0xFF00)));
    dos::outpw(CRTC_PORT, uint16_t(vga::kCrtcStartLow | _vram_offset << 8));
}

// Moves the window by LINE lines (signed). Anything at or past line 480,
// which includes moving above line 0, puts it back at line 0.
void GdcScroll(uint16_t LINE) {
    uint16_t offset = uint16_t(int16_t(LINE) * 80 + _vram_offset);
    if (offset >= 38400) offset = 0;
    _vram_offset = offset;
    set_display_start();
}

void GdcScrollset(uint16_t LINE) {
    _vram_offset = uint16_t(LINE * 80);
    set_display_start();
}

// Returns at the end of a vertical retrace.
void VsyncStart() {
    while (!(dos::inp(STATUS1) & vga::kStatusRetrace)) {}
    while (dos::inp(STATUS1) & vga::kStatusRetrace) {}
}

// One byte in write mode 2 under `mask`: the read loads the latches, so the
// pixels outside the mask keep their colour.
static void plot_byte(uint16_t off, uint8_t mask, uint8_t color) {
    gc_out(GC_BITMASK, mask);
    dos::peekb(VRAM_SEG, off);
    dos::pokeb(VRAM_SEG, off, color);
}

// A vertical line when X1 = X2 (rows Y1 to Y2 - 1), else a horizontal line
// on row Y1. Coordinates are pixels from the display start.
void GdcLine(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint16_t COLOR) {
    uint8_t color = uint8_t(COLOR);
    gc_mode(2);
    uint16_t off = uint16_t(Y1 * 80 + X1 / 8 + _vram_offset);

    if (X1 == X2) {
        gc_out(GC_BITMASK, uint8_t(0x80 >> (X1 & 7)));
        uint16_t count = uint16_t(Y2 - Y1);
        if (count == 0 || count >= 820) return;
        for (; count; --count, off = uint16_t(off + 80)) {
            dos::peekb(VRAM_SEG, off);
            dos::pokeb(VRAM_SEG, off, color);
        }
        return;
    }

    uint8_t left = uint8_t(0xFF >> (X1 & 7));
    uint8_t right = uint8_t(0xFF << (7 - (X2 & 7)));
    uint16_t middle = uint16_t(X2 / 8 - X1 / 8 - 1);
    if (middle >= 640) {  // both ends in one byte (or X2 left of X1)
        plot_byte(off, uint8_t(left & right), color);
        return;
    }
    plot_byte(off, left, color);
    off = uint16_t(off + 1);
    if (middle) {
        gc_out(GC_BITMASK, 0xFF);
        for (; middle; --middle, off = uint16_t(off + 1)) dos::pokeb(VRAM_SEG, off, color);
    }
    plot_byte(off, right, color);
}

void GdcBox(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint16_t COLOR) {
    GdcLine(X1, Y1, X2, Y1, COLOR);
    GdcLine(X1, Y1, X1, Y2, COLOR);
    GdcLine(X2, Y1, X2, Y2, COLOR);
    GdcLine(X1, Y2, X2, Y2, COLOR);
}

// Rows Y1 to Y2, one horizontal line each. A height of 820 or more (Y2
// above Y1) draws row Y1 alone.
void GraphicBoxf(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint16_t COLOR) {
    uint16_t n = uint16_t(Y2 - Y1 + 1);
    uint16_t y = Y1;
    for (;;) {
        GdcLine(X1, y, X2, y, COLOR);
        ++y;
        if (n >= 820) break;
        if (--n == 0) break;
    }
}

// Both pages: 800 lines from the display start, wrapping in the plane.
void GraphicCls(uint16_t COLOR) { GraphicBoxf(0, 0, 639, 799, COLOR); }

}  // namespace opening
