// SPDX-License-Identifier: GPL-2.0-or-later
// One call of the DOS mouse driver, INT 33h.
#include "opening/input/input.h"
#include "opening/sound/sound.h"

namespace opening {

// Function 3 turns the button bits into -1/0 in reg_ax and reg_bx; every
// other function leaves the driver's AX and BX there. Each call also lets
// the CD music restart its track.
int16_t pc98mouse(int cmd, mouseinfo* ms) {
    fnLoopMusic();
    dos::REGS r{};
    r.x.ax = uint16_t(cmd);
    r.x.bx = uint16_t(ms->reg_bx);
    r.x.cx = uint16_t(ms->reg_cx);
    r.x.dx = uint16_t(ms->reg_dx);
    dos::int86(0x33, &r, &r);
    if (cmd == 3) {
        ms->reg_ax = int16_t(-(r.x.bx & 1));
        ms->reg_bx = int16_t(-((r.x.bx >> 1) & 1));
    } else {
        ms->reg_ax = int16_t(r.x.ax);
        ms->reg_bx = int16_t(r.x.bx);
    }
    ms->reg_cx = int16_t(r.x.cx);
    ms->reg_dx = int16_t(r.x.dx);
    return ms->reg_ax;
}

}  // namespace opening
