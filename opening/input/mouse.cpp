// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse: the driver's position and buttons with the keyboard flags
// folded in (cursor keys move the pointer, Z/Enter and X/Esc press its
// buttons), and our own cursor on the planar screen, since the driver's
// is kept hidden.
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"

namespace opening {

MSSH ms_sts;
mouseinfo mi;
int16_t mousedriver;
int16_t ms_curflg;
int16_t ms_ptno;
int16_t ms_ox, ms_oy;
int16_t ms_mvx1, ms_mvy1, ms_mvx2, ms_mvy2;
GBH Mouse_Head;
GBH MSGet_Head;

// The values above as the program is loaded.
void reset_mouse() {
    fresh(ms_sts, mi, mousedriver, ms_curflg, ms_ptno, ms_ox);
    fresh(ms_oy, ms_mvx1, ms_mvy1, ms_mvx2, ms_mvy2, Mouse_Head, MSGet_Head);
}

namespace {

constexpr int kCurLx = 4, kCurLy = 32;  // one shape: 32 x 32 pixels
constexpr int kSaveLx = 5;              // the background: 40 pixels, for any pixel shift
constexpr int kPageLines = 400;

// Without a driver a click is a key: Enter, Esc or Space from the BIOS
// buffer, so that a prompt can still be answered.
void wait_click_key() {
    for (;;) {
        dos::REGS r{};
        r.h.ah = 0x01;
        dos::int86(0x16, &r, &r);
        if (r.x.flags & dos::FLAG_ZERO) continue;
        r.h.ah = 0x00;
        dos::int86(0x16, &r, &r);
        if (r.h.al == 0x0D || r.h.al == 0x1B || r.h.al == ' ') return;
    }
}

}  // namespace

// Nothing is prepared without a driver.
int16_t mouse_init() {
    if (pc98mouse(0, &mi) == 0) {
        mousedriver = 0;
        return 0;
    }
    mousedriver = 1;
    ms_curflg = ms_ptno = ms_ox = ms_oy = 0;
    gGbhAlloc(&Mouse_Head, 80, 64);
    gGraLoad(&Mouse_Head, "ms_cur", 0, FarPtr(), nullptr);
    gGbhAlloc(&MSGet_Head, kSaveLx, kCurLy);
    gGetXy(&MSGet_Head, uint16_t(ms_ox / 8), uint16_t(ms_oy));
    pc98mouse(2, &mi);  // the driver's own cursor stays hidden
    mouse_move(0, 0);
    mouse_movelimit(0, 0, 639, 399);
    return 1;
}

// Keys first: the cursor keys move the pointer by 1 (10 with Shift), then
// the driver call, then the action keys press the buttons. A shown cursor
// follows the pointer.
int16_t mouse98(int cmd) {
    KCH& k = ms_sts.k_code;
    key_scan(&k);
    int step = k.shift ? 10 : 1;
    bool moved = false;
    if (k.up) mi.reg_dx = int16_t(mi.reg_dx - step), moved = true;
    if (k.down) mi.reg_dx = int16_t(mi.reg_dx + step), moved = true;
    if (k.right) mi.reg_cx = int16_t(mi.reg_cx + step), moved = true;
    if (k.left) mi.reg_cx = int16_t(mi.reg_cx - step), moved = true;
    if (moved && mousedriver) {
        mouseinfo to = mi;
        pc98mouse(4, &to);
    }
    int16_t result;
    if (mousedriver == 0) {
        mi = mouseinfo{};
        result = -1;
    } else {
        result = pc98mouse(cmd, &mi);
    }
    if (k.b1 || k.ret) mi.reg_ax = -1;
    if (k.b2 || k.esc) mi.reg_bx = -1;
    if (ms_curflg && (ms_ox != mi.reg_cx || ms_oy != mi.reg_dx)) {
        MSTH ms = {
            uint16_t(ms_ptno), &Mouse_Head, &MSGet_Head, uint16_t(mi.reg_cx), uint16_t(mi.reg_dx), uint16_t(ms_ox / 8),
            uint16_t(ms_oy),   kCurLx,      kCurLy};
        MsCursor(&ms);
        ms_ox = mi.reg_cx;
        ms_oy = mi.reg_dx;
    }
    return result;
}

// Without a driver ms_sts keeps what it had.
void mouse_status() {
    if (mousedriver == 0) {
        mi = mouseinfo{};
        return;
    }
    mouse98(3);
    ms_sts.mx = mi.reg_cx;
    ms_sts.my = mi.reg_dx;
    ms_sts.b1 = mi.reg_ax;
    ms_sts.b2 = mi.reg_bx;
}

void mouse_move(int x, int y) {
    if (ms_curflg) mouse_curers();
    mi.reg_cx = int16_t(x);
    mi.reg_dx = int16_t(y);
    mouse98(4);
    if (ms_curflg) mouse_curput();
}

void mouse_movelimit(int sx, int sy, int ex, int ey) {
    mi.reg_cx = int16_t(sx);
    mi.reg_dx = int16_t(ex);
    mouse98(7);
    mi.reg_cx = int16_t(sy);
    mi.reg_dx = int16_t(ey);
    mouse98(8);
    ms_mvx1 = int16_t(sx);
    ms_mvy1 = int16_t(sy);
    ms_mvx2 = int16_t(ex);
    ms_mvy2 = int16_t(ey);
    mouse_status();
}

void mouse_limitget(int* sx, int* sy, int* ex, int* ey) {
    *sx = ms_mvx1;
    *sy = ms_mvy1;
    *ex = ms_mvx2;
    *ey = ms_mvy2;
}

void mouse_on() {
    if (!mousedriver || ms_curflg) return;
    mouse_off();
    ms_curflg = 1;
    mouse_curput();
}

void mouse_off() {
    if (!mousedriver) return;
    mouse_curers();
    ms_curflg = 0;
}

// 1 if the button was down, once it has been let go.
int16_t mouse_leftb() {
    mouse_status();
    if (mi.reg_ax == 0) return 0;
    do mouse_status();
    while (mi.reg_ax != 0);
    return 1;
}

int16_t mouse_rightb() {
    mouse_status();
    if (mi.reg_bx == 0) return 0;
    do mouse_status();
    while (mi.reg_bx != 0);
    return 1;
}

// In 8 x 16 character cells.
void mouse_locate(int* x, int* y) {
    mouse_status();
    *x = mi.reg_cx / 8;
    *y = mi.reg_dx / 16;
}

// A click: the buttons let go first, then one pressed and let go (or Ctrl).
void mouse_pause() {
    if (!mousedriver) {
        wait_click_key();
        return;
    }
    int16_t l, r;
    do {
        l = mouse_leftb();
        r = mouse_rightb();
    } while (l || r);
    for (bool first = true;; first = false) {
        if (mouse_leftb() || mouse_rightb()) return;
        if (!first && ms_sts.k_code.ctrl) return;
    }
}

void mouse_offwait() {
    for (;;) {
        if (ms_sts.k_code.ctrl) return;
        if (mouse_leftb() + mouse_rightb() == 0) return;
    }
}

// Puts the background back where the cursor is, then saves it at the
// pointer; it is saved even while the cursor is hidden, so that the first
// mouse_on finds a valid area.
void mouse_curers() {
    if (ms_curflg) gPicXy(&MSGet_Head, uint16_t(ms_ox / 8), uint16_t(ms_oy), 0, 0, kSaveLx, kCurLy);
    gGetXy(&MSGet_Head, uint16_t(mi.reg_cx / 8), uint16_t(mi.reg_dx));
    ms_ox = mi.reg_cx;
    ms_oy = mi.reg_dx;
}

// Only the lines above the bottom of the page are drawn.
void mouse_curput() {
    int n = kPageLines - mi.reg_dx;
    if (n < 1) n = 1;
    if (n > kCurLy) n = kCurLy;
    if (ms_curflg)
        Mouse_draw(&Mouse_Head, uint16_t(mi.reg_cx), uint16_t(mi.reg_dx), (ms_ptno * kCurLx) % 80,
                   (ms_ptno * kCurLx) / 80 * kCurLy, kCurLx, unsigned(n));
}

void mouse_curchg(int no) {
    mouse_curers();
    ms_ptno = int16_t(no);
    mouse_curput();
}

int16_t mouse_curget() { return ms_ptno; }

// The record says the same as the globals, which the two routines use.
void MsCursor(MSTH* ms) {
    mouse_curers();
    mouse_curput();
}

}  // namespace opening
