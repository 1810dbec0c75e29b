// The mouse driver (INT 33h), with position and limits in screen pixels.
#pragma once
#include "pc/machine.h"

namespace pc {

class Mouse {
public:
    explicit Mouse(Machine& m);
    bool present() const { return present_; }
    // The host pointer is over screen pixel (x, y) of the display.
    void host_move(int x, int y);
    // Button 0 left, 1 right.
    void host_button(int button, bool down);

private:
    Machine& m_;
    bool present_ = false;
};

}  // namespace pc
