// SPDX-License-Identifier: GPL-2.0-or-later
// GPICMSK: a buffer rectangle onto the screen, only the pixels of MSK in
// every byte.
#include "opening/graphics/gport.h"

namespace opening {

void gPicMskXy(GBH* PGBH, uint16_t SX, uint16_t SY, uint16_t RX, uint16_t RY, uint16_t LX, uint16_t LY, uint8_t MSK) {
    pic_rows(PGBH, SX, SY, RX, RY, LX, LY, MSK);
}

}  // namespace opening
