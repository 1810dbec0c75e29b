// SPDX-License-Identifier: GPL-2.0-or-later
// The --cd and --audio options: a bad disc sheet stops the run before it
// starts; the sound output of a headless run, CD audio included, lands in
// a WAV file in machine time.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "pc/audio.h"
#include "pc/cdrom.h"
#include "pc/cue.h"
#include "support/cd_fixture.h"
#include "support/host_test_util.h"
#include "support/mscdex.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Runs a small program through the host's command line with a disc made on the spot, then reads
// back the WAV file that the run left. One test gives a faulty sheet and expects a message and no
// run; the other compares the recording with what the program did at known machine times. The flag
// is how the first test learns whether the program was entered, so it is cleared before the run.
bool g_ran;

// Plays 150 frames from HSG frame 0 at machine time 1 s, then waits 3 s more.
int plays_the_cd(int, char**) {
    g_ran = true;
    dos::delay(1000);
    testsupport::MscdexDrive d;
    uint16_t status = d.play(0, 150);
    // The play lasts 2 s, so the last second of this wait records silence, which the check at 3.01
    // s relies on.
    dos::delay(3000);
    return status == (pc::Cdrom::kDone | pc::Cdrom::kBusy) ? 0 : 1;
}

// A one-track disc of 5 s whose samples are all 4096 left, -4096 right.
std::string make_disc(const std::string& dir) {
    SF_INFO info{};
    info.samplerate = 44100, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open((dir + "/t1.wav").c_str(), SFM_WRITE, &info);
    std::vector<int16_t> pcm(5 * 44100 * 2);
    // Samples are interleaved, even index left and odd index right; opposite signs show up swapped
    // or mixed channels.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = i % 2 ? -4096 : 4096;
    sf_writef_short(sf, pcm.data(), 5 * 44100);
    sf_close(sf);
    // The sheet says T1.WAV while the file is t1.wav, so the name has to be matched without regard
    // to case.
    std::ofstream(dir + "/disc.cue") << "FILE \"T1.WAV\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    return dir + "/disc.cue";
}

TEST(CdAudio, ABadDiscSheetStopsTheRunBeforeItStarts) {
    std::string dir = testsupport::scratch("cd_bad");
    std::ofstream(dir + "/bad.cue") << "REM\nTRACK 01 AUDIO\n";
    g_ran = false;
    CaptureStderr();
    int status =
        testsupport::run_host({"--headless", "--cd", dir + "/bad.cue", "--audio", dir + "/out.wav"}, plays_the_cd);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(g_ran);
    EXPECT_EQ(err, "testprog: " + dir + "/bad.cue:2: TRACK before any FILE\n");
    EXPECT_FALSE(testsupport::exists(dir + "/out.wav"));
}

TEST(CdAudio, TheSoundOutputIsRecordedInMachineTime) {
    std::string dir = testsupport::scratch("cd_wav");
    std::string wav = dir + "/out.wav";
    std::remove(wav.c_str());
    pc::Nanos end = 0;
    int status = testsupport::run_host({"--headless", "--cd", make_disc(dir), "--audio", wav}, plays_the_cd,
                                       [&](pc::Machine& m) { end = m.now(); });
    ASSERT_EQ(status, 0);
    SF_INFO info{};
    SNDFILE* sf = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, pc::Audio::frame_at(end)) << "from time 0 to the end";
    std::vector<int16_t> pcm(size_t(info.frames) * 2);
    sf_readf_short(sf, pcm.data(), info.frames);
    sf_close(sf);
    auto frame = [&](double seconds) {
        size_t i = size_t(seconds * 44100) * 2;
        EXPECT_LT(i + 1, pcm.size());
        if (i + 1 >= pcm.size()) return std::pair(-1, -1);
        return std::pair<int, int>(pcm[i], pcm[i + 1]);
    };
    EXPECT_EQ(frame(0.99), std::pair(0, 0));
    EXPECT_EQ(frame(1.01), std::pair(4096, -4096)) << "the play, from 1 s";
    EXPECT_EQ(frame(2.99), std::pair(4096, -4096));
    EXPECT_EQ(frame(3.01), std::pair(0, 0)) << "150 frames: 2 s";

    // The plain 44-byte header of 16-bit stereo PCM, the samples right after it.
    auto bytes = testsupport::read_bytes(wav);
    ASSERT_EQ(bytes.size(), 44 + size_t(info.frames) * 4);
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    auto text = [&](size_t at, size_t n) {
        return std::string(bytes.begin() + long(at), bytes.begin() + long(at + n));
    };
    EXPECT_EQ(text(0, 4), "RIFF");
    EXPECT_EQ(text(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(4), 36 + u32(40));
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u32(20), 1u | 2u << 16) << "PCM, two channels";
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 44100u * 4);
    EXPECT_EQ(u32(32), 4u | 16u << 16) << "4 bytes a frame, 16 bits";
    EXPECT_EQ(text(36, 4), "data");
    EXPECT_EQ(u32(40), uint32_t(info.frames) * 4);
}

// ---- sheets as rippers write them ---------------------------------------------------

using testsupport::DiscFolder;
using testsupport::Tone;

constexpr int A = 4000, B = 8000, C = 12000, D = 16000;  // the tones, by level
int64_t g_from, g_count, g_play_sample;

// Plays g_count frames from HSG frame g_from, and waits until they have played.
int plays_the_sheet(int, char**) {
    dos::delay(100);
    testsupport::MscdexDrive d;
    uint16_t status = d.play(uint32_t(g_from), uint32_t(g_count));
    g_play_sample = pc::Audio::frame_at(pc::Machine::current().now());
    dos::delay(unsigned(g_count * 1000 / 75 + 200));
    return status & pc::Cdrom::kError ? 1 : 0;
}

struct Sheet {
    const char* what;
    std::function<void(DiscFolder&)> files;
    std::string sheet;
    std::vector<int64_t> starts;  // each track's INDEX 01 on the disc
    struct Stretch {
        int64_t from, to;  // HSG frames
        int level;
    };
    std::vector<Stretch> plays;  // from the first track's start to the lead-out
    bool lossy = false;
};

// 16-bit stereo at 44.1 kHz, a tone file of FLAC, WAV, MP3 or Opus.
const int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
          kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kOpus = SF_FORMAT_OGG | SF_FORMAT_OPUS;

const Sheet kSheets[] = {
    {"the gap before track 2 at the end of track 1's file (INDEX 00 there, INDEX 01 in its own), FLAC, "
     "a byte order mark, CR LF, the descriptive lines, names in another case",
     [](DiscFolder& d) {
         d.tones("T01.flac", {{A, 60}, {B, 15}}, kFlac);
         d.tones("T02.flac", {{C, 45}}, kFlac);
     },
     "\xEF\xBB\xBFREM GENRE Game\r\nCATALOG 0000000000000\r\nPERFORMER \"Band\"\r\nTITLE \"Disc\"\r\n"
     "FILE \"t01.FLAC\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"Band\"\r\n"
     "    SONGWRITER \"Someone\"\r\n    ISRC ABCDE1234567\r\n    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n"
     "  TRACK 02 AUDIO\r\n    REM a comment\r\n    INDEX 00 00:00:60\r\nFILE \"t02.Flac\" WAVE\r\n"
     "    INDEX 01 00:00:00\r\n",
     {0, 75},
     {{0, 60, A}, {60, 75, B}, {75, 120, C}}},
    {"the gap at the start of the track's own file, WAV",
     [](DiscFolder& d) {
         d.tones("a.wav", {{A, 30}}, kWav);
         d.tones("b.wav", {{0, 15}, {B, 30}}, kWav);
     },
     "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
     "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:15\n",
     {0, 45},
     {{0, 30, A}, {30, 45, 0}, {45, 75, B}}},
    {"PREGAP and POSTGAP: silence that no file holds",
     [](DiscFolder& d) {
         d.tones("a.wav", {{A, 30}}, kWav);
         d.tones("b.wav", {{B, 30}}, kWav);
     },
     "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:00:10\n"
     "FILE b.wav WAVE\nTRACK 02 AUDIO\nPREGAP 00:00:20\nINDEX 01 00:00:00\nPOSTGAP 00:00:05\n",
     {0, 60},
     {{0, 30, A}, {30, 60, 0}, {60, 90, B}, {90, 95, 0}}},
    {"one BINARY file (little-endian) of three tracks, a gap inside it",
     [](DiscFolder& d) {
         d.raw_tones("disc.bin", {{A, 30}, {0, 10}, {B, 30}, {C, 20}}, false);
     },
     "FILE \"DISC.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:00:30\n"
     "    INDEX 01 00:00:40\n  TRACK 03 AUDIO\n    INDEX 01 00:00:70\n",
     {0, 40, 70},
     {{0, 30, A}, {30, 40, 0}, {40, 70, B}, {70, 90, C}}},
    {"MOTOROLA (big-endian) raw files",
     [](DiscFolder& d) {
         d.raw_tones("one.raw", {{D, 20}}, true);
         d.raw_tones("two.raw", {{A, 25}}, true);
     },
     "FILE one.raw MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE two.raw MOTOROLA\nTRACK 02 AUDIO\nINDEX 01 "
     "00:00:00\n",
     {0, 20},
     {{0, 20, D}, {20, 45, A}}},
#ifndef _WIN32
    // The Windows build's libsndfile is built without MPEG (mpg123, LAME).
    {"MP3 track files",
     [](DiscFolder& d) {
         d.tones("one.mp3", {{A, 40}}, kMp3);
         d.tones("two.mp3", {{C, 40}}, kMp3);
     },
     "FILE \"one.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"two.mp3\" MP3\nTRACK 02 AUDIO\nINDEX 01 "
     "00:00:00\n",
     {0, 40},
     {{0, 40, A}, {40, 80, C}},
     true},
#endif
    {"Opus track files at 48 kHz, gaps appended to the track before",
     [](DiscFolder& d) {
         d.tones("one.opus", {{B, 40}, {0, 10}}, kOpus, 48000);
         d.tones("two.opus", {{D, 40}}, kOpus, 48000);
     },
     "FILE one.opus WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:40\n"
     "FILE two.opus WAVE\nINDEX 01 00:00:00\n",
     {0, 50},
     {{0, 40, B}, {40, 50, 0}, {50, 90, D}},
     true},
};

// The level of a tone in samples [a, b) of the left channel: its RMS.
double level(const std::vector<int16_t>& pcm, int64_t a, int64_t b) {
    double sum = 0;
    for (int64_t i = a; i < b; ++i) sum += double(pcm[size_t(2 * i)]) * pcm[size_t(2 * i)];
    return std::sqrt(sum / double(b - a));
}

// What plays when in --audio, stretch by stretch: every sample of a
// lossless file is the tone's own (its onset to the sample); a lossy file's
// 10 ms windows keep the tone's level away from the edges.
void expect_plays(const Sheet& s, const std::vector<int16_t>& pcm) {
    for (const Sheet::Stretch& st : s.plays) {
        int64_t a = g_play_sample + (st.from - g_from) * 588, b = g_play_sample + (st.to - g_from) * 588;
        ASSERT_LE(size_t(2 * b), pcm.size()) << s.what;
        if (!s.lossy) {
            int64_t wrong = -1;
            for (int64_t i = a; i < b && wrong < 0; ++i)
                if (std::abs(pcm[size_t(2 * i)]) != st.level || std::abs(pcm[size_t(2 * i + 1)]) != st.level) wrong = i;
            EXPECT_EQ(wrong, -1) << s.what << ": frames " << st.from << "-" << st.to << " should be level " << st.level
                                 << "; sample " << wrong - a << " of the stretch is " << pcm[size_t(2 * wrong)];
            continue;
        }
        const int64_t edge = 3 * 441, window = 441;
        for (int64_t w = a + edge; w + window <= b - edge; w += window) {
            double l = level(pcm, w, w + window);
            EXPECT_NEAR(l, st.level, st.level ? 0.2 * st.level : 200)
                << s.what << ": frames " << st.from << "-" << st.to << ", at sample " << w - a;
        }
    }
}

TEST(CdSheets, EachLayoutPlaysItsTonesWhereTheSheetSays) {
    for (const Sheet& s : kSheets) {
        SCOPED_TRACE(s.what);
        DiscFolder dir;
        s.files(dir);
        std::string sheet = dir.put("disc.cue", s.sheet), error;
        std::unique_ptr<pc::Disc> disc = pc::load_cue(sheet, &error);
        ASSERT_TRUE(disc) << error;
        std::vector<int64_t> starts;
        for (const pc::CueTrack& t : disc->tracks()) starts.push_back(t.start);
        EXPECT_EQ(starts, s.starts);
        EXPECT_EQ(disc->leadout(), s.plays.back().to);

        g_from = s.plays.front().from;
        g_count = s.plays.back().to - g_from;
        std::string wav = dir.at("out.wav");
        ASSERT_EQ(testsupport::run_host({"--headless", "--cd", sheet, "--audio", wav}, plays_the_sheet), 0);
        SF_INFO info{};
        SNDFILE* sf = sf_open(wav.c_str(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
        std::vector<int16_t> pcm(size_t(info.frames) * 2);
        sf_readf_short(sf, pcm.data(), info.frames);
        sf_close(sf);
        EXPECT_EQ(level(pcm, g_play_sample - 441, g_play_sample), 0) << "nothing before the play";
        expect_plays(s, pcm);
    }
}

}  // namespace
