// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace gamekit::synth {

namespace {

// Voices, drums and noise sweeps are summed sample by sample into one stereo buffer, which is then
// processed as a whole and turned into or read back from a sound file held in memory. Each sound
// sets up its oscillator and filter state, then hands a lambda to `render`, which places it in
// time and adds it with gain and pan. Because sounds only add, their order hardly matters, but
// `reverb` must follow the sounds it should echo, and `finish` belongs last since it fixes the
// peak and the closing fade.
constexpr double kTau = 6.283185307179586;

// xorshift32 white noise in [-1, 1].
struct Noise {
    uint32_t x;
    // Zero is a fixed point of xorshift: it would yield zeros for good, so another seed replaces
    // it.
    explicit Noise(uint32_t seed) : x(seed ? seed : 0x9E3779B9u) {}
    float next() {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return float(int32_t(x)) / 2147483648.f;
    }
};

// State-variable filter (trapezoidal form, stable up to the Nyquist rate).
struct Svf {
    double ic1 = 0, ic2 = 0;
    double low = 0, band = 0, high = 0;
    void run(double x, double hz, double q, int rate) {
        double g = std::tan(std::numbers::pi * std::min(hz, rate * 0.49) / rate), k = 1.0 / q;
        double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        double v3 = x - ic2, v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1, ic2 = 2 * v2 - ic2;
        low = v2, band = v1, high = x - k * v1 - v2;
    }
};

size_t frame_of(const Mix& m, double t) { return size_t(std::lround(std::max(0.0, t) * m.rate)); }

// Runs `sample(t)` for every frame of [start, start + seconds) and adds it.
template <class F>
void render(Mix& m, double start, double seconds, float gain, float pan, F&& sample) {
    const size_t first = frame_of(m, start);
    const size_t n = size_t(seconds * m.rate);
    for (size_t i = 0; i < n && first + i < m.frames(); ++i)
        m.add(first + i, gain * float(sample(double(i) / m.rate)), pan);
}

}  // namespace

// The release starts from the level reached at `held`, so a key let go during the attack doesn't
// jump. With a = 0.01, d = 0.1, s = 0.8, the level at 0.06 s is 1 - 0.2 * 0.05 / 0.1 = 0.9. The
// fall is squared: halfway through the release a quarter of the level is left.
float Adsr::at(double t, double held) const {
    auto before_release = [this](double u) -> double {
        if (u < a) return u / a;
        if (u < a + d) return 1.0 - (1.0 - s) * (u - a) / d;
        return s;
    };
    if (t < 0) return 0;
    if (t <= held) return float(before_release(t));
    double x = (t - held) / r;
    if (x >= 1) return 0;
    return float(before_release(held) * (1 - x) * (1 - x));
}

// Note 69 is 440 Hz and 12 notes make an octave, so 57 gives 220 Hz; fractions of a note work too.
double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

void fm_note(Mix& m, double start, double held, double hz, const FmPatch& p, float gain, float pan) {
    // Phases are counted in cycles and accumulated, not computed from t, so vibrato bends the
    // pitch without phase jumps.
    double pc = 0, pc2 = 0, pm = 0, prev = 0;
    const double detune = std::pow(2.0, p.detune_cents / 1200.0);
    // The index's glide, kept as a factor that decays by a fixed ratio each sample.
    double glide = 1;
    // After `index_time` the factor is 1/e, so the index nears its end value without having
    // reached it: from 5 towards 1 it stands at about 2.47 then.
    const double glide_step = std::exp(-1.0 / (p.index_time * m.rate));
    render(m, start, held + p.env.tail(), gain, pan, [&](double t) {
        double f = hz;
        // Depth is a fraction of the frequency and fades in over 0.3 s after the delay; 0.15 s in,
        // half of it applies.
        if (p.vibrato_depth > 0 && t > p.vibrato_delay)
            f *= 1 + p.vibrato_depth * std::min(1.0, (t - p.vibrato_delay) / 0.3) * std::sin(kTau * p.vibrato_hz * t);
        pc += f / m.rate, pm += f * p.ratio / m.rate, pc2 += f * detune / m.rate;
        double index = p.index_end + (p.index - p.index_end) * glide;
        glide *= glide_step;
        double mod = std::sin(kTau * pm + p.feedback * prev);
        prev = mod;
        double v = std::sin(kTau * pc + index * mod);
        // Halving the sum keeps two carriers within the range of one.
        if (p.detune_cents != 0) v = 0.5 * (v + std::sin(kTau * pc2 + index * mod));
        return v * p.env.at(t, held);
    });
}

void additive_note(Mix& m, double start, double held, double hz, const AdditivePatch& p, float gain, float pan) {
    // Each partial is a phasor turned by a fixed rotation every sample.
    struct Partial {
        double c, s, rc, rs, amp;
    };
    std::vector<Partial> parts;
    // Partials above 2.5 times the cutoff are left out, where the roll-off below is already under
    // 0.14; the other bound keeps them below half the sample rate, so they can't alias.
    const double limit = std::min<double>(p.cutoff * 2.5, m.rate * 0.45);
    for (int v = 0; v < p.voices; ++v) {
        // Spreads the copies evenly: three voices at 10 cents give -10, 0 and +10. A single voice
        // stays in tune and avoids dividing by zero.
        double cents = p.voices > 1 ? p.spread_cents * (2.0 * v / (p.voices - 1) - 1) : 0;
        double f = hz * std::pow(2.0, cents / 1200.0);
        for (size_t k = 0; k < p.harmonics.size(); ++k) {
            double fk = f * double(k + 1);
            if (fk > limit) break;
            double roll = 1.0 / (1.0 + std::pow(fk / p.cutoff, 2));
            // Start phases differ by copy and harmonic, so the partials don't all begin at the
            // same point of their cycle.
            double ph = kTau * (0.123 * v + 0.31 * double(k)), w = kTau * fk / m.rate;
            parts.push_back({std::cos(ph), std::sin(ph), std::cos(w), std::sin(w), p.harmonics[k] * roll / p.voices});
        }
    }
    render(m, start, held + p.env.tail(), gain, pan, [&](double t) {
        double v = 0;
        for (Partial& q : parts) {
            v += q.amp * q.s;
            // The new cosine waits in a temporary because the sine's update still needs the old
            // one.
            double c = q.c * q.rc - q.s * q.rs;
            q.s = q.s * q.rc + q.c * q.rs, q.c = c;
        }
        return v * p.env.at(t, held);
    });
}

void kick(Mix& m, double start, float gain) {
    double ph = 0;
    Noise n(11);
    render(m, start, 0.45, gain, 0, [&](double t) {
        // The pitch drops from 136 Hz towards 46 Hz, while the noise below adds a click a few
        // milliseconds long.
        ph += (46 + 90 * std::exp(-t / 0.035)) / m.rate;
        return std::sin(kTau * ph) * std::exp(-t / 0.2) + 0.25 * n.next() * std::exp(-t / 0.003);
    });
}

void snare(Mix& m, double start, float gain, float pan) {
    // Seeding from the start time makes hits at different times differ while a repeated run gives
    // the same samples: a start of 1.5 s gives seed 1507.
    Noise n(uint32_t(start * 1000) + 7);
    Svf f;
    double ph = 0;
    render(m, start, 0.32, gain, pan, [&](double t) {
        f.run(n.next(), 2400, 0.6, m.rate);
        ph += (180 + 40 * std::exp(-t / 0.02)) / m.rate;
        return 1.3 * f.band * std::exp(-t / 0.1) + 0.55 * std::sin(kTau * ph) * std::exp(-t / 0.05);
    });
}

void hat(Mix& m, double start, bool open, float gain, float pan) {
    Noise n(uint32_t(start * 977) + 3);
    Svf f;
    const double decay = open ? 0.17 : 0.03;
    render(m, start, open ? 0.5 : 0.12, gain, pan, [&](double t) {
        f.run(n.next(), 7500, 0.9, m.rate);
        return f.high * std::exp(-t / decay);
    });
}

void crash(Mix& m, double start, float gain, float pan) {
    Noise n(uint32_t(start * 311) + 5);
    Svf f, g;
    render(m, start, 2.6, gain, pan, [&](double t) {
        f.run(n.next(), 4200, 0.7, m.rate);
        g.run(f.high, 9000, 0.7, m.rate);
        // Subtracting part of the band above 9 kHz softens the top; the 2 ms ramp rounds off the
        // onset.
        return (f.high - 0.5 * g.high) * std::exp(-t / 0.8) * std::min(1.0, t / 0.002);
    });
}

void tom(Mix& m, double start, double hz, float gain, float pan) {
    double ph = 0;
    render(m, start, 0.5, gain, pan, [&](double t) {
        ph += hz * (1 + 0.6 * std::exp(-t / 0.04)) / m.rate;
        return std::sin(kTau * ph) * std::exp(-t / 0.22);
    });
}

void swept_noise(Mix& m, double start, double seconds, double from_hz, double to_hz, float gain, uint32_t seed) {
    Noise n(seed);
    Svf f;
    render(m, start, seconds, gain, 0, [&](double t) {
        double x = t / seconds;
        f.run(n.next(), from_hz * std::pow(to_hz / from_hz, x), 2.5, m.rate);
        double swell = std::sin(std::numbers::pi * x);
        return f.band * swell * swell;
    });
}

void reverb(Mix& m, float room, float damp, float wet) {
    struct Comb {
        std::vector<float> buf;
        size_t i = 0;
        float store = 0;
        float run(float x, float fb, float d) {
            float out = buf[i];
            // A one-pole low-pass inside the feedback loop: the larger `d`, the faster high
            // frequencies die away on each pass.
            store = out * (1 - d) + store * d;
            buf[i] = x + store * fb;
            i = (i + 1) % buf.size();
            return out;
        }
    };
    struct Allpass {
        std::vector<float> buf;
        size_t i = 0;
        float run(float x) {
            float b = buf[i], out = b - x;
            buf[i] = x + b * 0.5f;
            i = (i + 1) % buf.size();
            return out;
        }
    };
    // Delay lengths of a medium room at 44.1 kHz, scaled to the rate; the
    // right channel's are a little longer for width.
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int passes[] = {556, 441, 341, 225};
    // A `room` of 0 to 1 gives feedback of 0.7 to 0.98. From about 1.07 it reaches 1 and the combs
    // no longer decay.
    const float fb = room * 0.28f + 0.7f, d = damp * 0.4f;
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<Comb> cs;
        std::vector<Allpass> as;
        // At 22050 Hz the first comb is 558 samples long on the left and 569 on the right. The
        // minimum of 1 keeps the modulo and the buffer access valid at very low rates.
        auto len = [&](int n) { return std::max<size_t>(1, size_t((n + 23 * ch) * double(m.rate) / 44100.0)); };
        for (int n : combs) cs.push_back({std::vector<float>(len(n), 0.f)});
        for (int n : passes) as.push_back({std::vector<float>(len(n), 0.f)});
        // The output has the mix's length, so the reverb tail needs silence left at the end.
        std::vector<float> out(m.frames());
        for (size_t i = 0; i < m.frames(); ++i) {
            float x = (m.s[2 * i] + m.s[2 * i + 1]) * 0.015f, y = 0;
            for (Comb& c : cs) y += c.run(x, fb, d);
            for (Allpass& a : as) y = a.run(y);
            out[i] = y;
        }
        for (size_t i = 0; i < m.frames(); ++i) m.s[2 * i + ch] += out[i] * wet * 3.f;
    }
}

void finish(Mix& m, float peak, double fade) {
    float top = 0;
    for (float v : m.s) top = std::max(top, std::fabs(v));
    if (top > 0)
        for (float& v : m.s) v *= peak / top;
    // A fade longer than the mix covers all of it.
    const size_t n = std::min(m.frames(), size_t(fade * m.rate));
    for (size_t k = 0; k < n; ++k) {
        size_t i = m.frames() - n + k;
        // The last frame lands exactly on zero: four frames get 0.75, 0.5, 0.25 and 0.
        float g = 1.f - float(k + 1) / float(n);
        m.s[2 * i] *= g, m.s[2 * i + 1] *= g;
    }
}

Stats stats(const Mix& m) {
    Stats st;
    double sum = 0;
    // Both channels count as one run of samples, summed in double so long mixes keep their
    // precision.
    for (float v : m.s) st.peak = std::max(st.peak, std::fabs(v)), sum += double(v) * v;
    st.rms = m.s.empty() ? 0.f : float(std::sqrt(sum / double(m.s.size())));
    st.seconds = m.seconds();
    return st;
}

// ---- files ----------------------------------------------------------------------

namespace {

// The user data behind libsndfile's callbacks. It doesn't own the vector, which must outlive the
// open handle; reads and writes share one position.
struct MemFile {
    std::vector<uint8_t>* data;
    sf_count_t pos = 0;
};

sf_count_t mem_len(void* u) { return sf_count_t(static_cast<MemFile*>(u)->data->size()); }
// Seeking before the start stops at 0, but going past the end is allowed: a read there returns 0,
// and a write fills the gap with zeros.
sf_count_t mem_seek(sf_count_t off, int whence, void* u) {
    MemFile* f = static_cast<MemFile*>(u);
    // clang-format off
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : sf_count_t(f->data->size());
    // clang-format on
    f->pos = std::max<sf_count_t>(0, base + off);
    return f->pos;
}
sf_count_t mem_read(void* dst, sf_count_t n, void* u) {
    MemFile* f = static_cast<MemFile*>(u);
    sf_count_t left = std::max<sf_count_t>(0, sf_count_t(f->data->size()) - f->pos);
    n = std::min(n, left);
    if (n > 0) std::memcpy(dst, f->data->data() + f->pos, size_t(n));
    f->pos += n;
    return n;
}
sf_count_t mem_write(const void* src, sf_count_t n, void* u) {
    MemFile* f = static_cast<MemFile*>(u);
    // Grows only past the end, so going back to update a header overwrites it in place.
    if (size_t(f->pos + n) > f->data->size()) f->data->resize(size_t(f->pos + n));
    std::memcpy(f->data->data() + f->pos, src, size_t(n));
    f->pos += n;
    return n;
}
sf_count_t mem_tell(void* u) { return static_cast<MemFile*>(u)->pos; }
SF_VIRTUAL_IO kMemIo = {mem_len, mem_seek, mem_read, mem_write, mem_tell};

}  // namespace

// `channels` must be 1 or 2, as anything but 1 queues two samples per frame. `out` is emptied
// first, even if encoding then fails.
bool encode(const Mix& m, Format f, int channels, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    MemFile mf{out};
    SF_INFO info{};
    info.samplerate = m.rate;
    info.channels = channels;
    info.format = (f == Format::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open_virtual(&kMemIo, SFM_WRITE, &info, &mf);
    if (!sf) {
        *error = std::string("cannot encode sound: ") + sf_strerror(nullptr);
        return false;
    }
    std::vector<short> pcm;
    pcm.reserve(m.frames() * size_t(channels));
    // Clamping first keeps loud samples from wrapping around; full scale maps to +-32767.
    auto q = [](float v) { return short(std::lrint(std::clamp(v, -1.f, 1.f) * 32767.f)); };
    for (size_t i = 0; i < m.frames(); ++i) {
        if (channels == 1) pcm.push_back(q(0.5f * (m.s[2 * i] + m.s[2 * i + 1])));
        else pcm.push_back(q(m.s[2 * i])), pcm.push_back(q(m.s[2 * i + 1]));
    }
    bool ok = sf_write_short(sf, pcm.data(), sf_count_t(pcm.size())) == sf_count_t(pcm.size());
    // The message must be fetched before the handle is closed.
    if (!ok) *error = std::string("cannot encode sound: ") + sf_strerror(sf);
    // Closing completes the file, so `out` isn't ready until this returns.
    sf_close(sf);
    return ok;
}

bool decode(const std::vector<uint8_t>& file, Mix* out, int* channels, std::string* error) {
    // `MemFile` takes a writable vector, so the const input is copied.
    std::vector<uint8_t> copy = file;
    MemFile mf{&copy};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&kMemIo, SFM_READ, &info, &mf);
    if (!sf) {
        *error = std::string("not a sound file: ") + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> v(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(sf, v.data(), info.frames);
    // Closed before the checks, so both ways out release the handle.
    sf_close(sf);
    if (info.channels < 1 || info.channels > 2 || got != info.frames) {
        *error = "unexpected channels or a short file";
        return false;
    }
    *channels = info.channels;
    // `out` changes only once the file has passed the checks; its previous rate and samples are
    // replaced.
    out->rate = info.samplerate;
    out->s.assign(size_t(info.frames) * 2, 0.f);
    for (size_t i = 0; i < size_t(info.frames); ++i) {
        out->s[2 * i] = v[i * size_t(info.channels)];
        // The last channel goes right: index 1 for stereo, and index 0 for mono, which repeats the
        // left sample.
        out->s[2 * i + 1] = v[i * size_t(info.channels) + size_t(info.channels - 1)];
    }
    return true;
}

}  // namespace gamekit::synth
