// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/vga_draw.h"

#include "pc/dos.h"
#include "pc/vga_ports.h"

namespace setup {

// clang-format off
const uint8_t fill_patterns[29][8] = {
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
    {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE},
    {0x00, 0x10, 0x3F, 0x7F, 0x7F, 0x3F, 0x10, 0x00}, {0x01, 0x02, 0x04, 0x00, 0x40, 0x20, 0x10, 0x00},
    {0xAA, 0x00, 0x80, 0x00, 0x88, 0x00, 0x80, 0x00}, {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},
    {0x88, 0x5C, 0x3E, 0x1D, 0x88, 0xD1, 0xE3, 0xC5}, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0xAA, 0x55, 0xAA, 0x44, 0xAA, 0x55, 0xAA, 0x44}, {0x88, 0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55},
    {0x00, 0xAA, 0x44, 0xAA, 0x00, 0xAA, 0x44, 0xAA}, {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0x88, 0x00, 0xAA, 0x00, 0x88, 0x00, 0xAA, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x88, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00}, {0x10, 0x7C, 0x38, 0x28, 0x10, 0x7C, 0x38, 0x28},
    {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF}, {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0x55, 0xFF, 0x77, 0xFF, 0x55, 0xFF, 0x77, 0xFF}, {0xFF, 0xAA, 0xFF, 0xAA, 0xFF, 0xAA, 0xFF, 0xAA},
    {0xFF, 0xAA, 0x77, 0xAA, 0xFF, 0xAA, 0x77, 0xAA}, {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA},
    {0xAA, 0xDD, 0xAA, 0x55, 0xAA, 0xDD, 0xAA, 0x55},
};
// clang-format on

namespace {

using namespace vga;

// A mode 12h row takes 80 bytes, so a pixel lies at offset y * 80 + x / 8, with bit 7 the leftmost
// of its byte.
constexpr uint16_t kVram = 0xA000;

// One word write sets both ports: the low byte goes to the index port and the high byte to the
// data port after it.
void gc_set(uint8_t index, uint8_t value) { dos::outpw(kGcIndex, uint16_t(index | (value << 8))); }

// Write mode 2 with the raster operation in the function-select field.
void colour_begin(uint8_t rop) {
    gc_set(kGcMode, 2);
    gc_set(kGcDataRotate, uint8_t((rop & 3) << kGcFunctionShift));
}

// Back to write mode 0, replace, all bits: the state every primitive leaves.
void colour_end() {
    gc_set(kGcBitMask, 0xFF);
    gc_set(kGcMode, 0);
    gc_set(kGcDataRotate, 0);
}

// One video byte: the pixels of `mask` take `colour`, the latched ones stay.
void put_byte(uint16_t off, uint8_t mask, uint8_t colour) {
    gc_set(kGcBitMask, mask);
    (void)dos::peekb(kVram, off);  // loads the latches
    // In write mode 2 the low four bits of colour each fill one plane. Bits outside the mask come
    // from the latches, so without the read before it this would put stale pixels there.
    dos::pokeb(kVram, off, colour);
}

// Draws a run as a partial first byte, whole bytes and a partial last byte. For x = 155 and len =
// 330, s is 3 and f is 5: mask 0x1F covers 5 pixels, 40 whole bytes cover 320, and t = 5 gives
// mask 0xF8. The pattern is tied to screen bytes, not to x, so neighbouring runs line up.
void hline_body(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t pattern) {
    uint16_t off = uint16_t(y * 80 + x / 8);
    unsigned s = x % 8;
    unsigned f = 8 - s;
    if (len <= f) {
        // The run begins and ends in one byte: x % 8 = 2 with len 3 gives 0xE0 >> 2 = 0x38. A len
        // of 0 gives an empty mask and changes nothing.
        uint8_t mask = uint8_t(uint8_t(0xFF << (8 - len)) >> s);
        put_byte(off, mask & pattern, colour);
        return;
    }
    put_byte(off++, uint8_t(0xFF >> s) & pattern, colour);
    unsigned whole = (len - f) / 8;
    for (unsigned i = 0; i < whole; ++i) put_byte(off++, pattern, colour);
    unsigned t = (len - f) % 8;
    if (t) put_byte(off, uint8_t(0xFF << (8 - t)) & pattern, colour);
}

}  // namespace

void vga_set_mode(uint8_t mode) {
    dos::REGS r{};
    r.h.ah = 0x00;
    r.h.al = mode;
    dos::int86(0x10, &r, &r);
}

uint8_t vga_get_mode() {
    dos::REGS r{};
    r.h.ah = 0x0F;
    dos::int86(0x10, &r, &r);
    // Bit 7 can carry the flag for a mode set without clearing memory, so it is removed before
    // callers compare the number.
    return uint8_t(r.h.al & 0x7F);
}

// The first loop lets a retrace already under way finish; the second waits for the next to begin,
// so the caller gets the whole interval.
void vga_wait_retrace() {
    while (dos::inp(kInputStatus1) & kStatusRetrace) {}
    while (!(dos::inp(kInputStatus1) & kStatusRetrace)) {}
}

void vga_set_dac(const uint8_t* palette) {
    vga_wait_retrace();
    // The index is set once; the DAC moves to the next colour by itself after every three data
    // bytes.
    dos::outp(kDacWriteIndex, 0);
    for (int i = 0; i < 768; ++i) dos::outp(kDacData, palette[i]);
}

// Moves whole bytes, eight pixels in four planes at a time, so sx, dx and w must be multiples of
// 8: a width of 336 is 42 bytes a row. Rows go top down and bytes left to right, so the
// destination must not overlap source data still to be read.
void vga_copy_rect(uint16_t sx, uint16_t sy, uint16_t w, uint16_t h, uint16_t dx, uint16_t dy) {
    uint16_t src = uint16_t(sy * 80 + sx / 8);
    uint16_t dst = uint16_t(dy * 80 + dx / 8);
    uint16_t bytes = w / 8;
    dos::outp(kGcIndex, kGcMode);
    uint8_t mode = dos::inp(kGcData);
    dos::outp(kGcData, uint8_t((mode & ~kGcWriteModeBits) | 1));  // write mode 1: the latches
    // The shift binds before the OR: map mask index in the low byte, all four planes in the high
    // byte.
    dos::outpw(kSeqIndex, uint16_t(kSeqMapMask | 0x0F << 8));
    for (uint16_t row = 0; row < h; ++row) {
        for (uint16_t b = 0; b < bytes; ++b) {
            uint8_t latched = dos::peekb(kVram, uint16_t(src + b));
            // Write mode 1 ignores the value written and stores the latches that the read above
            // filled, which is how one byte access carries all four planes.
            dos::pokeb(kVram, uint16_t(dst + b), latched);
        }
        src = uint16_t(src + 80);
        dst = uint16_t(dst + 80);
    }
    dos::outp(kGcIndex, kGcMode);
    // The saved mode goes back, since later plain writes to video memory depend on it.
    dos::outp(kGcData, mode);
}

void vga_hline(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t rop) {
    colour_begin(rop);
    hline_body(x, y, len, colour, 0xFF);
    colour_end();
}

void vga_hline_masked(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t rop, uint8_t pattern) {
    colour_begin(rop);
    hline_body(x, y, len, colour, pattern);
    colour_end();
}

void vga_vline(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t rop) {
    colour_begin(rop);
    // Index 8 is the bit mask. The column does not change, so one mask serves the whole line: x =
    // 487 gives 1 << 0.
    gc_set(8, uint8_t(1 << (7 - x % 8)));
    uint16_t off = uint16_t(y * 80 + x / 8);
    for (uint16_t i = 0; i < len; ++i) {
        (void)dos::peekb(kVram, off);
        dos::pokeb(kVram, off, colour);
        off = uint16_t(off + 80);
    }
    colour_end();
}

// Corners are inclusive, with x1 < x2 and y1 < y2, as the lengths are unsigned. The four lengths
// are cut so that each corner is drawn once; under XOR a second pass would erase it.
void vga_frame(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour, uint8_t rop) {
    vga_hline(x1, y1, uint16_t(x2 - x1 + 1), colour, rop);
    vga_vline(x2, uint16_t(y1 + 1), uint16_t(y2 - y1), colour, rop);
    vga_hline(x1, y2, uint16_t(x2 - x1), colour, rop);
    vga_vline(x1, uint16_t(y1 + 1), uint16_t(y2 - y1 - 1), colour, rop);
}

void vga_fill_pattern(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour, uint8_t rop,
                      uint8_t pattern) {
    // An index outside the table falls back to pattern 0.
    if (pattern >= 29) pattern = 0;
    // The 32-bit counter lets the loop end even when y2 is 65535. The pattern row follows the
    // screen row, y % 8, so adjoining fills join without a seam.
    for (uint32_t y = y1; y <= y2; ++y)
        vga_hline_masked(x1, uint16_t(y), uint16_t(x2 - x1 + 1), colour, rop, fill_patterns[pattern][y % 8]);
}

void vga_fill(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour, uint8_t rop) {
    for (uint32_t y = y1; y <= y2; ++y) vga_hline(x1, uint16_t(y), uint16_t(x2 - x1 + 1), colour, rop);
}

void vga_put_bits(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const uint8_t* bits, uint8_t fg, uint8_t bg,
                  bool transparent, uint8_t rop) {
    colour_begin(rop);
    uint16_t row_off = uint16_t(y * 80 + x / 8);
    unsigned s = x % 8;
    unsigned row_bytes = w / 8;
    for (uint16_t row = 0; row < h; ++row) {
        const uint8_t* src = bits + size_t(row) * row_bytes;
        uint16_t off = row_off;
        uint8_t b = src[0];
        if (!transparent) put_byte(off, uint8_t(0xFF >> s), bg);
        put_byte(off, uint8_t(b >> s), fg);
        ++off;
        for (unsigned i = 1; i < row_bytes; ++i) {
            uint8_t next = src[i];
            if (!transparent) put_byte(off, 0xFF, bg);
            put_byte(off, uint8_t((b << (8 - s)) | (next >> s)), fg);
            b = next;
            ++off;
        }
        if (s) {
            if (!transparent) put_byte(off, uint8_t(0xFF << (8 - s)), bg);
            put_byte(off, uint8_t(b << (8 - s)), fg);
        }
        row_off = uint16_t(row_off + 80);
    }
    colour_end();
}

}  // namespace setup
