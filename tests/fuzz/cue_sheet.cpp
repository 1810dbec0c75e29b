// SPDX-License-Identifier: GPL-2.0-or-later
// Random CUE sheet text in a temporary folder that holds a couple of tiny
// track files, a sub-folder, a FIFO and links: the reader refuses or
// accepts, and an accepted disc plays every part of itself without a crash
// and without a sample of the loud file that lies outside the sheet's folder.
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/cue.h"

namespace {

namespace fs = std::filesystem;

void sound(const fs::path& p, int rate, int channels, int frames, int16_t value = 1234) {
    SF_INFO info{};
    info.samplerate = rate, info.channels = channels, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
    if (!sf) abort();
    std::vector<int16_t> pcm(size_t(frames) * channels, value);
    sf_writef_short(sf, pcm.data(), frames);
    sf_close(sf);
}

// top/SECRET.WAV (loud, outside), top/cd/ the sheet's folder.
struct Folder {
    fs::path top, dir;
    Folder() {
        char tmpl[] = "/tmp/cuefuzz.XXXXXX";
        top = mkdtemp(tmpl);
        dir = top / "cd";
        fs::create_directories(dir / "sub");
        sound(top / "SECRET.WAV", 44100, 2, 3000, 31000);
        std::ofstream(top / "SECRET.BIN", std::ios::binary) << std::string(2352 * 5, '\x7F');
        sound(dir / "a.wav", 44100, 2, 3000);
        sound(dir / "B.WAV", 22050, 1, 700);
        sound(dir / "sub" / "d.wav", 44100, 2, 600);
        std::ofstream(dir / "c.bin", std::ios::binary) << std::string(2352 * 5 + 100, '\x11');
        fs::create_symlink("../SECRET.WAV", dir / "e.wav");
        fs::create_symlink("../../SECRET.BIN", dir / "sub" / "f.bin");
        fs::create_symlink("d.wav", dir / "sub" / "g.wav");
        mkfifo((dir / "p.wav").c_str(), 0600);
    }
    ~Folder() { fs::remove_all(top); }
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
    for (int64_t s = -1000; s < end + 1000 && s < 2'000'000; s += 2000) {
        std::fill(out.begin(), out.end(), 0.0f);
        disc->mix(s, 2048, out.data());
        for (float v : out)
            if (v > 0.5f || v < -0.5f) abort();  // only SECRET is that loud
    }
    return 0;
}
