// SPDX-License-Identifier: GPL-2.0-or-later
// The display sampled for the recorders on a grid of 60 points a second of
// machine time: at each point where the display may have changed since the
// last sample (or while the recorder has no frame yet), the frame is
// rendered and handed on with the point's index. A late point skips the
// points it missed.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/machine.h"

namespace host {

class DisplaySampler {
public:
    static constexpr int kPerSecond = 60;
    // The frame `rgb` (w x h, 8-bit RGB) at grid point k.
    using Sink = std::function<void(const uint8_t* rgb, int w, int h, int64_t k)>;

    static pc::Nanos time_of(int64_t k) { return k * pc::kSecond / kPerSecond; }
    // Samples `m` from the first grid point at or after now. `has_frame`
    // tells whether the recorder holds a frame already.
    void attach(pc::Machine& m, Sink sink, std::function<bool()> has_frame);
    void stop() { stopped_ = true; }

private:
    void tick(pc::Machine& m, int64_t k);

    Sink sink_;
    std::function<bool()> has_frame_;
    uint64_t last_generation_ = 0;
    std::vector<uint8_t> rgb_;
    bool stopped_ = false;
};

}  // namespace host
