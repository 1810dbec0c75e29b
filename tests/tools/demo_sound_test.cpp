// SPDX-License-Identifier: GPL-2.0-or-later
// The demo's sound: the effect driver and effects, and the game CD with the
// opening music on track 25, read back as a player would read them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>

#include "gamekit/demo.h"
#include "gamekit/synth.h"
#include "pc/cue.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// Writes the demo's sound data once into a scratch folder, then reads it back through libsndfile,
// the cue loader and plain byte reads to check what a player would get. The fixture's static
// folder and success flag are shared by the tests, which only read from that folder, so their
// order does not matter. One test writes a second copy elsewhere and compares it with the first;
// another stays in memory and takes an effect through encode and decode.
struct SoundFile {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
    bool ok = false;
};

// ok stays false when the file will not open or yields fewer frames than its header promises. The
// sample buffer has the promised size either way, so callers assert ok before they use it.
SoundFile read_sound(const std::string& path) {
    SoundFile f;
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &f.info);
    if (!sf) return f;
    f.samples.resize(size_t(f.info.frames * f.info.channels));
    f.ok = sf_readf_float(sf, f.samples.data(), f.info.frames) == f.info.frames;
    sf_close(sf);
    return f;
}

// Takes the largest magnitude over all channels together, since the samples are interleaved; a
// sound with no samples gives 0.
float peak(const SoundFile& f) {
    float p = 0;
    for (float v : f.samples) p = std::max(p, std::fabs(v));
    return p;
}

// Root-mean-square level of each whole second.
std::vector<float> second_levels(const SoundFile& f) {
    std::vector<float> out;
    // One second counts the values of all channels: 44100 Hz stereo makes 88200 per window.
    const size_t per = size_t(f.info.samplerate * f.info.channels);
    // A rest shorter than a second is dropped, so 2.5 s gives two levels and anything under 1 s
    // gives an empty vector.
    for (size_t at = 0; at + per <= f.samples.size(); at += per) {
        double sum = 0;
        for (size_t i = at; i < at + per; ++i) sum += double(f.samples[i]) * f.samples[i];
        out.push_back(float(std::sqrt(sum / double(per))));
    }
    return out;
}

class DemoSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempFolder;
        std::string error;
        // The chain stops at the first writer that fails, so the message printed below belongs to
        // that one.
        ok = write_sound_driver(dir->path, &error) && write_sound_effects(dir->path, &error) &&
             write_demo_disc(dir->path, &error);
        if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    }
    static void TearDownTestSuite() { delete dir; }
    // A fatal failure here makes googletest skip the test body, so no test goes on to read files
    // that were not written.
    void SetUp() override { ASSERT_TRUE(ok); }
    static std::string path(const std::string& rel) { return dir->path + "/" + rel; }
    static inline testsupport::TempFolder* dir = nullptr;
    static inline bool ok = false;
};

TEST_F(DemoSound, DriverRunsTheBuiltInPlayerOnItsFirstArgument) {
    auto bat = read_bytes(path("SND_DRV.BAT"));
    const std::string text(bat.begin(), bat.end());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("@ECHO OFF\r\n", 0), 0u) << text;
    // The line breaks on both sides make the player call a whole line of its own, not a part of a
    // longer one.
    EXPECT_NE(text.find(std::string("\r\n") + kDemoSoundPlayer + " %1\r\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
}

TEST_F(DemoSound, EffectsAreShortDistinctPcmWaves) {
    // Holds whole files, so two effects with the same bytes would leave fewer than four entries.
    std::set<std::vector<uint8_t>> distinct;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string name = path("SND" + std::to_string(n) + ".WAV");
        SoundFile f = read_sound(name);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_TRUE(f.info.samplerate == 22050 || f.info.samplerate == 44100);
        const double seconds = double(f.info.frames) / f.info.samplerate;
        EXPECT_GE(seconds, 0.05);
        EXPECT_LE(seconds, 2.0);
        EXPECT_GT(peak(f), 0.3f);
        EXPECT_LT(peak(f), 0.99f);  // never clipped
        distinct.insert(read_bytes(name));
    }
    EXPECT_EQ(distinct.size(), 4u);
}

TEST_F(DemoSound, DiscSheetNamesEveryTrackFile) {
    auto sheet_bytes = read_bytes(path("cd/disc.cue"));
    const std::string sheet(sheet_bytes.begin(), sheet_bytes.end());
    // The TRACK line must follow its FILE line directly, so a match stands for one file with one
    // track. The groups are file name, file kind, two-digit track number and track mode.
    const std::regex file_re("FILE \"([^\"]+)\" (BINARY|WAVE)\r\n  TRACK (\\d\\d) (AUDIO|MODE1/2048)\r\n");
    int tracks = 0;
    for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), file_re); it != std::sregex_iterator(); ++it) {
        ++tracks;
        const auto& m = *it;
        SCOPED_TRACE(m[1].str());
        EXPECT_EQ(std::stoi(m[3].str()), tracks);
        // Compares two truths: track 1 must not be audio, and each later one must be.
        EXPECT_EQ(m[4].str() == "AUDIO", tracks != 1);  // a game disc: data first
        EXPECT_TRUE(exists(path("cd/" + m[1].str())));
    }
    EXPECT_EQ(tracks, kDemoDiscTracks);
    EXPECT_GE(kDemoDiscTracks - 1, 25);  // audio tracks
    std::string error;
    auto disc = pc::load_cue(path("cd/disc.cue"), &error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->tracks().size(), size_t(kDemoDiscTracks));
    EXPECT_FALSE(disc->tracks()[0].audio);
    // The list starts at 0, hence track number less one. A CD has 75 frames a second, so 30 * 75 =
    // 2250 frames are 30 s.
    EXPECT_GE(disc->tracks()[kDemoTuneTrack - 1].frames, 30 * 75);
}

TEST_F(DemoSound, Track25IsTheOpeningMusicAndTheOthersAreShort) {
    for (int t = 2; t <= kDemoDiscTracks; ++t) {
        SCOPED_TRACE(t);
        char name[32];
        std::snprintf(name, sizeof name, "cd/TRACK%02d.FLAC", t);
        SoundFile f = read_sound(path(name));
        ASSERT_TRUE(f.ok);
        // The format word also carries the sample encoding, so only its container bits are
        // compared.
        EXPECT_EQ(f.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        EXPECT_EQ(f.info.samplerate, kDemoDiscRate);
        EXPECT_LT(peak(f), 0.99f);
        const double seconds = double(f.info.frames) / f.info.samplerate;
        const std::vector<float> levels = second_levels(f);
        if (t == kDemoTuneTrack) {
            // At least a second past the opening's 39.5 s, so that the CD
            // loop does not start it again while the opening plays.
            EXPECT_GE(seconds, 40.5);
            EXPECT_EQ(f.info.channels, 2);
            // Music all the way through: no second of the first 30 falls quiet.
            for (size_t s = 0; s < 30; ++s) EXPECT_GT(levels[s], 0.05f) << "second " << s;
        } else {
            EXPECT_GE(seconds, 1.0);
            EXPECT_LE(seconds, 6.0);
            // A track of at least 1.0 s fills one whole window, which is the one read here.
            EXPECT_GT(levels[0], 0.05f);
        }
    }
}

TEST_F(DemoSound, EveryRunWritesTheSameBytes) {
    testsupport::TempFolder again;
    std::string error;
    ASSERT_TRUE(write_sound_driver(again.path, &error) && write_sound_effects(again.path, &error) &&
                write_demo_disc(again.path, &error))
        << error;
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(again.path)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = std::filesystem::relative(e.path(), again.path).string();
        SCOPED_TRACE(rel);
        EXPECT_EQ(read_bytes(e.path().string()), read_bytes(path(rel)));
        ++files;
    }
    // Four effects and the driver make 5, the cue sheet is 1, and the disc has one file for each
    // track.
    EXPECT_EQ(files, 5 + 1 + kDemoDiscTracks);
}

TEST_F(DemoSound, EncodedSoundDecodesToWhatWasMixed) {
    synth::Mix m = compose_effect(0);
    std::vector<uint8_t> wav;
    std::string error;
    ASSERT_TRUE(synth::encode(m, synth::Format::Wav, 2, &wav, &error)) << error;
    synth::Mix back(1, 0);
    int channels = 0;
    ASSERT_TRUE(synth::decode(wav, &back, &channels, &error)) << error;
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(back.rate, m.rate);
    ASSERT_EQ(back.s.size(), m.s.size());
    // Looks at every 97th value to keep the loop short. The tolerance is just over one 16-bit
    // step, 1/32768, which leaves room for rounding.
    for (size_t i = 0; i < m.s.size(); i += 97) EXPECT_NEAR(back.s[i], m.s[i], 1.0 / 32000) << i;
    // Starts like a RIFF file but ends inside the header, so decoding has to fail and say why.
    EXPECT_FALSE(synth::decode({'R', 'I', 'F', 'F', 0, 0}, &back, &channels, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace gamekit
