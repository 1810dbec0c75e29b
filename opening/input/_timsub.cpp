// SPDX-License-Identifier: GPL-2.0-or-later
// The interrupt side of the timer: the INT 70h handler and the BIOS event
// wait that keeps the periodic interrupt running.
#include "opening/input/input.h"

namespace opening {

FarPtr VECT;

// The values above as the program is loaded.
void reset_timsub() { fresh(VECT); }

namespace {

// INT 15h function 83h with ES:BX at timer_flg. A start while a wait is
// still running is refused by the BIOS; the answer is not looked at.
void event_wait(uint8_t al, uint16_t cx, uint16_t dx) {
    if (timer_flg.is_null()) timer_flg = dos::data_alloc(1);  // never let the BIOS post to 0:0
    dos::REGS r{};
    dos::SREGS s{};
    dos::segread(&s);
    r.h.ah = 0x83;
    r.h.al = al;
    r.x.cx = cx;
    r.x.dx = dx;
    r.x.bx = timer_flg.off;
    s.es = timer_flg.seg;
    dos::int86x(0x15, &r, &r, &s);
}

}  // namespace

// Every tenth periodic interrupt is a tick; the BIOS handler behind us
// acknowledges the interrupt and counts the wait down.
void Timer_Cnt(dos::IntFrame& f) {
    if (++timerclock == 10) {
        timerclock = 0;
        ++timercnt;
    }
    VECT = timevect;
    dos::_chain_intr(VECT, f);
}

// The longest wait, FFFFh:FFFFh microseconds.
void timer_on() {
    if (!timer_flg.is_null()) dos::pokeb(timer_flg.seg, timer_flg.off, 0);
    event_wait(0x00, 0xFFFF, 0xFFFF);
}

void timer_off() { event_wait(0x01, 0x0000, 0x0001); }

}  // namespace opening
