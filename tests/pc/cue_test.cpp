// The CUE sheet reader: track layout (starts, lengths from the audio,
// gaps, shared BINARY files), file lookup, refused sheets with their line,
// and the disc's audio as the drive plays it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "support/cd_fixture.h"
#include "pc/cue.h"

namespace {

using cdtest::DiscFolder;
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
    dir.put("a.bin", std::string(2352 * 4, '\0'));
    const std::string ok_track = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    struct Case {
        std::string sheet, error;
    } cases[] = {
        {"", "disc.cue: no tracks"},
        {"REM nothing\n", "disc.cue: no tracks"},
        {"FILE \"a.mp3\" MP3\n" + ok_track, "disc.cue:1: MP3 track files are not supported"},
        {"FILE \"a.wav\" OPUS\n" + ok_track, "disc.cue:1: unknown file type 'OPUS'"},
        {"FILE \"a.wav WAVE\n" + ok_track, "disc.cue:1: unterminated quoted name"},
        {"FILE \"a.wav\"\n" + ok_track, "disc.cue:1: expected FILE \"name\" type"},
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
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:05\nINDEX 01 00:00:02\n", "disc.cue:4: INDEX 01 before INDEX 00"},
        {"FILE a.wav WAVE\nTRACK 00 AUDIO\n", "disc.cue:2: expected TRACK nn type"},
        {"FILE a.wav WAVE\n" + ok_track + "TRACK 03 AUDIO\n", "disc.cue:4: track 3 follows track 1"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\n", "disc.cue:2: unsupported track type 'MODE2/2352'"},
        {"FILE a.wav WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "disc.cue:2: a data track needs a BINARY file"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPREGAP 00:02:00\n", "disc.cue:4: PREGAP belongs after TRACK"},
        {"FILE a.wav WAVE\n" + ok_track + "POSTGAP 00:02:00\n", "disc.cue:4: POSTGAP is not supported"},
        {"FILE a.wav WAVE\n" + ok_track + "GARBAGE\n", "disc.cue:4: unknown line 'GARBAGE'"},
        {"FILE missing.wav WAVE\n" + ok_track, "disc.cue:1: track file 'missing.wav' not found"},
        {"FILE noise.wav WAVE\n" + ok_track, "disc.cue:1: cannot decode 'noise.wav'"},
        {"FILE six.wav WAVE\n" + ok_track, "disc.cue:1: 'six.wav' has 6 channels"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n", "disc.cue:3: track 1 starts past the end of 'a.wav'"},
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
    ASSERT_EQ(symlink(secret.c_str(), (cd + "/out.wav").c_str()), 0);
    ASSERT_EQ(symlink("../../SECRET.WAV", (cd + "/sub/up.wav").c_str()), 0);
    ASSERT_EQ(symlink("sub/b.wav", (cd + "/in.wav").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (cd + "/null.wav").c_str()), 0);
    ASSERT_EQ(mkfifo((cd + "/pipe.wav").c_str(), 0600), 0);
    struct Case {
        std::string name, error;  // error "" : accepted
    } cases[] = {
        {"a.wav", ""},
        {"SUB\\B.WAV", ""},
        {"sub/../a.wav", ""},
        {"in.wav", ""},
        {"../SECRET.WAV", "'../SECRET.WAV' is outside the sheet's folder"},
        {"..\\SECRET.WAV", "'..\\SECRET.WAV' is outside the sheet's folder"},
        {"sub/../../SECRET.WAV", "is outside the sheet's folder"},
        {secret, "is outside the sheet's folder (an absolute path)"},
        {"C:\\SECRET.WAV", "is outside the sheet's folder (an absolute path)"},
        {"out.wav", "'out.wav' leads outside the sheet's folder"},
        {"sub/up.wav", "leads outside the sheet's folder"},
        {"null.wav", "'null.wav' is a device, not a file"},
        {"pipe.wav", "'pipe.wav' is a FIFO, not a file"},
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
// note, and never decoded into room made for the old format.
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
        {"a FIFO", [](DiscFolder& d) {
             std::filesystem::remove(d.at("t.wav"));
             mkfifo((d.at("t.wav")).c_str(), 0600);
         },
         true},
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
