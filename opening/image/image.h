// Pictures: the Pi decoder and the loading of ".gra" files into buffers or
// onto the screen.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

extern const uint8_t DFTPAL[16][3];
extern uint16_t Pibuf;

// Results: 0; -8 work buffer too small; -32 not 4 bits per pixel; a positive
// DOS error code; and the decoder's own refusals of what it cannot handle
// (each a negative code, see piload.cpp).
int16_t _gPiLoad(GBH* GBHP, const char* NAM, uint16_t BUF, uint16_t BUFSIZ, uint16_t X, uint16_t Y, uint8_t TON,
                 uint8_t OPT, uint16_t OPFLG, FarPtr CBUF);
int8_t gGraLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char* gname);

}  // namespace opening
