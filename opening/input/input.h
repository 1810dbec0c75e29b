// Timer and input: the tick counter on the clock's periodic interrupt and
// the mouse state, as far as the effects use them.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

// ---- timer: 102.4 ticks a second --------------------------------------------------
extern uint32_t timercnt;    // the tick counter; written only by Timer_Cnt

void timer_on();
uint32_t timer_get();
void timered_delay(uint32_t timer, int wt);

// ---- keyboard: held-down flags, 0 or 1 --------------------------------------------
struct KCH {
    int8_t up, down, left, right;
    int8_t b1;     // Z
    int8_t b2;     // X
    int8_t ret;    // Enter
    int8_t esc;    // Esc or Insert
    int8_t shift;  // either Shift, from the BIOS shift state
    int8_t ctrl;   // Ctrl, from the BIOS shift state
    int8_t rol_up, rol_dn;  // Page Up, Page Down
};

// ---- mouse ---------------------------------------------------------------------------
// Mouse and keys together, as programs read them after mouse_status.
struct MSSH {
    int16_t mx, my;  // pointer, pixels and lines
    int16_t b1, b2;  // -1 while the left/right button (or its key) is down
    int16_t vx, vy;  // not kept
    KCH k_code;
};

extern MSSH ms_sts;
void mouse_status();

}  // namespace opening
