// SPDX-License-Identifier: GPL-2.0-or-later
// Discs for the CUE reader and CD-ROM drive tests: a temporary folder with
// small track files made with libsndfile and the sheet that names them.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace testsupport {

namespace fs = std::filesystem;

// A stretch of a track file: a 441 Hz square wave of `level` (0: silence)
// for `frames` CD frames. The level tells the stretches apart when played.
struct Tone {
    int level;
    int frames;
};

// The 16-bit stereo samples at 44.1 kHz of tones one after another.
inline std::vector<int16_t> tone_samples(const std::vector<Tone>& tones, int rate = 44100) {
    std::vector<int16_t> pcm;
    int64_t n = 0;
    for (const Tone& t : tones)
        for (int64_t end = n + int64_t(t.frames) * 588 * rate / 44100; n < end; ++n) {
            auto v = int16_t(n * 882 / rate % 2 ? -t.level : t.level);
            pcm.push_back(v);
            pcm.push_back(v);
        }
    return pcm;
}

// A temporary folder for discs: sheets and the sound files they name.
struct DiscFolder : testsupport::TempFolder {
    // A stereo sound file of tones in a format of libsndfile's.
    std::string tones(const std::string& rel, const std::vector<Tone>& tones, int format, int rate = 44100) const {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = format;
        std::string p = at(rel);
        SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(sf, nullptr) << rel << ": " << sf_strerror(nullptr);
        std::vector<int16_t> pcm = tone_samples(tones, rate);
        if (sf && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
            // libsndfile 1.2.0 encodes 16-bit stereo writes to MP3 with half
            // of every frame near silent; its float writes come out whole.
            std::vector<float> f(pcm.begin(), pcm.end());
            for (float& v : f) v /= 32768.0f;
            sf_writef_float(sf, f.data(), sf_count_t(f.size() / 2));
        } else if (sf) {
            sf_writef_short(sf, pcm.data(), sf_count_t(pcm.size() / 2));
        }
        sf_close(sf);
        return p;
    }
    // Raw CD audio sectors of tones, little- or big-endian.
    std::string raw_tones(const std::string& rel, const std::vector<Tone>& tones, bool big_endian) const {
        std::string bytes;
        for (int16_t v : tone_samples(tones)) {
            char lo = char(uint16_t(v) & 0xFF), hi = char(uint16_t(v) >> 8);
            bytes += big_endian ? hi : lo;
            bytes += big_endian ? lo : hi;
        }
        return put(rel, bytes);
    }
    // A sound file of `frames` frames whose every sample is `left` on the
    // first channel and `right` on the second (16-bit values).
    std::string sound(const std::string& rel, int rate, int channels, int64_t frames, int16_t left, int16_t right = 0,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) const {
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
    // A disc of audio tracks of the given lengths in CD frames, one after
    // another in one WAV file; with `data_first`, a data track of 16 frames
    // before them. The sheet's path.
    std::string disc(const std::vector<int>& frames, bool data_first = false) const {
        std::string sheet;
        if (data_first) {
            put("DATA.BIN", std::string(16 * 2048, '\0'));
            sheet += "FILE \"DATA.BIN\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
        }
        int64_t total = 0;
        if (!frames.empty()) sheet += "FILE \"AUDIO.WAV\" WAVE\n";
        for (size_t k = 0; k < frames.size(); ++k) {
            char line[80];
            std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02d:%02d:%02d\n", k + 1 + data_first,
                          int(total / 4500), int(total / 75 % 60), int(total % 75));
            sheet += line;
            total += frames[k];
        }
        if (!frames.empty()) sound("AUDIO.WAV", 44100, 2, total * 588, 1000, -1000);
        return put("disc.cue", sheet);
    }
};

}  // namespace testsupport
