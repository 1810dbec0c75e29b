// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's sound output: sources that play in machine time (the CD
// drive's audio, the command interpreter's sound player) mixed into one
// 44.1 kHz stereo stream that the host front end pulls (sound device, WAV
// file). Frame f of the stream is machine time f / 44100 s.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/machine.h"

namespace pc {

constexpr int kAudioRate = 44100;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Adds `frames` stereo frames starting at stream frame `first` into
    // `out` (interleaved left, right; full scale is +-1.0). Returns false
    // once the source has nothing more to play; it is then dropped.
    virtual bool mix(int64_t first, int frames, float* out) = 0;
};

class Audio {
public:
    Audio() = default;
    void add(std::shared_ptr<AudioSource> source);
    void remove(const AudioSource* source);
    // Renders frames [first, first + frames) of the stream as 16-bit stereo.
    void render(int64_t first, int frames, int16_t* out);
    static int64_t frame_at(Nanos t) { return t * kAudioRate / kSecond; }
    static Nanos time_of(int64_t frame) { return frame * kSecond / kAudioRate; }
    bool active() const { return !sources_.empty(); }

private:
    std::vector<std::shared_ptr<AudioSource>> sources_;
    std::vector<float> mixbuf_;
};

}  // namespace pc
