// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/tap_hold.h"

#include <algorithm>

namespace host {

pc::Nanos TapHold::when(int button, bool down, pc::Nanos now) {
    if (button < 0 || button >= int(buttons_.size())) return now;
    Button& b = buttons_[size_t(button)];
    // After a tap at 100 ms, whose release moves to 150, a press seen at 120 also waits until 150,
    // keeping order.
    pc::Nanos at = std::max(now, b.last);
    if (down) b.pressed = at;
    else at = std::max(at, b.pressed + kShortestClick);
    b.last = at;
    return at;
}

}  // namespace host
