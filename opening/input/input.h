// SPDX-License-Identifier: GPL-2.0-or-later
// Timer and input: the tick counter on the clock's periodic interrupt, the
// held-key flags from the keyboard intercept, the mouse with its software
// cursor.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

// ---- timer: 102.4 ticks a second --------------------------------------------------
extern uint32_t timercnt;    // the tick counter; written only by Timer_Cnt
extern uint32_t timerclock;  // periodic interrupts since the last tick, 0-9
extern uint8_t timersts;     // 1 once timer_init has hooked INT 70h
extern FarPtr timer_flg;     // the event-wait byte (BIOS sets bit 7), in the data segment
extern FarPtr timevect;      // INT 70h as timer_init found it
extern int16_t ctrl_flg;     // DOS Ctrl-Break checking as timer_init found it
extern FarPtr VECT;          // where Timer_Cnt passes the interrupt on

void timer_init();
void timer_end();
void timer_on();
void timer_off();
uint32_t timer_get();
void timered_delay(uint32_t timer, int wt);
uint8_t timered_pass(int32_t wt, uint32_t* timer1);
void Timer_Cnt(dos::IntFrame& f);

// ---- keyboard: held-down flags, 0 or 1 --------------------------------------------
struct KCH {
    int8_t up, down, left, right;
    int8_t b1;              // Z
    int8_t b2;              // X
    int8_t ret;             // Enter
    int8_t esc;             // Esc or Insert
    int8_t shift;           // either Shift, from the BIOS shift state
    int8_t ctrl;            // Ctrl, from the BIOS shift state
    int8_t rol_up, rol_dn;  // Page Up, Page Down
};
extern KCH KeyCode;     // kept by KeyIntGet while the hook is in
extern FarPtr KEYVECT;  // INT 15h as KeyInit found it

void key_init();
void key_end();
void KeyInit();
void KeyEnd();
void KeyIntGet(dos::IntFrame& f);
void key_scan(KCH* code);
void key_scanoff(KCH* code);
// Left from the other machine; nothing to do here.
int pc98key(int mode);
int KeyTouch();
void tst(int x);
void tst_cp(int x);
void tst_b(int x);
void tst_cb(int x);

// ---- mouse and cursor ----------------------------------------------------------------
// Registers of one driver call. After function 3: reg_ax/reg_bx -1 while the
// left/right button is down, reg_cx x in pixels, reg_dx y in lines.
struct mouseinfo {
    int16_t reg_ax, reg_bx, reg_cx, reg_dx;
};

// Mouse and keys together, as programs read them after mouse_status.
struct MSSH {
    int16_t mx, my;  // pointer, pixels and lines
    int16_t b1, b2;  // -1 while the left/right button (or its key) is down
    int16_t vx, vy;  // not kept
    KCH k_code;
};

// A cursor move for MsCursor.
struct MSTH {
    uint16_t curno;
    GBH* mgbh;        // the shape sheet
    GBH* bgbh;        // the saved background
    uint16_t sx, sy;  // new position, pixels and lines
    uint16_t ox, oy;  // old position, bytes and lines
    uint16_t lx, ly;  // cursor size, bytes and lines
};

extern MSSH ms_sts;
extern mouseinfo mi;
extern int16_t mousedriver;
extern int16_t ms_curflg;
extern int16_t ms_ptno;
extern int16_t ms_ox, ms_oy;
extern int16_t ms_mvx1, ms_mvy1, ms_mvx2, ms_mvy2;
extern GBH Mouse_Head;  // shapes: 80 bytes x 64 lines, 20 cells of 4 x 32 in each of two rows
extern GBH MSGet_Head;  // background under the cursor: 5 bytes x 32 lines

int16_t pc98mouse(int cmd, mouseinfo* ms);
int16_t mouse_init();
int16_t mouse98(int cmd);
void mouse_status();
void mouse_move(int x, int y);
void mouse_movelimit(int sx, int sy, int ex, int ey);
void mouse_limitget(int* sx, int* sy, int* ex, int* ey);
void mouse_on();
void mouse_off();
int16_t mouse_leftb();
int16_t mouse_rightb();
void mouse_locate(int* x, int* y);
void mouse_pause();
void mouse_offwait();
void mouse_curput();
void mouse_curers();
void mouse_curchg(int no);
int16_t mouse_curget();
void MsCursor(MSTH* ms);
void Mouse_draw(GBH* pgbh, unsigned sx, unsigned sy, unsigned rx, unsigned ry, unsigned lx, unsigned ly);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_key();
void reset_timer();
void reset_mouse();
void reset_timsub();

}  // namespace opening
