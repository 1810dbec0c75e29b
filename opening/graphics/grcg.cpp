// SPDX-License-Identifier: GPL-2.0-or-later
// GRCG: the PC-98 graphic charger. The VGA routines program their own
// registers, so these entry points have nothing to do.
#include "opening/graphics/gport.h"

namespace opening {

void GrcgReadSet() {}
void GrcgSet() {}
void GrcgReset() {}
void GrcgColor(uint16_t COLOR) {}

}  // namespace opening
