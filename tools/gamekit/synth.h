// SPDX-License-Identifier: GPL-2.0-or-later
// A small synthesiser for the demo's music and sound effects: two-operator
// FM and additive voices with envelopes, noise drums, filters and a room
// reverb, mixed into a stereo buffer; and the buffer encoded as a WAV or
// FLAC file through libsndfile. Deterministic: same calls, same samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamekit::synth {

// Interleaved stereo samples, full scale +-1.
struct Mix {
    int rate;
    std::vector<float> s;
    Mix(int sample_rate, double seconds) : rate(sample_rate), s(size_t(seconds * sample_rate) * 2, 0.f) {}
    size_t frames() const { return s.size() / 2; }
    double seconds() const { return double(frames()) / rate; }
    // Adds a sample at frame i with equal-power panning (-1 left, +1 right).
    void add(size_t i, float v, float pan) {
        if (i >= frames()) return;
        s[2 * i] += v * (0.7071f - 0.7071f * pan * 0.85f);
        s[2 * i + 1] += v * (0.7071f + 0.7071f * pan * 0.85f);
    }
};

// Attack, decay, sustain level, release (seconds). A note's level at time t
// after its start when its key is held for `held` seconds.
struct Adsr {
    float a, d, s, r;
    float at(double t, double held) const;
    double tail() const { return r; }
};

// Two-operator FM: a modulator at ratio x the note's frequency modulates
// the carrier's phase; the index glides from `index` to `index_end` over
// `index_time` seconds. Optional vibrato after a delay, and a second
// detuned carrier for width.
struct FmPatch {
    float ratio = 1.f;
    float index = 1.f, index_end = 1.f, index_time = 0.2f;
    float feedback = 0.f;  // modulator self-feedback
    Adsr env{0.01f, 0.1f, 0.8f, 0.1f};
    float vibrato_hz = 0.f, vibrato_depth = 0.f, vibrato_delay = 0.3f;
    float detune_cents = 0.f;  // a second carrier this many cents up, for chorus
};

// Additive voice: harmonics 1..n with the given amplitudes, each a little
// detuned across `voices` copies, then a low-pass at `cutoff` Hz.
struct AdditivePatch {
    std::vector<float> harmonics;
    int voices = 1;
    float spread_cents = 0.f;
    float cutoff = 8000.f;
    Adsr env{0.2f, 0.3f, 0.8f, 0.5f};
};

double midi_hz(double note);

void fm_note(Mix& m, double start, double held, double hz, const FmPatch& p, float gain, float pan);
void additive_note(Mix& m, double start, double held, double hz, const AdditivePatch& p, float gain, float pan);

// Drums.
void kick(Mix& m, double start, float gain);
void snare(Mix& m, double start, float gain, float pan = 0.f);
void hat(Mix& m, double start, bool open, float gain, float pan = 0.f);
void crash(Mix& m, double start, float gain, float pan = 0.f);
void tom(Mix& m, double start, double hz, float gain, float pan = 0.f);
// Noise through a band-pass whose centre glides from `from_hz` to `to_hz`,
// swelling in and out over the duration: wind, a whoosh.
void swept_noise(Mix& m, double start, double seconds, double from_hz, double to_hz, float gain, uint32_t seed);

// A room: parallel damped combs into series all-passes per channel, added
// at `wet` to the dry sound.
void reverb(Mix& m, float room, float damp, float wet);
// Scales to the given peak (nothing for silence) and fades the last `fade` seconds.
void finish(Mix& m, float peak, double fade);

// Loudness and spectrum figures, for checks.
struct Stats {
    float peak = 0, rms = 0;
    double seconds = 0;
};
Stats stats(const Mix& m);

// File formats: 16-bit PCM WAV, or FLAC at 16 bits; mono takes the average of the channels.
enum class Format {
    Wav,
    Flac
};
bool encode(const Mix& m, Format f, int channels, std::vector<uint8_t>* out, std::string* error);
// Decodes any file libsndfile reads into a Mix (mono becomes stereo).
bool decode(const std::vector<uint8_t>& file, Mix* out, int* channels, std::string* error);

}  // namespace gamekit::synth
