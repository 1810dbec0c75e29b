// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/audio.h"

#include <algorithm>
#include <cmath>

namespace pc {

void Audio::add(std::shared_ptr<AudioSource> source) { sources_.push_back(std::move(source)); }

// Matches by address and drops only this list's share; an unknown pointer changes nothing.
void Audio::remove(const AudioSource* source) {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [source](const std::shared_ptr<AudioSource>& s) { return s.get() == source; }),
                   sources_.end());
}

void Audio::render(int64_t first, int frames, int16_t* out) {
    // Sources add into the buffer, so it must start silent on each call.
    mixbuf_.assign(size_t(frames) * 2, 0.0f);
    for (size_t i = 0; i < sources_.size();) {
        if (sources_[i]->mix(first, frames, mixbuf_.data())) ++i;
        else sources_.erase(sources_.begin() + long(i));
    }
    for (size_t i = 0; i < mixbuf_.size(); ++i) {
        // Summed sources can pass full scale: 1.5 becomes 32767 instead of overflowing int16_t.
        float v = std::clamp(mixbuf_[i], -1.0f, 1.0f);
        out[i] = int16_t(std::lround(v * 32767.0f));
    }
}

}  // namespace pc
