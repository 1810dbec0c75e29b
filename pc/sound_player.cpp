// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/sound_player.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "pc/dos.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr size_t kMaxFileBytes = 16u << 20;  // larger files are refused
constexpr int64_t kMaxSeconds = 300;         // and so are longer sounds (or above 48 kHz, fewer frames)

// libsndfile reads the file from memory.
struct MemFile {
    // Held by reference, so the vector must outlive this struct and stay unchanged while
    // libsndfile reads.
    const std::vector<uint8_t>& bytes;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void* u) { return sf_count_t(static_cast<MemFile*>(u)->bytes.size()); }

sf_count_t mem_seek(sf_count_t off, int whence, void* u) {
    MemFile& f = *static_cast<MemFile*>(u);
    // clang-format off
    sf_count_t base = whence == SEEK_CUR ? f.pos : whence == SEEK_END ? mem_length(u) : 0;
    // clang-format on
    sf_count_t to = base + off;
    // The position just past the last byte is allowed, and a refused seek leaves pos alone. In 100
    // bytes, SEEK_END with -10 gives 90, with +1 it gives -1.
    if (to < 0 || to > mem_length(u)) return -1;
    return f.pos = to;
}

sf_count_t mem_read(void* dst, sf_count_t n, void* u) {
    MemFile& f = *static_cast<MemFile*>(u);
    // A negative n counts as 0, which also keeps the clamp's upper bound from falling below its
    // lower one. With 10 bytes left, a request for 4096 copies 10.
    sf_count_t k = std::clamp<sf_count_t>(mem_length(u) - f.pos, 0, std::max<sf_count_t>(n, 0));
    if (k > 0) std::memcpy(dst, f.bytes.data() + f.pos, size_t(k));
    f.pos += k;
    return k;
}

sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* u) { return static_cast<MemFile*>(u)->pos; }

// The whole file through DOS calls; false if it cannot be opened or read.
bool read_file(const char* name, std::vector<uint8_t>& out, std::string& why) {
    dos::FILE* f = dos::fopen(name, "rb");
    if (!f) {
        why = "cannot open";
        return false;
    }
    uint8_t chunk[4096];
    size_t got;
    // The size is tested before each append, so out ends at most one chunk over the limit. That
    // excess is what tells a file that is too large from one of exactly 16 MiB, which passes.
    while ((got = dos::fread(chunk, 1, sizeof chunk, f)) > 0 && out.size() <= kMaxFileBytes)
        out.insert(out.end(), chunk, chunk + got);
    bool bad = dos::ferror(f);
    dos::fclose(f);
    if (bad) why = "read error";
    else if (out.size() > kMaxFileBytes) why = "file too large";
    // Success is read from why, so the caller must pass it in empty.
    return why.empty();
}

// Interleaved stereo at `rate` to the stream's rate.
bool resample(std::vector<float>& stereo, int rate, std::string& why) {
    if (rate == kAudioRate || stereo.empty()) return true;
    double ratio = double(kAudioRate) / rate;
    std::vector<float> out(size_t(double(stereo.size()) / 2 * ratio + 16) * 2);
    SRC_DATA d{};
    d.data_in = stereo.data();
    d.input_frames = long(stereo.size() / 2);
    d.data_out = out.data();
    d.output_frames = long(out.size() / 2);
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 2) != 0) {
        why = "cannot convert the sample rate";
        return false;
    }
    // The converter may hold back a frame or two: the sound keeps its length.
    int64_t frames = (int64_t(stereo.size() / 2) * kAudioRate + rate / 2) / rate;
    out.resize(size_t(d.output_frames_gen) * 2);
    out.resize(size_t(frames) * 2, 0.0f);
    stereo = std::move(out);
    return true;
}

bool decode_sound(const std::vector<uint8_t>& file, std::vector<float>& stereo, std::string& why) {
    MemFile mf{file};
    SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &mf);
    if (!sf) {
        why = "not a sound file";
        return false;
    }
    // Declared after mf, so on each return the handle is closed while the callbacks' data still
    // exists.
    struct Close {
        SNDFILE* sf;
        ~Close() { sf_close(sf); }
    } close{sf};
    // The rate is later a divisor and the channel count sizes the decode buffer, so both are
    // bounded first.
    if (info.samplerate < 1000 || info.samplerate > 384000 || info.channels < 1 || info.channels > 16) {
        why = "unsupported format";
        return false;
    }
    // At 44100 Hz this is 13,230,000 frames, the full 300 seconds; at 96000 Hz it is 14,400,000,
    // or 150 seconds.
    const int64_t max_frames = kMaxSeconds * std::min(info.samplerate, 48000);
    if (info.frames > max_frames) {
        why = "sound too long";
        return false;
    }
    // Frames may be fewer than announced: keep what decodes.
    std::vector<float> buf(size_t(4096) * size_t(info.channels));
    stereo.clear();
    // The cap is tested again here because the header may announce too few frames. It is tested
    // before a block is read, so the result can pass it by up to 4095 frames.
    for (sf_count_t n; stereo.size() / 2 < size_t(max_frames) && (n = sf_readf_float(sf, buf.data(), 4096)) > 0;) {
        for (sf_count_t i = 0; i < n; ++i) {
            const float* fr = &buf[size_t(i) * size_t(info.channels)];
            stereo.push_back(fr[0]);
            // Mono goes to both sides; channels after the second are dropped.
            stereo.push_back(info.channels > 1 ? fr[1] : fr[0]);
        }
    }
    return resample(stereo, info.samplerate, why);
}

}  // namespace

// The length comes from samples_, initialised first, because stereo has been moved from by then.
SoundClip::SoundClip(std::vector<float> stereo, int64_t start)
    : samples_(std::move(stereo)), start_(start), end_(start + int64_t(samples_.size() / 2)) {}

// Adds to out, so other sources' samples stay, and returns whether sound remains after this block.
// A clip on frames 100 to 102, mixed for 8 frames from 96, touches output frames 4 to 6 and
// returns false.
bool SoundClip::mix(int64_t first, int frames, float* out) {
    int64_t from = std::max(first, start_), to = std::min(first + frames, end_);
    for (int64_t f = from; f < to; ++f) {
        const float* in = &samples_[size_t(f - start_) * 2];
        float* o = out + (f - first) * 2;
        o[0] += in[0];
        o[1] += in[1];
    }
    return first + frames < end_;
}

int sound_player_main(int argc, char** argv) {
    const char* name = nullptr;
    for (int i = 1; i < argc && !name; ++i)
        if (argv[i][0] != '/') name = argv[i];
    if (!name) {
        dos::printf("SNDPLAY: no sound file given\n");
        return 1;
    }
    std::vector<uint8_t> file;
    std::vector<float> stereo;
    std::string why;
    if (!read_file(name, file, why) || !decode_sound(file, stereo, why)) {
        dos::printf("SNDPLAY: %s: %s\n", name, why.c_str());
        return 1;
    }
    if (stereo.empty()) return 0;
    Machine& m = Machine::current();
    auto clip = std::make_shared<SoundClip>(std::move(stereo), Audio::frame_at(m.now()));
    m.audio().add(clip);
    // A run stopped while the sound plays takes the sound with it.
    struct Guard {
        Machine& m;
        const AudioSource* clip;
        // Stays false if wait_until is left by an exception; the clip is then removed while the
        // shared pointer declared above still keeps it alive.
        bool done = false;
        ~Guard() {
            if (!done) m.audio().remove(clip);
        }
    } guard{m, clip.get()};
    // Rounded up, so the wait cannot end before the last frame does: 10 / 3 becomes (10 + 2) / 3 =
    // 4.
    m.wait_until((clip->end_frame() * kSecond + kAudioRate - 1) / kAudioRate);
    guard.done = true;
    return 0;
}

}  // namespace pc
