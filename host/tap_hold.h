// SPDX-License-Identifier: GPL-2.0-or-later
// A tap held for the machine: a quick tap in the window or on a touchpad
// reaches the host as a press and a release at one instant, where a finger
// on a real button holds it for a while. A program that polls the buttons
// would never see such a tap down, so the front ends hand a release that
// comes too soon after its press to the machine only once the press has
// lasted kShortestClick of machine time. Presses, and releases of buttons
// held longer, go through as they come. Everything a button does keeps its
// order: an event never goes before the one ahead of it.
#pragma once
#include <array>

#include "pc/machine.h"

namespace host {

class TapHold {
public:
    // About the shortest physical click.
    static constexpr pc::Nanos kShortestClick = 50 * pc::kMilli;

    // The machine time at which a change of `button` (0 left, 1 right) that
    // the host saw at machine time `now` is to reach the machine.
    pc::Nanos when(int button, bool down, pc::Nanos now);

private:
    struct Button {
        pc::Nanos pressed = 0;  // when its last press reaches the machine
        pc::Nanos last = 0;     // when its last change reaches the machine
    };
    std::array<Button, 2> buttons_{};
};

}  // namespace host
