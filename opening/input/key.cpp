// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the keyboard as held-down flags: the hook's flags, Shift and Ctrl
// from the BIOS, and one typed key dropped per read so none pile up.
#include "opening/input/input.h"

namespace opening {

namespace {

dos::REGS int16(uint8_t ah) {
    dos::REGS r{};
    r.h.ah = ah;
    dos::int86(0x16, &r, &r);
    return r;
}

}  // namespace

void key_init() {
    KeyCode = KCH{};
    KeyInit();
}

void key_end() { KeyEnd(); }

void key_scan(KCH* code) {
    *code = KeyCode;
    if (!(int16(0x01).x.flags & dos::FLAG_ZERO)) int16(0x00);
    uint8_t state = int16(0x02).h.al;
    code->shift = (state & 0x03) ? 1 : 0;  // right or left Shift
    code->ctrl = (state & 0x04) ? 1 : 0;
}

// Until every direction and action key is let go; Shift, Ctrl and the page
// keys do not count.
void key_scanoff(KCH* code) {
    do key_scan(code);
    while (code->up | code->down | code->left | code->right | code->b1 | code->b2 | code->ret | code->esc);
}

int pc98key(int mode) { return 0; }
int KeyTouch() { return 0; }
void tst(int x) {}
void tst_cp(int x) {}

void tst_b(int x) {
    tst(x);
    dos::exit(0);
}

void tst_cb(int x) {
    tst_cp(x);
    dos::exit(0);
}

}  // namespace opening
