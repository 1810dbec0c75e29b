// SPDX-License-Identifier: GPL-2.0-or-later
// The CUE sheet reader: track layout (starts, lengths from the audio,
// gaps, shared BINARY files), file lookup, refused sheets with their line,
// and the disc's audio as the drive plays it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CUE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CUE_TEST_ASAN 1
#endif
#if CUE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "pc/cue.h"
#include "support/cd_fixture.h"

namespace {

using testsupport::DiscFolder;
using pc::kSamplesPerFrame;

struct Want {
    int number;
    bool audio;
    int64_t start, frames;
};

class CueTest : public ::testing::Test {
protected:
    DiscFolder dir;
    std::unique_ptr<pc::Disc> load(const std::string& sheet, std::string* error = nullptr) {
        std::string e;
        auto d = pc::load_cue(dir.put("disc.cue", sheet), &e);
        if (error) *error = e;
        else EXPECT_NE(d, nullptr) << e;
        return d;
    }
    void expect_tracks(const pc::Disc& d, const std::vector<Want>& want, int64_t leadout) {
        ASSERT_EQ(d.tracks().size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const pc::CueTrack& t = d.tracks()[i];
            EXPECT_EQ(t.number, want[i].number) << "track " << i;
            EXPECT_EQ(t.audio, want[i].audio) << "track " << t.number;
            EXPECT_EQ(t.start, want[i].start) << "track " << t.number;
            EXPECT_EQ(t.frames, want[i].frames) << "track " << t.number;
        }
        EXPECT_EQ(d.leadout(), leadout);
    }
};

TEST_F(CueTest, OneFilePerTrackLengthsFromTheAudioRoundedUp) {
    dir.sound("one.wav", 44100, 2, 10 * kSamplesPerFrame, 100);
    dir.sound("two.wav", 44100, 2, 10 * kSamplesPerFrame + 1, 200);       // 11 frames
    dir.sound("three.wav", 22050, 1, 5 * kSamplesPerFrame / 2 + 1, 300);  // 2942 samples at 44.1 kHz: 6 frames
    auto d = load(
        "\xEF\xBB\xBFREM made by hand\r\n"
        "TITLE \"Test\"\r\n"
        "FILE \"one.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
        "FILE two.wav WAVE\n  TRACK 02 AUDIO\n    FLAGS DCP\n    INDEX 01 00:00:00\n"
        "FILE \"three.wav\" WAVE\n  TRACK 03 AUDIO\n    PREGAP 00:00:05\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(d);
    expect_tracks(*d, {{1, true, 0, 10}, {2, true, 10, 16}, {3, true, 26, 6}}, 32);
    EXPECT_EQ(d->track_at(9)->number, 1);
    EXPECT_EQ(d->track_at(21)->number, 2) << "the pregap belongs to the track before in the table";
    EXPECT_EQ(d->track_at(31)->number, 3);
    EXPECT_EQ(d->track_at(32), nullptr);
}

TEST_F(CueTest, SharedBinaryFileWithADataTrackAndIndexZero) {
    // 20 data sectors, then two audio tracks of 15 and 25 sectors with a
    // 3-sector INDEX 00 gap before the second.
    dir.put("game.bin", std::string(60 * 2352, '\0'));
    auto d = load(
        "FILE \"game.bin\" BINARY\n"
        "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n"
        "  TRACK 03 AUDIO\n    INDEX 00 00:00:35\n    INDEX 01 00:00:38\n    INDEX 02 00:00:40\n");
    ASSERT_TRUE(d);
    expect_tracks(*d, {{1, false, 0, 20}, {2, true, 20, 18}, {3, true, 38, 22}}, 60);

    dir.put("data.iso", std::string(20 * 2048 + 1, 'd'));
    d = load("FILE data.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    ASSERT_TRUE(d);
    expect_tracks(*d, {{1, false, 0, 21}}, 21);
}

TEST_F(CueTest, NamesAreFoundWithoutRegardToCaseBesideTheSheet) {
    dir.sound("Music/Track 01.wav", 44100, 2, 588, 1);
    dir.sound("music/second.WAV", 44100, 1, 588, 1);
    dir.sound("third one.flac", 44100, 2, 588, 1, 0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    dir.sound("fourth.ogg", 44100, 2, 588, 1, 0, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    auto d = load(
        "FILE \"MUSIC\\TRACK 01.WAV\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE music/Second.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
        "FILE Third One.FLAC WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n"
        "file \"fourth.ogg\" wave\ntrack 04 audio\nindex 01 00:00:00\n");
    ASSERT_TRUE(d);
    expect_tracks(*d, {{1, true, 0, 1}, {2, true, 1, 1}, {3, true, 2, 1}, {4, true, 3, 1}}, 4);
}

TEST_F(CueTest, BadSheetsAreRefusedWithTheirLine) {
    dir.sound("a.wav", 44100, 2, 10 * 588, 1);
    dir.sound("six.wav", 44100, 6, 588, 1);
    dir.put("noise.wav", "this is not a sound file");
    dir.put("fake.mp3", std::string(4096, 'x') + "ID3 and then no MPEG frame at all");
    dir.put("a.bin", std::string(2352 * 4, '\0'));
    const std::string ok_track = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    struct Case {
        std::string sheet, error;
    } cases[] = {
        {"", "disc.cue: no tracks"},
        {"REM nothing\n", "disc.cue: no tracks"},
        {"FILE \"fake.mp3\" MP3\n" + ok_track, "disc.cue:1: cannot decode 'fake.mp3'"},
        {"FILE \"a.wav\" MP4\n" + ok_track, "disc.cue:1: unknown file type 'MP4'"},
        {"FILE \"a.wav WAVE\n" + ok_track, "disc.cue:1: unterminated quoted name"},
        {"FILE \"a.wav\"\n" + ok_track, "disc.cue:1: expected FILE \"name\" type"},
        {"REM\nFILE \"a.wav" + std::string(1, '\0') + ".bin\" WAVE\n" + ok_track,
         "disc.cue:2: a NUL byte in the file name"},
        {"TRACK 01 AUDIO\n", "disc.cue:1: TRACK before any FILE"},
        {"FILE a.wav WAVE\nINDEX 01 00:00:00\n", "disc.cue:2: INDEX before any TRACK"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\n", "disc.cue:2: track 1 has no INDEX 01"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nFILE a.wav WAVE\n" + ok_track, "disc.cue:2: track 1 has no INDEX 01"},
        {"FILE a.wav WAVE\nFILE a.wav WAVE\n" + ok_track, "disc.cue:1: FILE without a TRACK"},
        {"FILE a.wav WAVE\n" + ok_track + "FILE a.wav WAVE\n", "disc.cue:4: FILE without a TRACK"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "disc.cue:3: expected INDEX nn mm:ss:ff"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "disc.cue:3: expected INDEX nn mm:ss:ff"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 0:0\n", "disc.cue:3: expected INDEX nn mm:ss:ff"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:01\nINDEX 01 00:00:02\n", "disc.cue:4: a second INDEX 01"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:05\nINDEX 01 00:00:02\n",
         "disc.cue:4: INDEX 01 before INDEX 00"},
        {"FILE a.wav WAVE\nTRACK 00 AUDIO\n", "disc.cue:2: expected TRACK nn type"},
        {"FILE a.wav WAVE\n" + ok_track + "TRACK 03 AUDIO\n", "disc.cue:4: track 3 follows track 1"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\n", "disc.cue:2: unsupported track type 'MODE2/2352'"},
        {"FILE a.wav WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "disc.cue:2: a data track needs a BINARY file"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPREGAP 00:02:00\n",
         "disc.cue:4: PREGAP belongs after TRACK"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nPOSTGAP 00:02:00\n", "disc.cue:3: POSTGAP belongs after a track's INDEX 01"},
        {"FILE a.wav WAVE\n" + ok_track + "INDEX 00 00:00:01\n", "disc.cue:4: INDEX 00 after INDEX 01"},
        // The gap before track 2 at the end of the file before its own: past that file's end.
        {"FILE a.wav WAVE\n" + ok_track + "TRACK 02 AUDIO\nINDEX 00 00:00:11\nFILE a.wav WAVE\nINDEX 01 00:00:00\n",
         "disc.cue:5: track 2's gap (INDEX 00 00:00:11) lies past the end of 'a.wav' (00:00:10 long)"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 00 00:00:03\nINDEX 01 00:00:06\n",
         "disc.cue:5: track 2 does not start after the track before it"},
        {"FILE a.wav WAVE\n" + ok_track + "GARBAGE\n", "disc.cue:4: unknown line 'GARBAGE'"},
        {"FILE missing.wav WAVE\n" + ok_track, "disc.cue:1: track file 'missing.wav' not found"},
        {"FILE noise.wav WAVE\n" + ok_track, "disc.cue:1: cannot decode 'noise.wav'"},
        {"FILE six.wav WAVE\n" + ok_track, "disc.cue:1: 'six.wav' has 6 channels"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n",
         "disc.cue:3: track 1 (INDEX 01 00:00:10) lies past the end of 'a.wav' (00:00:10 long)"},
        {"FILE a.wav WAVE\n" + ok_track + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         "disc.cue:5: track 2 does not start after the track before it"},
        {"FILE a.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n",
         "disc.cue:4: the tracks of one BINARY file must share a sector size"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(load(c.sheet, &error), nullptr) << c.sheet;
        EXPECT_EQ(error.substr(error.find("disc.cue"), c.error.size()), c.error) << c.sheet;
    }
    std::string error;
    EXPECT_EQ(pc::load_cue(dir.at("none.cue"), &error), nullptr);
    EXPECT_NE(error.find("none.cue: cannot read the CUE sheet"), std::string::npos) << error;
    EXPECT_EQ(pc::load_cue(dir.path, &error), nullptr);
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
}

// A name past the host's limits is refused at once, whatever its shape, and
// the message quotes only its start.
TEST_F(CueTest, NamesPastTheHostsLimitsAreRefusedAtOnce) {
    std::string parts;
    while (parts.size() < 1000000) parts += "a/";
    struct Case {
        std::string name, error;
    } cases[] = {
        {parts + "x.wav", "is longer than this system allows for a path (1000005 bytes, at most"},
        {std::string(1000000, 'a'), "is longer than this system allows for a path (1000000 bytes"},
        {"sub/" + std::string(256, 'b') + "/x.wav",
         "has a part longer than this system allows for a name (256 bytes, at most 255)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(load("FILE \"" + c.name + "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", &error), nullptr);
        EXPECT_NE(error.find("disc.cue:1: track file '" + c.name.substr(0, 64) + "...' "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(error.size(), dir.path.size() + 200);
    }
}

// A sheet names track files inside its own folder only, and only regular
// files. The outside file is a valid sound file, so only the check keeps it
// off the disc.
TEST(CueFolder, TrackFilesStayInsideTheSheetsFolder) {
    DiscFolder top;
    const std::string secret = top.sound("SECRET.WAV", 44100, 2, 588, 30000);
    top.sound("cd/a.wav", 44100, 2, 588, 1);
    top.sound("cd/sub/b.wav", 44100, 2, 588, 1);
    top.put("cd/sub/dir/x", "");
    const std::string cd = top.at("cd");
#ifndef _WIN32
    // Links made here, devices in the file system and FIFOs are POSIX's.
    namespace fs = std::filesystem;
    fs::create_symlink(secret, cd + "/out.wav");
    fs::create_symlink("../../SECRET.WAV", cd + "/sub/up.wav");
    fs::create_symlink("sub/b.wav", cd + "/in.wav");
    fs::create_symlink("/dev/null", cd + "/null.wav");
    ASSERT_EQ(mkfifo((cd + "/pipe.wav").c_str(), 0600), 0);
#endif
    struct Case {
        std::string name, error;  // error "" : accepted
    } cases[] = {
        {"a.wav", ""},
        {"SUB\\B.WAV", ""},
        {"sub/../a.wav", ""},
#ifndef _WIN32
        {"in.wav", ""},
        {"out.wav", "'out.wav' leads outside the sheet's folder"},
        {"sub/up.wav", "leads outside the sheet's folder"},
        {"null.wav", "'null.wav' is a device, not a file"},
        {"pipe.wav", "'pipe.wav' is a FIFO, not a file"},
#endif
        {"../SECRET.WAV", "'../SECRET.WAV' is outside the sheet's folder"},
        {"..\\SECRET.WAV", "'..\\SECRET.WAV' is outside the sheet's folder"},
        {"sub/../../SECRET.WAV", "is outside the sheet's folder"},
        {secret, "is outside the sheet's folder (an absolute path)"},
        {"C:\\SECRET.WAV", "is outside the sheet's folder (an absolute path)"},
        {"sub", "'sub' is a folder, not a file"},
        {"sub/dir", "is a folder, not a file"},
        {"gone.wav", "'gone.wav' not found"},
    };
    for (const Case& c : cases) {
        std::string sheet = "FILE \"" + c.name + "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
        std::string error;
        auto d = pc::load_cue(top.put("cd/disc.cue", sheet), &error);
        if (c.error.empty()) {
            EXPECT_NE(d, nullptr) << c.name << ": " << error;
            continue;
        }
        EXPECT_EQ(d, nullptr) << c.name;
        EXPECT_NE(error.find("disc.cue:1: track file "), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    std::string sheet = "FILE \"../SECRET.WAV\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    EXPECT_EQ(pc::load_cue(top.put("cd/raw.cue", sheet), &error), nullptr) << "raw tracks too";
}

// A track file that changes after the sheet was read is checked again when
// it is opened for playing: one that no longer fits is silence, with one
// note (one cut short as it plays: the next test).
TEST(CueChanged, ATrackThatNoLongerFitsPlaysAsSilenceWithOneNote) {
    struct Case {
        const char* what;
        std::function<void(DiscFolder&)> change;
        bool silent;
    } cases[] = {
        {"same format, new samples", [](DiscFolder& d) { d.sound("t.wav", 44100, 2, 4 * 588, 4096); }, false},
        {"six channels", [](DiscFolder& d) { d.sound("t.wav", 44100, 6, 4 * 588, 8192); }, true},
        {"mono", [](DiscFolder& d) { d.sound("t.wav", 44100, 1, 4 * 588, 8192); }, true},
        {"another rate", [](DiscFolder& d) { d.sound("t.wav", 8000, 2, 4 * 588, 8192); }, true},
        {"longer", [](DiscFolder& d) { d.sound("t.wav", 44100, 2, 400 * 588, 8192); }, true},
        {"not sound", [](DiscFolder& d) { d.put("t.wav", std::string(5000, 'x')); }, true},
        {"removed", [](DiscFolder& d) { std::filesystem::remove(d.at("t.wav")); }, true},
#ifndef _WIN32
        {"a FIFO",
         [](DiscFolder& d) {
             std::filesystem::remove(d.at("t.wav"));
             mkfifo((d.at("t.wav")).c_str(), 0600);
         },
         true},
#endif
    };
    for (const Case& c : cases) {
        DiscFolder dir;
        dir.sound("t.wav", 44100, 2, 4 * 588, 8192);
        std::string error;
        auto d = pc::load_cue(dir.put("disc.cue", "FILE t.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), &error);
        ASSERT_NE(d, nullptr) << error;
        std::vector<std::string> notes;
        d->note = [&](const std::string& s) { notes.push_back(s); };
        c.change(dir);
        std::vector<float> out(4 * 588 * 2, 0.0f);
        d->mix(0, 4 * 588, out.data());
        d->mix(0, 4 * 588, out.data());
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        if (!c.silent) {
            EXPECT_NEAR(peak, 0.25f, 0.001f) << c.what;
            EXPECT_TRUE(notes.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(peak, 0.0f) << c.what;
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_NE(notes[0].find("CD track file 't.wav' plays as silence"), std::string::npos) << notes[0];
    }
}

// Samples of the disc at [first, first + n) as read by the drive.
std::vector<float> samples(pc::Disc& d, int64_t first, int n) {
    std::vector<float> out(size_t(n) * 2, 0.0f);
    d.mix(first, n, out.data());
    return out;
}

// A sound file of `seconds` whose channel c carries `wave(c, t)` (t in
// seconds, full scale +-1), written a block at a time.
std::string wave_file(DiscFolder& dir, const std::string& rel, int rate, int channels, double seconds, int format,
                      const std::function<double(int, double)>& wave) {
    SF_INFO info{};
    info.samplerate = rate, info.channels = channels, info.format = format;
    std::string p = dir.at(rel);
    SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    const int64_t frames = int64_t(seconds * rate);
    std::vector<int16_t> buf;
    for (int64_t at = 0; at < frames; at += 65536) {
        int64_t n = std::min<int64_t>(65536, frames - at);
        buf.assign(size_t(n * channels), 0);
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buf[size_t(i * channels + c)] = int16_t(std::lrint(wave(c, double(at + i) / rate) * 32767));
        sf_writef_short(sf, buf.data(), n);
    }
    sf_close(sf);
    return p;
}

std::unique_ptr<pc::Disc> one_track(DiscFolder& dir, const std::string& name) {
    std::string error;
    auto d =
        pc::load_cue(dir.put("disc.cue", "FILE \"" + name + "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), &error);
    EXPECT_NE(d, nullptr) << error;
    return d;
}

// Plays [first, first + n) as the drive does, in blocks of the sound
// output's size.
std::vector<float> play(pc::Disc& d, int64_t first, int64_t n) {
    std::vector<float> out(size_t(n) * 2, 0.0f);
    for (int64_t at = 0; at < n; at += 4096)
        d.mix(first + at, int(std::min<int64_t>(4096, n - at)), out.data() + at * 2);
    return out;
}

// A track at another rate is resampled to the disc's 44.1 kHz: its wave
// and level are kept, in time with the file, wherever play starts (from the
// start, on from there, after a jump ahead or back), and each sample is the
// one that playing straight through gives.
TEST(CueResample, TracksAtOtherRatesKeepTheirWaveAndLevelWherePlayStarts) {
    auto wave = [](int c, double t) {
        return c == 0 ? 0.5 * std::sin(2 * std::numbers::pi * 441 * t)
                      : 0.25 * std::cos(2 * std::numbers::pi * 1000 * t);
    };
    struct Case {
        int rate, channels, format;
    } cases[] = {
        {22050, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {32000, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        DiscFolder dir;
        wave_file(dir, "t.snd", c.rate, c.channels, 8.0, c.format, wave);
        auto d = one_track(dir, "t.snd"), straight = one_track(dir, "t.snd");
        ASSERT_NE(d, nullptr);
        ASSERT_NE(straight, nullptr);
        const auto whole = play(*straight, 0, 8 * 44100);
        // (first second, seconds played) in the order played.
        for (auto [from, len] : {std::pair{0.1, 2.0}, {2.1, 1.0}, {6.2, 1.0}, {1.3, 0.5}}) {
            const int64_t first = int64_t(from * 44100), n = int64_t(len * 44100);
            auto got = play(*d, first, n);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + first * 2))
                << c.rate << " Hz, from " << from << " s: not as played straight through";
            for (int side = 0; side < 2; ++side) {
                const int channel = c.channels == 1 ? 0 : side;
                double gw = 0, gg = 0, ww = 0;
                for (int64_t i = 0; i < n; ++i) {
                    double g = got[size_t(2 * i + side)], w = wave(channel, double(first + i) / 44100);
                    gw += g * w, gg += g * g, ww += w * w;
                }
                SCOPED_TRACE(std::to_string(c.rate) + " Hz, from " + std::to_string(from) + " s, side " +
                             std::to_string(side));
                EXPECT_GT(gw / std::sqrt(gg * ww), 0.999);
                EXPECT_NEAR(std::sqrt(gg / ww), 1.0, 0.01) << "the level";
            }
        }
    }
}

// Plays [first, first + n) through one block that is used again, so that
// only what the disc holds can grow.
void play_through(pc::Disc& d, int64_t first, int64_t n) {
    std::vector<float> out(4096 * 2);
    for (int64_t at = 0; at < n; at += 4096) {
        std::fill(out.begin(), out.end(), 0.0f);
        d.mix(first + at, int(std::min<int64_t>(4096, n - at)), out.data());
    }
}

// The bytes this process holds allocated (freed ones that the address
// sanitizer keeps aside do not count).
int64_t held_bytes() {
#if CUE_TEST_ASAN
    return int64_t(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
    _HEAPINFO block{};
    int64_t held = 0;
    while (_heapwalk(&block) == _HEAPOK)
        if (block._useflag == _USEDENTRY) held += int64_t(block._size);
    return held;
#else
    struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
#endif
}

// A FLAC file whose header claims `frames` frames, whatever it holds.
void claim_frames(const std::string& flac, uint64_t frames) {
    auto b = testsupport::read_bytes(flac);
    ASSERT_GT(b.size(), 26u);
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "fLaC");
    // The 36-bit sample count of STREAMINFO: the low half of byte 21, then bytes 22 to 25.
    b[21] = uint8_t((b[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) b[size_t(22 + i)] = uint8_t(frames >> (24 - 8 * i));
    testsupport::write_bytes(flac, b);
}

// What a disc holds decoded follows what plays, not the length of its
// tracks nor what their headers claim: a 74-minute track played for ten
// minutes and then here and there, and a 1-second file that claims 95
// minutes, played at its start and far past it.
TEST(CueMemory, APlayedDiscHoldsAWindowOfItsAudio) {
    DiscFolder dir;
    const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    wave_file(dir, "long.flac", 8000, 1, 74 * 60, flac, [](int, double) { return 0.0; });
    const std::string liar = wave_file(dir, "liar.flac", 44100, 2, 1.0, flac, [](int, double) { return 0.25; });
    claim_frames(liar, uint64_t(95) * 60 * 44100);
    const int64_t before = held_bytes(), minute = 60 * 44100;
    auto d = one_track(dir, "long.flac");
    ASSERT_NE(d, nullptr);
    play_through(*d, 0, 10 * minute);
    EXPECT_LT(held_bytes() - before, 32 << 20) << "after ten minutes of play";
    for (int64_t at : {30 * minute, 73 * minute, 5 * minute}) play_through(*d, at, 44100);
    EXPECT_LT(held_bytes() - before, 32 << 20) << "after jumps in the long track";

    d = one_track(dir, "liar.flac");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->tracks()[0].frames, 95 * 60 * 75) << "the table of contents believes the header";
    std::vector<std::string> notes;
    d->note = [&](const std::string& s) { notes.push_back(s); };
    auto start = play(*d, 0, 44100 / 2);
    EXPECT_NEAR(start[1000], 0.25f, 0.001f) << "the audio that is there plays";
    for (int64_t at : {int64_t(44100), 30 * minute, 94 * minute}) {
        auto s = play(*d, at, 44100);
        for (float v : s) ASSERT_EQ(v, 0.0f) << "past the audio the file holds, at " << at;
    }
    EXPECT_LT(held_bytes() - before, 32 << 20) << "after the lying header";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("CD track file 'liar.flac' holds audio only up to 0:01.0 of its 95:00.0"),
              std::string::npos)
        << notes[0];
}

// A track file cut short in place while it plays (or made over by the
// same name) plays what is still readable, then silence, with one note.
TEST(CueChanged, ATrackCutShortAsItPlaysPlaysWhatIsLeftWithOneNote) {
    const int64_t second = 44100;
    struct Case {
        const char* name;
        int format;
    } cases[] = {
        {"t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscFolder dir;
        const std::string file = wave_file(dir, c.name, 44100, 2, 20.0, c.format, [](int, double t) {
            return 0.25 + 0.01 * std::sin(t);  // not quite constant: FLAC keeps every block
        });
        auto d = one_track(dir, c.name);
        ASSERT_NE(d, nullptr);
        std::vector<std::string> notes;
        d->note = [&](const std::string& s) { notes.push_back(s); };
        auto s = play(*d, 0, second);
        EXPECT_NEAR(s[2 * 1000], 0.25f, 0.02f);
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);  // about 10 s left
        s = play(*d, second, 18 * second);
        EXPECT_NEAR(s[2 * 7 * second], 0.25f, 0.02f) << "what is left plays";
        for (int64_t i = 2 * 11 * second; i < int64_t(s.size()); ++i) ASSERT_EQ(s[size_t(i)], 0.0f) << i;
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(std::string("CD track file '") + c.name + "' holds audio only up to 0:"),
                  std::string::npos)
            << notes[0];
        EXPECT_NE(notes[0].find("of its 0:20.0: the rest plays as silence"), std::string::npos) << notes[0];
    }
}

// An Ogg file cut short before the disc is read does not say its length:
// the track is what decodes, it plays, and one note says the file is cut.
TEST(CueChanged, AnOggCutShortBeforeTheDiscIsReadPlaysWhatDecodesWithANote) {
    DiscFolder dir;
    const std::string file = wave_file(dir, "t.ogg", 44100, 2, 20.0, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                       [](int, double t) { return 0.25 + 0.01 * std::sin(t); });
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    auto d = one_track(dir, "t.ogg");
    ASSERT_NE(d, nullptr);
    const int frames = d->tracks()[0].frames;
    EXPECT_GT(frames, 5 * 75) << "what decodes of the 20 s";
    EXPECT_LT(frames, 15 * 75);
    std::vector<std::string> notes;
    d->note = [&](const std::string& s) { notes.push_back(s); };
    auto s = play(*d, 0, int64_t(frames) * 588);
    EXPECT_NEAR(s[2 * 44100], 0.25f, 0.03f) << "it plays";
    EXPECT_NEAR(s[s.size() - 2 * 44100], 0.25f, 0.03f) << "up to its end";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("CD track file 't.ogg' is cut short: it holds audio only up to 0:"), std::string::npos)
        << notes[0];
}

TEST_F(CueTest, AudioIsTheFilesSamplesInDiscOrder) {
    dir.sound("a.wav", 44100, 2, 2 * 588 + 10, 8192, -8192);  // 3 frames, the last partly silent
    dir.sound("b.wav", 22050, 1, 4000, 16384);                // mono at half rate
    std::string raw;
    for (int i = 0; i < 588 * 2; ++i) raw += std::string("\x00\x10\x00\xF0", 4);  // +4096, -4096
    dir.put("c.bin", raw);
    auto d = load(
        "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE b.wav WAVE\nTRACK 02 AUDIO\nPREGAP 00:00:01\nINDEX 01 00:00:00\n"
        "FILE c.bin BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n");
    ASSERT_TRUE(d);
    expect_tracks(*d, {{1, true, 0, 4}, {2, true, 4, 14}, {3, true, 18, 2}}, 20);

    // Across the end of track 1: its samples, its rounding, the pregap.
    auto s = samples(*d, 2 * 588 + 8, 4);
    EXPECT_FLOAT_EQ(s[0], 0.25f);
    EXPECT_FLOAT_EQ(s[1], -0.25f);
    EXPECT_FLOAT_EQ(s[2], 0.25f);
    EXPECT_FLOAT_EQ(s[4], 0.0f) << "beyond the file's audio, up to the frame's end";
    s = samples(*d, 3 * 588 + 100, 1);
    EXPECT_FLOAT_EQ(s[0], 0.0f) << "pregap silence";
    // Track 2, resampled and spread to both sides, away from its edges.
    s = samples(*d, 4 * 588 + 4000, 2);
    EXPECT_NEAR(s[0], 0.5f, 0.01f);
    EXPECT_NEAR(s[1], 0.5f, 0.01f);
    EXPECT_NEAR(s[3], 0.5f, 0.01f);
    // Track 3: raw little-endian stereo, exact.
    s = samples(*d, 18 * 588 + 5, 1);
    EXPECT_FLOAT_EQ(s[0], 0.125f);
    EXPECT_FLOAT_EQ(s[1], -0.125f);
    s = samples(*d, 20 * 588, 100);
    for (float v : s) ASSERT_EQ(v, 0.0f) << "nothing after the lead-out";
}

}  // namespace
