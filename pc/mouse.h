// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse driver (INT 33h), with position and limits in the pixels of the
// current video mode's virtual screen (640 x 480 in mode 12h, 640 x 200 in
// text mode). It draws no cursor of its own; the show/hide counter is kept.
// Without a driver (MachineConfig::mouse false) INT 33h points at a BIOS
// stub that returns every register unchanged, so function 0 answers AX = 0.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace pc {

class Mouse {
public:
    explicit Mouse(Machine& m);
    bool present() const { return present_; }
    // The host pointer is over screen pixel (x, y) of the 640 x 480 display.
    void host_move(int x, int y);
    // Button 0 left, 1 right.
    void host_button(int button, bool down);

    // The driver's functions (INT 33h AX): see mouse.cpp.
    void call(dos::IntFrame& f);

    // State, for tests and the front end.
    int x() const { return x_; }
    int y() const { return y_; }
    int buttons() const { return buttons_; }
    int cursor_counter() const { return cursor_; }
    int screen_height() const { return screen_h_; }  // of the virtual screen

private:
    struct ButtonLog {
        uint16_t count = 0;
        int x = 0, y = 0;  // where it last happened
    };
    void reset();
    void move_to(int x, int y);
    void report(dos::IntFrame& f, ButtonLog (&logs)[2]);

    Machine& m_;
    bool present_ = false;
    int x_ = 0, y_ = 0;
    int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
    int screen_h_ = 200;  // height of the virtual screen set at reset
    int buttons_ = 0;     // bit 0 left, bit 1 right
    int cursor_ = -1;     // shown while 0
    int mickeys_x_ = 0, mickeys_y_ = 0;
    ButtonLog presses_[2], releases_[2];
};

}  // namespace pc
