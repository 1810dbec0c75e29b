// SPDX-License-Identifier: GPL-2.0-or-later
// GPICMSK8: a buffer rectangle onto the screen, only the pixels of MSK and
// not of colour 8.
#include "opening/graphics/gport.h"

namespace opening {

void gPicMskXy8(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK) {
    pic_rows8(PGBH, SX, SY, RX, RY, LX, LY, MSK);
}

}  // namespace opening
