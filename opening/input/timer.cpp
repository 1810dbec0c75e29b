// SPDX-License-Identifier: GPL-2.0-or-later
// The tick counter: the clock's periodic interrupt, switched on by the
// BIOS event wait, counted by our INT 70h handler.
#include "opening/input/input.h"

namespace opening {

uint32_t timercnt;
uint32_t timerclock;
uint8_t timersts;
FarPtr timer_flg;
FarPtr timevect;
int16_t ctrl_flg;

// The values above as the program is loaded.
void reset_timer() { fresh(timercnt, timerclock, timersts, timer_flg, timevect, ctrl_flg); }

namespace {

// INT 21h function 33h: AL 0 reads the Ctrl-Break checking into DL, AL 1 sets it.
uint8_t ctrl_break(uint8_t al, uint8_t dl) {
    dos::REGS r{};
    r.h.ah = 0x33;
    r.h.al = al;
    r.h.dl = dl;
    dos::intdos(&r, &r);
    return r.h.dl;
}

}  // namespace

// DOS only looks for Ctrl-C during character I/O while we run; the event
// wait keeps the periodic interrupt going for about 71 minutes.
void timer_init() {
    ctrl_flg = ctrl_break(0, 0);
    ctrl_break(1, 0);
    timer_flg = dos::data_alloc(1);
    timer_on();
    timevect = dos::_dos_getvect(0x70);
    dos::_dos_setvect(0x70, dos::isr_address(Timer_Cnt));
    timersts = 1;
}

// Safe to call twice: the same vector and state go back again.
void timer_end() {
    if (timersts == 0) return;
    timer_off();
    dos::_dos_setvect(0x70, timevect);
    ctrl_break(1, uint8_t(ctrl_flg));
}

uint32_t timer_get() {
    timer_on();
    return timercnt;
}

// Waits until wt ticks have passed since `timer` (unsigned, so a wrap of
// the counter does no harm).
void timered_delay(uint32_t timer, int wt) {
    timer_on();
    if (wt <= 0) return;
    while (timercnt - timer < uint32_t(wt)) dos::_enable();
}

// 1 once more than wt ticks have passed since *timer1. A negative wt first
// restarts *timer1 from now.
uint8_t timered_pass(int32_t wt, uint32_t* timer1) {
    timer_on();
    uint32_t now = timercnt;
    if (wt < 0) *timer1 = now;
    return *timer1 + uint32_t(wt) < now ? 1 : 0;
}

}  // namespace opening
