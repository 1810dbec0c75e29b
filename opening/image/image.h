// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures: the Pi decoder and the loading of ".gra" files into buffers or
// onto the screen.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

extern const uint8_t DFTPAL[16][3];
extern uint16_t Pibuf;

// Results of _gPiLoad besides 0 and a positive DOS error code of the open
// or a read. The first two are the decoder's classic ones; the others are
// its refusals of what it cannot handle, made before anything is output
// (except PI_BAD_LENGTH, met while decoding the picture's pixels: rows
// already output stay).
constexpr int16_t PI_SMALL_BUFFER = -8;     // work buffer below 4,256 bytes
constexpr int16_t PI_NOT_16_COLOURS = -32;  // planes byte not 4
constexpr int16_t PI_NOT_PI = -40;          // no "Pi" signature
constexpr int16_t PI_LONG_HEADER = -41;     // header does not end inside the first block read
constexpr int16_t PI_BAD_WIDTH = -42;       // width 0 or above 640, or height 0
constexpr int16_t PI_TOO_LARGE = -43;       // picture does not fit its target
constexpr int16_t PI_BAD_LENGTH = -44;      // a length code of more than 16 ones

// The work buffer's layout.
constexpr uint16_t PI_TABLE = 0;      // colour table: 16 lists of 16 entries, colour index x 16
constexpr uint16_t PI_PALETTE = 256;  // 16 x (R, G, B), 0-15
constexpr uint16_t PI_VARS = 304;     // decoder variables
constexpr uint16_t PI_STORE = 350;    // six lines of up to 640 pixels, colour index x 16
constexpr uint16_t PI_INPUT = 4190;   // the input block, to the end of the buffer
constexpr uint16_t PI_MIN_BUFSIZ = 4256;

// BUFSIZ_ is the size of the work buffer (the stdio macro has the plain name).
// OPFLG: low byte non-zero writes into video memory at the display start,
// high byte non-zero reads the file image at CBUF instead of opening NAM.
int16_t _gPiLoad(GBH* GBHP, const char* NAM, uint16_t BUF, uint16_t BUFSIZ_, uint16_t X, uint16_t Y, uint8_t TON,
                 uint8_t OPT, uint16_t OPFLG, FarPtr CBUF);
int8_t gGraLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char* gname);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_graload();

}  // namespace opening
