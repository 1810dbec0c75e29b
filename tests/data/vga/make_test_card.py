#!/usr/bin/env python3
"""Writes test_card.trace: a VGA test card drawn in mode 12h.

A grid of 80-pixel squares (dark grey, white frame), four bands of eight
colour bars, each band drawn in one write mode (0 with set/reset, 1 as a
latched copy of band 0, 2, 3), and a grey ramp shown through reprogrammed
palette registers and DAC entries. Run: python3 make_test_card.py > test_card.trace
"""

BARS = [15, 14, 11, 10, 13, 12, 9, 0]  # white yellow cyan green magenta red blue black
BAND_X0 = 8      # bytes: bars span x 64-575, 64 pixels (8 bytes) each
BAND_H = 20
BAND_Y = [100, 140, 180, 220]
RAMP = [0, 1, 2, 3, 4, 5, 6, 7, 15]
RAMP_X0 = 4      # bytes: x 32-607
RAMP_Y, RAMP_H = 300, 24

out = []
def op(s): out.append(s)
def gc(i, v): op(f"outw 3ce {v:02x}{i:02x}")
def wr(x_byte, y, v): op(f"wr a000:{y * 80 + x_byte:04x} {v:02x}")

op("# VGA test card, written by make_test_card.py")
op("mode 12")
op("rd a000:0000          # latches hold black")

op("# grid: write mode 0, set/reset colour 8 on all planes")
gc(1, 0x0F)
gc(0, 0x08)
gc(8, 0x80)
for y in range(1, 479):
    for xb in range(10, 80, 10):
        wr(xb, y, 0)
gc(8, 0xFF)
for y in range(80, 480, 80):
    for xb in range(80):
        wr(xb, y, 0)
op("# white frame")
gc(0, 0x0F)
for y in (0, 479):
    for xb in range(80):
        wr(xb, y, 0)
gc(8, 0x80)
for y in range(480):
    wr(0, y, 0)
gc(8, 0x01)
for y in range(480):
    wr(79, y, 0)
gc(8, 0xFF)

op("# band 0: write mode 0, each bar a set/reset colour")
for i, c in enumerate(BARS):
    gc(0, c)
    for y in range(BAND_Y[0], BAND_Y[0] + BAND_H):
        for xb in range(8):
            wr(BAND_X0 + 8 * i + xb, y, 0)
gc(1, 0x00)
gc(0, 0x00)

op("# band 1: write mode 1, a latched copy of band 0")
gc(5, 0x01)
for y in range(BAND_H):
    for xb in range(64):
        op(f"rd a000:{(BAND_Y[0] + y) * 80 + BAND_X0 + xb:04x}")
        wr(BAND_X0 + xb, BAND_Y[1] + y, 0)

op("# band 2: write mode 2, the colour is the CPU byte")
gc(5, 0x02)
for i, c in enumerate(BARS):
    for y in range(BAND_Y[2], BAND_Y[2] + BAND_H):
        for xb in range(8):
            wr(BAND_X0 + 8 * i + xb, y, c)

op("# band 3: write mode 3, set/reset colour under the CPU byte as mask")
gc(5, 0x03)
for i, c in enumerate(BARS):
    gc(0, c)
    for y in range(BAND_Y[3], BAND_Y[3] + BAND_H):
        for xb in range(8):
            wr(BAND_X0 + 8 * i + xb, y, 0xFF)
gc(0, 0x00)

op("# grey ramp: palette registers 1-7 point at DAC 17h-1Dh, loaded with greys")
op("in 3da                # attribute flip-flop to index")
for i in range(1, 8):
    op(f"out 3c0 {i:02x}")
    op(f"out 3c0 {0x16 + i:02x}")
op("out 3c0 20            # palette address source: display on")
op("out 3c8 17")
for i in range(1, 8):
    for _ in range(3):
        op(f"out 3c9 {8 * i:02x}")
gc(5, 0x02)
for i, c in enumerate(RAMP):
    for y in range(RAMP_Y, RAMP_Y + RAMP_H):
        for xb in range(8):
            wr(RAMP_X0 + 8 * i + xb, y, c)
gc(5, 0x00)

op("wait 30000")
print("\n".join(out))
