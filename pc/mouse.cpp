// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/mouse.h"

#include <algorithm>

#include "pc/vga.h"

namespace pc {

namespace {

void int33(dos::IntFrame& f) { Machine::current().mouse().call(f); }
void int33_absent(dos::IntFrame&) {}

// Height of the driver's virtual screen in a video mode.
// clang-format off
int virtual_height(uint8_t mode) { return (mode == 0x11 || mode == 0x12) ? 480 : mode == 0x10 || mode == 0x0F ? 350 : 200; }
// clang-format on

}  // namespace

Mouse::Mouse(Machine& m) : m_(m), present_(m.config().mouse) {
    m.set_vector(0x33, m.bios_isr(present_ ? &int33 : &int33_absent));
    reset();
}

// Function 0: centre, whole-screen limits, cursor hidden, buttons up.
void Mouse::reset() {
    screen_h_ = virtual_height(m_.vga().video_mode());
    min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = screen_h_ - 1;
    x_ = 320, y_ = screen_h_ / 2;
    // The buttons are the mouse's own state: one held through a reset still reads as held.
    cursor_ = -1;
    mickeys_x_ = mickeys_y_ = 0;
    for (int b = 0; b < 2; ++b) presses_[b] = releases_[b] = {};
}

void Mouse::move_to(int x, int y) {
    x_ = std::clamp(x, min_x_, max_x_);
    y_ = std::clamp(y, min_y_, max_y_);
}

void Mouse::host_move(int x, int y) {
    if (!present_) return;
    int old_x = x_, old_y = y_;
    // The host sees the display: 480 lines in mode 12h, 400 in text mode.
    int display_h = m_.vga().video_mode() == 0x12 ? 480 : 400;
    int vy = y * screen_h_ / display_h;
    // Motion in mickeys: 8 per 8 pixels across, 16 per 8 lines down.
    mickeys_x_ += x - old_x;
    mickeys_y_ += (vy - old_y) * 2;
    move_to(x, vy);
    if (x_ != old_x || y_ != old_y) m_.note_activity();
}

void Mouse::host_button(int button, bool down) {
    if (!present_ || button < 0 || button > 1) return;
    int bit = 1 << button;
    if (bool(buttons_ & bit) == down) return;
    buttons_ ^= bit;
    ButtonLog& log = down ? presses_[button] : releases_[button];
    ++log.count;
    log.x = x_, log.y = y_;
    m_.note_activity();
}

// Functions 5 and 6: the buttons held now, and the button's count of presses
// (or releases) since the last such call and where the last one happened;
// the count is then cleared. A press and its release between two reads of
// function 3 leave the held state as it was and show only here.
void Mouse::report(dos::IntFrame& f, ButtonLog (&logs)[2]) {
    int b = f.r.x.bx;
    f.r.x.ax = uint16_t(buttons_);
    if (b < 0 || b > 1) {
        f.r.x.bx = f.r.x.cx = f.r.x.dx = 0;
        return;
    }
    f.r.x.bx = logs[b].count;
    f.r.x.cx = uint16_t(logs[b].x);
    f.r.x.dx = uint16_t(logs[b].y);
    logs[b].count = 0;
}

void Mouse::call(dos::IntFrame& f) {
    auto limits = [](int a, int b, int& lo, int& hi) {
        lo = std::min(a, b);
        hi = std::max(a, b);
    };
    switch (f.r.x.ax) {
        case 0x00:  // reset and detect
        case 0x21:  // software reset
            reset();
            f.r.x.ax = 0xFFFF;
            f.r.x.bx = 2;
            break;
        case 0x01:
            if (cursor_ < 0) ++cursor_;
            break;                    // show cursor
        case 0x02: --cursor_; break;  // hide cursor
        case 0x03:                    // position and the buttons held at the call: a poll
            f.r.x.bx = uint16_t(buttons_);
            f.r.x.cx = uint16_t(x_);
            f.r.x.dx = uint16_t(y_);
            m_.poll();
            break;
        case 0x04: move_to(int16_t(f.r.x.cx), int16_t(f.r.x.dx)); break;  // set cursor position
        case 0x05: report(f, presses_); break;                            // button press data
        case 0x06: report(f, releases_); break;                           // button release data
        case 0x07:                                                        // horizontal limits
            limits(int16_t(f.r.x.cx), int16_t(f.r.x.dx), min_x_, max_x_);
            move_to(x_, y_);
            break;
        case 0x08:  // vertical limits
            limits(int16_t(f.r.x.cx), int16_t(f.r.x.dx), min_y_, max_y_);
            move_to(x_, y_);
            break;
        case 0x0B:  // motion since the last call
            f.r.x.cx = uint16_t(mickeys_x_);
            f.r.x.dx = uint16_t(mickeys_y_);
            mickeys_x_ = mickeys_y_ = 0;
            m_.poll();
            break;
        default: break;  // not offered: registers unchanged
    }
}

}  // namespace pc
