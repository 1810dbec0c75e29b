// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/display_sampler.h"

#include <algorithm>
#include <utility>

#include "pc/vga.h"

namespace host {

// A chain of scheduled ticks samples the display: attach stores the callbacks and books the first
// tick, and each tick books the next until stop is called. The sampler and the machine must stay
// in place while a tick is booked.
void DisplaySampler::attach(pc::Machine& m, Sink sink, std::function<bool()> has_frame) {
    sink_ = std::move(sink);
    has_frame_ = std::move(has_frame);
    int64_t k = (m.now() * kPerSecond + pc::kSecond - 1) / pc::kSecond;
    m.schedule(time_of(k), [this, &m, k] { tick(m, k); });
}

void DisplaySampler::tick(pc::Machine& m, int64_t k) {
    if (stopped_) return;
    uint64_t gen = m.vga().generation();
    if (!has_frame_() || gen != last_generation_) {
        last_generation_ = gen;
        int w = 0, h = 0;
        m.vga().render(rgb_, w, h);
        sink_(rgb_.data(), w, h, k);
    }
    // At least k + 1, so one grid point is never sampled twice.
    int64_t next = std::max(k + 1, m.now() * kPerSecond / pc::kSecond + 1);
    m.schedule(time_of(next), [this, &m, next] { tick(m, next); });
}

}  // namespace host
