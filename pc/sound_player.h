// SPDX-License-Identifier: GPL-2.0-or-later
// SNDPLAY.COM, the machine's built-in sound player for batch files:
//   SNDPLAY.COM file [switches]
// reads the sound file through DOS (so only from the machine's drives),
// plays it through the machine's sound output and returns when it has
// played to its end in machine time. Switches ("/msg") are ignored. Status
// 0 after playing, 1 (with a one-line message) when the file is missing or
// cannot be decoded. Any format libsndfile reads is taken (WAV above all),
// at any rate (converted to the stream's with libsamplerate).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/audio.h"

namespace pc {

int sound_player_main(int argc, char** argv);

// A decoded sound that plays once from stream frame `start`.
class SoundClip : public AudioSource {
public:
    // `stereo`: interleaved left, right at the stream's rate.
    SoundClip(std::vector<float> stereo, int64_t start);
    bool mix(int64_t first, int frames, float* out) override;
    int64_t end_frame() const { return end_; }  // first stream frame after the sound

private:
    std::vector<float> samples_;
    int64_t start_, end_;
};

}  // namespace pc
