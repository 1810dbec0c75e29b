// Random CUE sheet text in a temporary folder that holds a couple of tiny
// track files: the reader refuses or accepts, and an accepted disc plays
// every part of itself without a crash.
#include <sndfile.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/cue.h"

namespace {

namespace fs = std::filesystem;

void sound(const fs::path& p, int rate, int channels, int frames) {
    SF_INFO info{};
    info.samplerate = rate, info.channels = channels, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
    if (!sf) abort();
    std::vector<int16_t> pcm(size_t(frames) * channels, 1234);
    sf_writef_short(sf, pcm.data(), frames);
    sf_close(sf);
}

struct Folder {
    fs::path dir;
    Folder() {
        char tmpl[] = "/tmp/cuefuzz.XXXXXX";
        dir = mkdtemp(tmpl);
        sound(dir / "a.wav", 44100, 2, 3000);
        sound(dir / "B.WAV", 22050, 1, 700);
        std::ofstream(dir / "c.bin", std::ios::binary) << std::string(2352 * 5 + 100, '\x11');
    }
    ~Folder() { fs::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    fs::path sheet = folder.dir / "disc.cue";
    std::ofstream(sheet, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::string error;
    std::unique_ptr<pc::Disc> disc = pc::load_cue(sheet.string(), &error);
    if (!disc) {
        if (error.empty()) abort();
        return 0;
    }
    if (disc->tracks().empty() || disc->leadout() <= disc->tracks().back().start) abort();
    std::vector<float> out(2 * 2048);
    int64_t end = disc->leadout() * pc::kSamplesPerFrame;
    for (int64_t s = -1000; s < end + 1000 && s < 2'000'000; s += 2000) disc->mix(s, 2048, out.data());
    return 0;
}
