// SPDX-License-Identifier: GPL-2.0-or-later
// SETUP's drawing primitives: mode 12h, programmed straight on the VGA
// registers. Colours are written in write mode 2 through the bit mask with a
// raster operation (0 replace, 1 AND, 2 OR, 3 XOR); rectangle copies use
// write mode 1 through the latches.
#pragma once
#include <cstdint>

namespace setup {

extern const uint8_t fill_patterns[29][8];

void vga_set_mode(uint8_t mode);
// The video mode the BIOS reports as current (INT 10h function 0Fh).
uint8_t vga_get_mode();
void vga_wait_retrace();
void vga_set_dac(const uint8_t* palette);  // 768 bytes: 256 x (red, green, blue), 6 bits each
void vga_copy_rect(uint16_t sx, uint16_t sy, uint16_t w, uint16_t h, uint16_t dx, uint16_t dy);
void vga_hline(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t rop);
void vga_hline_masked(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t rop, uint8_t pattern);
void vga_vline(uint16_t x, uint16_t y, uint16_t len, uint8_t colour, uint8_t rop);
void vga_frame(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour, uint8_t rop);
void vga_fill_pattern(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour, uint8_t rop, uint8_t pattern);
void vga_fill(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour, uint8_t rop);
void vga_put_bits(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const uint8_t* bits, uint8_t fg, uint8_t bg,
                  bool transparent, uint8_t rop);

}  // namespace setup
