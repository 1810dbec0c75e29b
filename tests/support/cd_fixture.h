// Discs for the CUE reader and CD-ROM drive tests: a temporary folder with
// small track files made with libsndfile and the sheet that names them.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace cdtest {

namespace fs = std::filesystem;

// A temporary folder for discs: sheets and the sound files they name.
struct DiscFolder : testsupport::TempFolder {
    // A sound file of `frames` frames whose every sample is `left` on the
    // first channel and `right` on the second (16-bit values).
    std::string sound(const std::string& rel, int rate, int channels, int64_t frames, int16_t left,
                      int16_t right = 0, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) const {
        fs::create_directories((fs::path(path) / rel).parent_path());
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        std::string p = at(rel);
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
