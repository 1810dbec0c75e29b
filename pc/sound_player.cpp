#include "pc/sound_player.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "pc/dos.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr size_t kMaxFileBytes = 16u << 20;  // larger files are refused
constexpr int64_t kMaxFrames = 300 * 48000;  // and so are longer sounds (5 minutes at 48 kHz)

// libsndfile reads the file from memory.
struct MemFile {
    const std::vector<uint8_t>& bytes;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void* u) { return sf_count_t(static_cast<MemFile*>(u)->bytes.size()); }

sf_count_t mem_seek(sf_count_t off, int whence, void* u) {
    MemFile& f = *static_cast<MemFile*>(u);
    sf_count_t base = whence == SEEK_CUR ? f.pos : whence == SEEK_END ? mem_length(u) : 0;
    sf_count_t to = base + off;
    if (to < 0 || to > mem_length(u)) return -1;
    return f.pos = to;
}

sf_count_t mem_read(void* dst, sf_count_t n, void* u) {
    MemFile& f = *static_cast<MemFile*>(u);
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
    while ((got = dos::fread(chunk, 1, sizeof chunk, f)) > 0 && out.size() <= kMaxFileBytes)
        out.insert(out.end(), chunk, chunk + got);
    bool bad = dos::ferror(f);
    dos::fclose(f);
    if (bad) why = "read error";
    else if (out.size() > kMaxFileBytes) why = "file too large";
    return why.empty();
}

}  // namespace

bool decode_sound(const std::vector<uint8_t>& file, std::vector<float>& stereo, int& rate, std::string& why) {
    MemFile mf{file};
    SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &mf);
    if (!sf) {
        why = "not a sound file";
        return false;
    }
    struct Close {
        SNDFILE* sf;
        ~Close() { sf_close(sf); }
    } close{sf};
    if (info.samplerate < 1000 || info.samplerate > 384000 || info.channels < 1 || info.channels > 16) {
        why = "unsupported format";
        return false;
    }
    if (info.frames > kMaxFrames) {
        why = "sound too long";
        return false;
    }
    // Frames may be fewer than announced: keep what decodes.
    std::vector<float> buf(size_t(4096) * size_t(info.channels));
    stereo.clear();
    for (sf_count_t n; (n = sf_readf_float(sf, buf.data(), 4096)) > 0;) {
        for (sf_count_t i = 0; i < n; ++i) {
            const float* fr = &buf[size_t(i) * size_t(info.channels)];
            stereo.push_back(fr[0]);
            stereo.push_back(info.channels > 1 ? fr[1] : fr[0]);
        }
        if (stereo.size() / 2 > size_t(kMaxFrames)) break;
    }
    rate = info.samplerate;
    return true;
}

SoundClip::SoundClip(std::vector<float> stereo, int rate, int64_t start)
    : samples_(std::move(stereo)), rate_(rate), start_(start) {
    int64_t n = int64_t(samples_.size() / 2);
    end_ = start_ + (n * kAudioRate + rate_ - 1) / rate_;
}

bool SoundClip::mix(int64_t first, int frames, float* out) {
    int64_t n = int64_t(samples_.size() / 2);
    int64_t from = std::max(first, start_), to = std::min(first + frames, end_);
    for (int64_t f = from; f < to; ++f) {
        // Linear interpolation from the file's rate to the stream's.
        int64_t num = (f - start_) * rate_;
        int64_t i = num / kAudioRate;
        float w = float(num % kAudioRate) / float(kAudioRate);
        int64_t j = std::min(i + 1, n - 1);
        float* o = out + (f - first) * 2;
        for (int c = 0; c < 2; ++c)
            o[c] += samples_[size_t(i * 2 + c)] * (1.0f - w) + samples_[size_t(j * 2 + c)] * w;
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
    int rate = 0;
    std::string why;
    if (!read_file(name, file, why) || !decode_sound(file, stereo, rate, why)) {
        dos::printf("SNDPLAY: %s: %s\n", name, why.c_str());
        return 1;
    }
    if (stereo.empty()) return 0;
    Machine& m = Machine::current();
    auto clip = std::make_shared<SoundClip>(std::move(stereo), rate, Audio::frame_at(m.now()));
    m.audio().add(clip);
    // A run stopped while the sound plays takes the sound with it.
    struct Guard {
        Machine& m;
        const AudioSource* clip;
        bool done = false;
        ~Guard() {
            if (!done) m.audio().remove(clip);
        }
    } guard{m, clip.get()};
    m.wait_until((clip->end_frame() * kSecond + kAudioRate - 1) / kAudioRate);
    guard.done = true;
    return 0;
}

}  // namespace pc
