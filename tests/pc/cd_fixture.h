// Discs for the CUE reader and CD-ROM drive tests: a temporary folder with
// small track files made with libsndfile and the sheet that names them.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cdtest {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/cdtest.XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string put(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((path / rel).parent_path());
        std::ofstream(path / rel, std::ios::binary) << bytes;
        return (path / rel).string();
    }
    // A sound file of `frames` frames whose every sample is `left` on the
    // first channel and `right` on the second (16-bit values).
    std::string sound(const std::string& rel, int rate, int channels, int64_t frames, int16_t left,
                      int16_t right = 0, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) const {
        fs::create_directories((path / rel).parent_path());
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        std::string p = (path / rel).string();
        SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
        std::vector<int16_t> buf(size_t(frames) * channels);
        for (int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) buf[size_t(i * channels + c)] = c == 1 ? right : left;
        sf_writef_short(sf, buf.data(), frames);
        sf_close(sf);
        return p;
    }
};

}  // namespace cdtest
