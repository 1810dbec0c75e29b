// SNDPLAY.COM, the machine's built-in sound player for batch files:
//   SNDPLAY.COM file [switches]
// reads the sound file through DOS (so only from the machine's drives),
// plays it through the machine's sound output and returns when it has
// played to its end in machine time. Switches ("/msg") are ignored. Status
// 0 after playing, 1 (with a one-line message) when the file is missing or
// cannot be decoded. Any format libsndfile reads is taken (WAV above all).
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
    SoundClip(std::vector<float> stereo, int rate, int64_t start);
    bool mix(int64_t first, int frames, float* out) override;
    int64_t end_frame() const { return end_; }  // first stream frame after the sound

private:
    std::vector<float> samples_;  // interleaved left, right at rate_
    int rate_;
    int64_t start_, end_;
};

// Decodes a whole sound file held in memory into interleaved stereo frames;
// false with a short reason on failure.
bool decode_sound(const std::vector<uint8_t>& file, std::vector<float>& stereo, int& rate, std::string& why);

}  // namespace pc
