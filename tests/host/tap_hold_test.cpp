// SPDX-License-Identifier: GPL-2.0-or-later
// The host's tap hold: a release that comes too soon after its press is
// handed to the machine once the press has lasted the shortest click; the
// rest goes through as it comes, each button's events in their order.
#include "host/tap_hold.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::kMilli;

struct Event {
    int button;
    bool down;
    pc::Nanos seen, delivered;  // machine times
};

TEST(TapHold, AReleaseTooSoonWaitsForTheShortestClickAndOrderIsKept) {
    constexpr pc::Nanos kHold = host::TapHold::kShortestClick;
    static_assert(kHold == 50 * kMilli);
    const pc::Nanos t = 1000 * kMilli;
    struct Case {
        const char* what;
        std::vector<Event> events;
    } cases[] = {
        {"a tap: press and release at one instant", {{0, true, t, t}, {0, false, t, t + kHold}}},
        {"a short click", {{1, true, t, t}, {1, false, t + 10 * kMilli, t + kHold}}},
        {"a click as long as the hold", {{0, true, t, t}, {0, false, t + kHold, t + kHold}}},
        {"a long click", {{0, true, t, t}, {0, false, t + 300 * kMilli, t + 300 * kMilli}}},
        {"a double tap: the second press waits for the first release",
         {{0, true, t, t},
          {0, false, t, t + kHold},
          {0, true, t + 20 * kMilli, t + kHold},
          {0, false, t + 20 * kMilli, t + 2 * kHold}}},
        {"the buttons are held apart",
         {{0, true, t, t}, {1, true, t, t}, {0, false, t, t + kHold}, {1, false, t + 70 * kMilli, t + 70 * kMilli}}},
        {"a release with no press seen", {{1, false, t, t}}},
        {"a button the machine has not: as it comes", {{2, true, t, t}, {2, false, t, t}}},
    };
    for (const Case& c : cases) {
        host::TapHold hold;
        for (const Event& e : c.events)
            EXPECT_EQ(hold.when(e.button, e.down, e.seen), e.delivered)
                << c.what << ": button " << e.button << (e.down ? " down" : " up") << " at " << e.seen;
    }
}

}  // namespace
