// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's I/O ports, the indices of its indexed registers and the bits
// that the adapter, the video BIOS and the programs use, by name.
#pragma once
#include <cstdint>

namespace vga {

// ---- ports ----------------------------------------------------------------------
constexpr uint16_t kAttrPort = 0x3C0;       // attribute controller: index, then data (a flip-flop)
constexpr uint16_t kAttrRead = 0x3C1;       // attribute controller data, read
constexpr uint16_t kMiscWrite = 0x3C2;      // miscellaneous output (write); Input Status 0 (read)
constexpr uint16_t kVideoEnable = 0x3C3;    // adapter enable
constexpr uint16_t kSeqIndex = 0x3C4;       // sequencer index (a word OUT also writes 3C5h)
constexpr uint16_t kSeqData = 0x3C5;        // sequencer data
constexpr uint16_t kPelMask = 0x3C6;        // DAC pixel mask
constexpr uint16_t kDacReadIndex = 0x3C7;   // DAC read index (write); DAC state (read)
constexpr uint16_t kDacWriteIndex = 0x3C8;  // DAC write index
constexpr uint16_t kDacData = 0x3C9;        // DAC data: red, green, blue in turn
constexpr uint16_t kFeatureRead = 0x3CA;    // feature control, read
constexpr uint16_t kMiscRead = 0x3CC;       // miscellaneous output, read
constexpr uint16_t kGcIndex = 0x3CE;        // graphics controller index (a word OUT also writes 3CFh)
constexpr uint16_t kGcData = 0x3CF;         // graphics controller data
constexpr uint16_t kCrtcIndex = 0x3D4;      // CRT controller index (a word OUT also writes 3D5h)
constexpr uint16_t kCrtcData = 0x3D5;       // CRT controller data
constexpr uint16_t kInputStatus1 = 0x3DA;   // Input Status 1 (read); feature control (write)

// Input Status 1.
constexpr uint8_t kStatusBlanking = 0x01;  // display disabled: blanking, or retrace
constexpr uint8_t kStatusRetrace = 0x08;   // vertical retrace

// ---- sequencer ------------------------------------------------------------------
constexpr uint8_t kSeqMapMask = 0x02;  // planes that CPU writes reach

// ---- graphics controller --------------------------------------------------------
constexpr uint8_t kGcSetReset = 0x00;        // the colour set/reset writes
constexpr uint8_t kGcEnableSetReset = 0x01;  // planes that take set/reset in write mode 0
constexpr uint8_t kGcColourCompare = 0x02;   // read mode 1: the colour looked for
constexpr uint8_t kGcDataRotate = 0x03;      // bits 0-2 rotate count, 3-4 logical function
constexpr uint8_t kGcReadMapSelect = 0x04;   // read mode 0: the plane read
constexpr uint8_t kGcMode = 0x05;            // graphics mode: write mode, read mode
constexpr uint8_t kGcMisc = 0x06;            // miscellaneous: memory map
constexpr uint8_t kGcColourDontCare = 0x07;  // read mode 1: planes compared
constexpr uint8_t kGcBitMask = 0x08;         // pixels that writes change

constexpr uint8_t kGcWriteModeBits = 0x03;  // graphics mode: the write mode (0-3)
constexpr uint8_t kGcReadMode1 = 0x08;      // graphics mode: read mode 1, colour compare
constexpr uint8_t kGcRotateBits = 0x07;     // data rotate: the count
constexpr uint8_t kGcFunctionShift = 3;     // data rotate: the function (replace, AND, OR, XOR)

// ---- CRT controller -------------------------------------------------------------
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kCrtcCursorStart = 0x0A;  // bits 0-4 first scan line, bit 5 cursor off
constexpr uint8_t kCrtcCursorEnd = 0x0B;    // bits 0-4 last scan line
constexpr uint8_t kCrtcStartHigh = 0x0C;    // display start address, high byte
constexpr uint8_t kCrtcStartLow = 0x0D;     // display start address, low byte
constexpr uint8_t kCrtcCursorHigh = 0x0E;   // cursor location, high byte
constexpr uint8_t kCrtcCursorLow = 0x0F;    // cursor location, low byte
constexpr uint8_t kCrtcRetraceEnd = 0x11;   // vertical retrace end: bit 7 protects 00h-07h
constexpr uint8_t kCrtcOffset = 0x13;       // words from one line (or text row) to the next

constexpr uint8_t kCrtcCursorOff = 0x20;     // cursor start: no cursor
constexpr uint8_t kCrtcScanLineBits = 0x1F;  // cursor start and end: the scan line
constexpr uint8_t kCrtcProtect = 0x80;       // retrace end: 00h-07h take no writes
constexpr uint8_t kCrtcLineCompare8 = 0x10;  // overflow: line compare bit 8, writable when protected

// ---- attribute controller -------------------------------------------------------
constexpr uint8_t kAttrPalettes = 0x10;      // 00h-0Fh the palette registers
constexpr uint8_t kAttrModeControl = 0x10;   // bit 3 blink, bit 7 palette bits 5-4 from colour select
constexpr uint8_t kAttrOverscan = 0x11;      // the border colour
constexpr uint8_t kAttrPlaneEnable = 0x12;   // colour planes shown
constexpr uint8_t kAttrColourSelect = 0x14;  // bits 0-1 palette bits 5-4, bits 2-3 bits 7-6
constexpr uint8_t kAttrLast = 0x14;          // the highest register index

constexpr uint8_t kAttrIndexBits = 0x1F;  // index port: the register
constexpr uint8_t kAttrPaletteOn = 0x20;  // index port: the palette shows (registers locked)
constexpr uint8_t kAttrBlink = 0x08;      // mode control: bit 7 of a text attribute blinks
constexpr uint8_t kAttrP54Select = 0x80;  // mode control: palette bits 5-4 from colour select

}  // namespace vga
