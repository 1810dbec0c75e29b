// Music and sound effects: the CD service's requests byte for byte against
// a stand-in MSCDEX, its retries, end detection and looping; the device code
// from GAME.INI; the sound-effect command.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "opening/fake_mscdex.h"
#include "opening/memory/memory.h"
#include "opening/sound/sound.h"
#include "support/dos_fixture.h"

namespace {

using namespace opening;
using soundtest::disc;
using soundtest::FakeDisc;
using soundtest::insert_disc;

// Command lines that reached the command interpreter (or the stand-in below).
std::vector<std::string>& commands() {
    static std::vector<std::string> c;
    return c;
}
bool& stand_in_used() {
    static bool used = false;
    return used;
}

}  // namespace

// Where the swap-file module is not linked in, a sound effect's command is
// only recorded; the real process_call takes the place of this one.
namespace opening {
__attribute__((weak)) void process_call(const char* command) {
    stand_in_used() = true;
    commands().push_back(command);
}
}  // namespace opening

#if __has_include("pc/programs.h")
#include "gamekit/demo.h"
#include "pc/command.h"
#include "pc/programs.h"
#include "pc/sound_player.h"
#define HAVE_INTERPRETER 1
namespace {
std::string& probe_word() {
    static std::string w;
    return w;
}
int probe_main(int argc, char** argv) {
    std::string line = probe_word();
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    commands().push_back(line);
    return 0;
}
// While alive, a program of the registry is replaced by one that records
// its command line (starting with `word`).
struct Probe {
    std::string name;
    pc::ProgramMain real;
    Probe(const char* name, const char* word, pc::ProgramMain real) : name(name), real(real) {
        probe_word() = word;
        pc::register_program(name, probe_main);
    }
    ~Probe() { pc::register_program(name, real); }
};
}  // namespace
#endif

namespace {

constexpr int32_t kTwoMinutes = 2 * 4500 - 150;  // Red Book 2:00:00

class Sound : public dostest::DosTest {
protected:
    // Runs `fn` in a program that starts the sound service as cold_start does.
    void run_sound(std::function<void()> fn) {
        commands().clear();
        auto r = run([&] {
            bgm_init();
            fn();
        });
        ASSERT_EQ(r.status, 0);
    }
    static std::vector<uint8_t> bytes(std::initializer_list<int> v) { return {v.begin(), v.end()}; }
};

// The input control request: header of 26 bytes, command 3, the transfer
// address of CdRomUseBuf, the byte count, nothing else.
std::vector<uint8_t> ioctl_record(uint16_t count) {
    std::vector<uint8_t> r(26, 0);
    r[0] = 0x1A;
    r[2] = 3;
    r[14] = uint8_t(CdRomUseBuf.off), r[15] = uint8_t(CdRomUseBuf.off >> 8);
    r[16] = uint8_t(CdRomUseBuf.seg), r[17] = uint8_t(CdRomUseBuf.seg >> 8);
    r[18] = uint8_t(count);
    return r;
}

std::vector<uint8_t> play_record(int32_t start, int32_t count) {
    std::vector<uint8_t> r(22, 0);
    r[0] = 0x16;
    r[2] = 0x84;
    std::memcpy(&r[14], &start, 4);
    std::memcpy(&r[18], &count, 4);
    return r;
}

std::vector<uint8_t> header_record(uint8_t command) {
    std::vector<uint8_t> r(13, 0);
    r[0] = 0x0D;
    r[2] = command;
    return r;
}

TEST_F(Sound, InitialiseSendsTheRequestsByteForByteAndFillsTheTable) {
    run_sound([] {
        insert_disc({1000, 2000, 3000});
        ASSERT_EQ(fnCdRomInitialize(), 0);
        const FakeDisc& d = disc();
        EXPECT_EQ(d.functions.front(), 0x1500);
        EXPECT_EQ(d.functions[1], 0x150B);
        // media changed, disk information (audio check, then the lead-out),
        // three track starts, stop twice
        const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> want = {
            {ioctl_record(2), {0x09}},
            {ioctl_record(7), {0x0A}},
            {ioctl_record(7), {0x0A}},
            {ioctl_record(7), {0x0B, 1}},
            {ioctl_record(7), {0x0B, 2}},
            {ioctl_record(7), {0x0B, 3}},
            {header_record(0x85), {}},
            {header_record(0x85), {}},
        };
        ASSERT_EQ(d.requests.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(d.requests[i], want[i].first);
            for (size_t k = 0; k < want[i].second.size(); ++k) EXPECT_EQ(d.blocks[i][k], want[i].second[k]);
        }
        EXPECT_EQ(stCDROM.TotalCdMusic, 3);
        EXPECT_EQ(stCDROM.StartFrame[0], kTwoMinutes);  // 2:00:00 -> 8850
        EXPECT_EQ(stCDROM.StartFrame[2], kTwoMinutes + 3000);
        EXPECT_EQ(stCDROM.FrameCount[0], 1000);
        EXPECT_EQ(stCDROM.FrameCount[2], 3000);  // the last track runs to the lead-out
        EXPECT_EQ(TotalCdRomFrameCount, 6000);
        EXPECT_EQ(NowCdRomDriver, 'D');
        EXPECT_EQ(CdRomActive, 1);
        EXPECT_EQ(CdRomRunning, 0);
        EXPECT_EQ(NowPlayMusicIndex, -1);  // nothing about the current play is touched

        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        EXPECT_EQ(disc().requests.back(), play_record(kTwoMinutes + 1000, 2000));
        EXPECT_EQ(NowEndFrame, kTwoMinutes + 1000 + 2000 - 2);
        EXPECT_EQ(fnCdRomHeadLocation('D'), kTwoMinutes + 1000);
        EXPECT_EQ(disc().requests.back(), ioctl_record(6));
        EXPECT_EQ(disc().blocks.back()[1], 0);  // HSG addressing
        EXPECT_EQ(fnGetCdRomMscdexVersion(), 0x020A);
    });
}

TEST_F(Sound, DriverLevelRequestsAndTheirFailures) {
    run_sound([] {
        insert_disc({500});
        const struct {
            const char* what;
            int16_t (*fn)(char);
            std::vector<uint8_t> record;
            uint8_t code;
            int fail_key;
        } cases[] = {
            {"pause", fnCdRomPause, header_record(0x85), 0, FakeDisc::key(0x85)},
            {"resume", fnCdRomResume, header_record(0x88), 0, FakeDisc::key(0x88)},
            {"device status", fnCdRomDeviceStatus, ioctl_record(5), 0x06, FakeDisc::key(3, 0x06)},
            {"audio status", fnCdRomAudioStatus, ioctl_record(11), 0x0F, FakeDisc::key(3, 0x0F)},
            {"media changed", fnCdRomMediaChange, ioctl_record(2), 0x09, FakeDisc::key(3, 0x09)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.fn('D'), 0);
            EXPECT_EQ(disc().requests.back(), c.record);
            if (c.code) {
                EXPECT_EQ(disc().blocks.back()[0], c.code);
            }
            disc().fail[c.fail_key] = 1;
            EXPECT_EQ(c.fn('D'), -2);
        }
        EXPECT_EQ(fnCdRomPause('E'), -2);  // a drive the driver does not serve
        disc().fail[FakeDisc::key(3, 0x01)] = 1;
        EXPECT_EQ(fnCdRomHeadLocation('D'), -1);
        disc().fail[FakeDisc::key(0x85)] = 1;
        EXPECT_EQ(fnCdRomStop('D'), -2);
        EXPECT_EQ(disc().count_of(0x85), 3 + 1);  // the failed first stop is not followed by a second
        EXPECT_EQ(fnCheckCdRomMscdex('D'), 0);
        EXPECT_EQ(fnCheckCdRomMscdex('C'), -2);
    });
}

TEST_F(Sound, NothingIsSentBeforeInitialisationSucceeds) {
    run_sound([] {
        insert_disc({500, 500});
        disc().installed = false;
        EXPECT_EQ(fnCdRomInitialize(), -2);
        EXPECT_EQ(CdRomActive, 0);
        EXPECT_EQ(fnCdRomPlayCdMusic(0), -2);
        EXPECT_EQ(fnCdRomPlayCdMusic(kCdWholeDisc), -2);
        EXPECT_EQ(fnCdRomPlayCdTrack(kTwoMinutes, 100), -2);
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -2);
        EXPECT_EQ(fnCdRomRepeatPlayMusic(), -2);
        fnCdRomLoopPlayMusic();
        fnCdRomStopPlayMusic();
        bgm(0);
        bgm_end();
        fnLoopMusic();
        EXPECT_TRUE(disc().requests.empty());
    });
}

TEST_F(Sound, InitialisationFailures) {
    struct Case {
        const char* what;
        std::function<void(FakeDisc&)> arrange;
        int16_t want;
        int media_requests;
    };
    const Case cases[] = {
        {"media changed fails four times", [](FakeDisc& d) { d.fail[FakeDisc::key(3, 9)] = 4; }, 0, 5},
        {"media changed fails five times", [](FakeDisc& d) { d.fail[FakeDisc::key(3, 9)] = 5; }, -2, 5},
        {"invalid disk change once: asked again", [](FakeDisc& d) { d.invalid_disk_change = 1; }, 0, 1},
        {"invalid disk change twice", [](FakeDisc& d) { d.invalid_disk_change = 2; }, -2, 1},
        {"a track start fails", [](FakeDisc& d) { d.fail[FakeDisc::key(3, 0x0B)] = 1; }, -2, 1},
        {"data-only disc", [](FakeDisc& d) { d.starts.resize(1), d.data_only = true; }, -2, 1},
        {"MSCDEX does not serve the drive", [](FakeDisc& d) { d.serves = false; }, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run_sound([&] {
            insert_disc({700, 800});
            c.arrange(disc());
            EXPECT_EQ(fnCdRomInitialize(), c.want);
            EXPECT_EQ(CdRomActive, c.want == 0 ? 1 : 0);
            EXPECT_EQ(disc().count_of(3, 0x09), c.media_requests);
        });
    }
}

TEST_F(Sound, AudioCheckTellsADataDiscFromAnAudioDisc) {
    run_sound([] {
        insert_disc({4000});
        disc().data_only = true;
        EXPECT_EQ(fnCheckAudioCdRom('D'), -1);
        EXPECT_EQ(disc().blocks.back()[1], 1);  // track 1 asked for
        disc().data_only = false;
        EXPECT_EQ(fnCheckAudioCdRom('D'), 0);
        insert_disc({4000, 100});
        EXPECT_EQ(fnCheckAudioCdRom('D'), 0);
        EXPECT_EQ(disc().requests.size(), 1u);  // two tracks: no track question
        disc().fail[FakeDisc::key(3, 0x0A)] = 1;
        EXPECT_EQ(fnCheckAudioCdRom('D'), -2);
    });
}

TEST_F(Sound, TwelveTracksWholeDiscAndRanges) {
    run_sound([] {
        std::vector<int32_t> lengths;
        for (int i = 0; i < 12; ++i) lengths.push_back(300 + 10 * i);
        insert_disc(lengths);
        ASSERT_EQ(fnCdRomInitialize(), 0);
        EXPECT_EQ(stCDROM.TotalCdMusic, 12);
        const int32_t leadout = disc().leadout;

        ASSERT_EQ(fnCdRomPlayCdMusic(11), 0);
        EXPECT_EQ(disc().requests.back(), play_record(leadout - 410, 410));
        EXPECT_EQ(NowPlayMusicIndex, 11);
        EXPECT_EQ(fnCdRomPlayCdMusic(12), -2);
        EXPECT_EQ(fnCdRomPlayCdMusic(-1), -2);
        EXPECT_EQ(NowPlayMusicIndex, 11);

        const size_t before = disc().requests.size();
        ASSERT_EQ(fnCdRomPlayCdMusic(kCdWholeDisc), 0);
        // A play in progress is stopped (twice) before the next.
        ASSERT_EQ(disc().requests.size(), before + 3);
        EXPECT_EQ(disc().requests[before], header_record(0x85));
        EXPECT_EQ(disc().requests.back(), play_record(kTwoMinutes, leadout - kTwoMinutes));
        EXPECT_EQ(NowEndFrame, leadout - 2);

        EXPECT_EQ(fnCdRomPlayCdTrack(leadout - 100, 101), -2);  // ends past the lead-out
        EXPECT_EQ(fnCdRomPlayCdTrack(kTwoMinutes - 1, 10), -2);
        ASSERT_EQ(fnCdRomPlayCdTrack(leadout - 100, 100), 0);
        EXPECT_EQ(NowPlayMusicIndex, kCdFrameRange);
        ASSERT_EQ(fnCdRomRepeatPlayMusic(), 0);
        EXPECT_EQ(disc().requests.back(), play_record(leadout - 100, 98));  // end marker - start
    });
}

TEST_F(Sound, ADiscLongerThanTheTableKeepsItsFirst32Tracks) {
    run_sound([] {
        std::vector<int32_t> lengths;
        for (int i = 0; i < 40; ++i) lengths.push_back(100 + i);
        insert_disc(lengths);
        ASSERT_EQ(fnCdRomInitialize(), 0);
        EXPECT_EQ(stCDROM.TotalCdMusic, 32);
        EXPECT_EQ(stCDROM.FrameCount[31], 131);
        EXPECT_EQ(TotalCdRomFrameCount, disc().leadout - kTwoMinutes);
        EXPECT_EQ(fnCdRomPlayCdMusic(32), -2);
    });
}

TEST_F(Sound, AFailedPlayIsRetriedOnceAfterTheDriveSettles) {
    struct Case {
        int play_failures, media_failures;
        int16_t want;
        int plays, media_requests;
    };
    const Case cases[] = {
        {1, 0, 0, 2, 1},
        {1, 4, 0, 2, 5},
        {1, 5, -2, 1, 5},
        {2, 0, -2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play_failures * 10 + c.media_failures);
        run_sound([&] {
            insert_disc({900, 900});
            ASSERT_EQ(fnCdRomInitialize(), 0);
            ASSERT_EQ(fnCdRomPlayCdMusic(0), 0);
            disc().requests.clear(), disc().blocks.clear();
            disc().fail[FakeDisc::key(0x84)] = c.play_failures;
            disc().fail[FakeDisc::key(3, 9)] = c.media_failures;
            EXPECT_EQ(fnCdRomPlayCdMusic(1), c.want);
            EXPECT_EQ(disc().count_of(0x84), c.plays);
            EXPECT_EQ(disc().count_of(3, 9), c.media_requests);
            EXPECT_EQ(CdRomRunning, c.want == 0 ? 1 : 0);
            EXPECT_EQ(NowPlayMusicIndex, c.want == 0 ? 1 : 0);
        });
    }
}

TEST_F(Sound, EndIsSeen22FramesBeforeThePlayEnds) {
    run_sound([] {
        insert_disc({1000, 1000});
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        const int32_t after = kTwoMinutes + 2000;  // first frame after the play
        for (auto [head, want] : {std::pair{after - 23, -1}, {after - 22, 0}, {after + 5, 0}}) {
            disc().head_override = head;
            EXPECT_EQ(fnCdRomCheckPlayEnd(), want) << head;
        }
        disc().head_override.reset();
        disc().fail[FakeDisc::key(3, 1)] = 1;
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -2);
        fnCdRomStopPlayMusic();
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -2);
    });
}

TEST_F(Sound, TheLoopRestartsTheMusicAtItsEndAndStopsWhenStopped) {
    run_sound([] {
        insert_disc({150, 75 * 4, 150});  // track 2: four seconds
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        const int32_t start = kTwoMinutes + 150;
        int plays = 0;
        // Ten seconds of polling: the play restarts each time it is 22 frames short of its end.
        const pc::Nanos until = pc::Machine::current().now() + 10 * pc::kSecond;
        int32_t last = start;
        while (pc::Machine::current().now() < until) {
            fnLoopMusic();
            if (disc().play_from == start && disc().position() < last) ++plays;
            last = disc().position();
            EXPECT_LT(last, start + 300 - 21);
            dos::delay(5);
        }
        EXPECT_EQ(plays, 2);  // restarted at ~3.7 s and ~7.4 s
        EXPECT_EQ(disc().count_of(0x84), 3);
        EXPECT_EQ(disc().last(0x84), play_record(start, 300));

        // A failed position (a disc change) reads the table again and replays.
        disc().fail[FakeDisc::key(3, 1)] = 1;
        const int disk_infos = disc().count_of(3, 0x0A);
        fnLoopMusic();
        EXPECT_EQ(disc().count_of(3, 0x0A), disk_infos + 2);
        EXPECT_EQ(disc().count_of(0x84), 4);

        bgm_end();
        EXPECT_EQ(CdRomRunning, 0);
        EXPECT_FALSE(disc().playing);
        const size_t sent = disc().requests.size();
        disc().head_override = start + 299;
        fnLoopMusic();
        EXPECT_EQ(disc().requests.size(), sent);
    });
}

TEST_F(Sound, AStopThatFailsKeepsTheMusicRunning) {
    run_sound([] {
        insert_disc({500});
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(0), 0);
        disc().fail[FakeDisc::key(0x85)] = 1;
        fnCdRomStopPlayMusic();
        EXPECT_EQ(CdRomRunning, 1);
        fnCdRomStopPlayMusic();
        EXPECT_EQ(CdRomRunning, 0);
    });
}

TEST_F(Sound, OpeningMusicIsTrackIndex24) {
    run_sound([] {
        std::vector<int32_t> lengths(28, 200);
        insert_disc(lengths);
        bgm(35);  // before initialisation: nothing
        EXPECT_TRUE(disc().requests.empty());
        ASSERT_EQ(fnCdRomInitialize(), 0);
        bgm(35);
        EXPECT_EQ(disc().requests.back(), play_record(kTwoMinutes + 24 * 200, 200));
        bgm(0);
        EXPECT_EQ(NowPlayMusicIndex, 1);
        bgm(40);  // no such music: nothing changes
        EXPECT_EQ(NowPlayMusicIndex, 1);
    });
}

// ---- GAME.INI and effects -------------------------------------------------------

TEST_F(Sound, DeviceCodeFromGameIni) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        int16_t before, want;
    };
    const Case cases[] = {
        {"no file", std::nullopt, 7, 0},
        {"empty file keeps the old value", std::string(), 7, 7},
        {"one byte keeps the old value", std::string("\x04", 1), 7, 7},
        {"word 3", std::string("\x03\x00\x20\x02\x05\x00\x01\x00", 8), 0, 3},
        {"word 4", std::string("\x04\x00", 2), 0, 4},
        {"no range check", std::string("\x05\x01", 2), 0, 0x0105},
        {"negative", std::string("\xff\xff", 2), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(data / "GAME.INI");
        if (c.file) put("GAME.INI", *c.file);
        run_sound([&] {
            MusicType = c.before;
            fnReadGameAudioConfig();
            EXPECT_EQ(MusicType, c.want);
        });
    }
}

// The command reaches the interpreter as it stands: the interpreter that
// runs it starts "command" with the rest of the line as its arguments.
TEST_F(Sound, EffectsRunTheBatchFileOnlyWithASoundBlaster) {
#ifdef HAVE_INTERPRETER
    Probe inner(pc::kInterpreterName, "command", pc::command_main);
#endif
    for (int16_t type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        stand_in_used() = false;
        run_sound([&] {
            MusicType = type;
            snd(0);
            snd(3);
            snd(4);   // no file for effect 4
            snd(-1);
        });
#ifndef HAVE_INTERPRETER
        if (type == 3 && !stand_in_used()) GTEST_SKIP() << "process_call runs commands, but there is no command interpreter";
#endif
        if (type == 3 || type == 5)
            EXPECT_EQ(commands(), (std::vector<std::string>{"command nul /c SND_DRV.BAT SND1.WAV /msg",
                                                            "command nul /c SND_DRV.BAT SND4.WAV /msg"}));
        else
            EXPECT_TRUE(commands().empty());
    }
}

TEST_F(Sound, TheDemoBatchFileHandsTheEffectToTheBuiltInPlayer) {
#ifdef HAVE_INTERPRETER
    std::string error;
    ASSERT_TRUE(gamekit::write_sound_driver(data.string(), &error)) << error;
    Probe player(pc::kSoundPlayerName, "play", pc::sound_player_main);
    stand_in_used() = false;
    run_sound([] {
        MusicType = 5;
        snd(2);
    });
    if (stand_in_used()) GTEST_SKIP() << "the swap-file module (process_call) is not linked in";
    EXPECT_EQ(commands(), std::vector<std::string>{"play SND3.WAV"});
    EXPECT_TRUE(host_has("TC0000.SWP"));
#else
    GTEST_SKIP() << "no command interpreter in this machine yet";
#endif
}

TEST_F(Sound, TablesOfMusicAndEffects) {
    EXPECT_EQ(music_cdrom[0], 1);
    EXPECT_EQ(music_cdrom[35], 24);
    EXPECT_EQ(music_cdrom[39], 14);
    int elevens = 0;
    for (int16_t v : music_cdrom) elevens += v == 11;
    EXPECT_EQ(elevens, 13);
    EXPECT_STREQ(SND_list[1], "SND2.WAV");
    EXPECT_EQ(SND_list[4], nullptr);
}

}  // namespace

// ---- against the machine's CD-ROM drive ------------------------------------------

#if __has_include("pc/cdrom.h")
#include <sndfile.h>

#include "pc/cdrom.h"

namespace {

// A disc in the data folder's cd/ made of tiny tracks (lengths in frames),
// or a single data track.
class SoundOnDrive : public Sound {
protected:
    void insert(const std::vector<int>& frames, bool data_only = false) {
        std::string sheet;
        if (data_only) {
            put("cd/DATA.BIN", std::string(16 * 2048, '\0'));
            sheet = "FILE \"DATA.BIN\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
        }
        for (size_t k = 0; k < frames.size(); ++k) {
            char name[32], line[200];
            std::snprintf(name, sizeof name, "T%02zu.WAV", k + 1);
            write_wav((data / "cd" / name).string(), frames[k]);
            std::snprintf(line, sizeof line, "FILE \"%s\" WAVE\r\n  TRACK %02zu AUDIO\r\n    INDEX 01 00:00:00\r\n", name, k + 1);
            sheet += line;
        }
        put("cd/disc.cue", sheet);
        cfg.cd_cue = (data / "cd" / "disc.cue").string();
        boot();
    }
    static void write_wav(const std::string& path, int frames) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        SF_INFO info{};
        info.samplerate = 44100, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(sf, nullptr);
        std::vector<int16_t> pcm(size_t(frames) * 588 * 2, 1000);
        sf_writef_short(sf, pcm.data(), sf_count_t(frames) * 588);
        sf_close(sf);
    }
    pc::Cdrom& drive() { return m->cdrom(); }
};

TEST_F(SoundOnDrive, NoDriveAndADataOnlyDisc) {
    run_sound([] {
        char letter = 0;
        EXPECT_EQ(fnGetCdRomDriver(&letter), -2);
        EXPECT_EQ(fnCdRomInitialize(), -2);
    });
    insert({}, true);
    run_sound([] {
        char letter = 0;
        ASSERT_EQ(fnGetCdRomDriver(&letter), 0);
        EXPECT_EQ(letter, 'D');
        EXPECT_EQ(fnCheckCdRomMscdex(letter), 0);
        EXPECT_EQ(fnCheckAudioCdRom(letter), -1);
        EXPECT_EQ(fnCdRomInitialize(), -2);
        EXPECT_EQ(CdRomActive, 0);
    });
}

TEST_F(SoundOnDrive, TwelveTracksAndTheWholeDisc) {
    std::vector<int> frames;
    for (int k = 1; k <= 12; ++k) frames.push_back(10 + k);
    insert(frames);
    run_sound([&] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        EXPECT_EQ(stCDROM.TotalCdMusic, 12);
        int32_t at = 0;
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(stCDROM.StartFrame[k], at) << k;
            EXPECT_EQ(stCDROM.FrameCount[k], frames[size_t(k)]) << k;
            at += frames[size_t(k)];
        }
        EXPECT_EQ(TotalCdRomFrameCount, at);
        EXPECT_EQ(fnCdRomPlayCdMusic(12), -2);
        ASSERT_EQ(fnCdRomPlayCdMusic(11), 0);
        EXPECT_EQ(NowEndFrame, at - 2);
        EXPECT_TRUE(drive().playing());
        ASSERT_EQ(fnCdRomPlayCdMusic(kCdWholeDisc), 0);
        EXPECT_EQ(NowStartFrame, 0);
        EXPECT_EQ(NowEndFrame, at - 2);
        EXPECT_EQ(fnCdRomHeadLocation('D'), 0);
        EXPECT_EQ(fnCdRomPlayCdTrack(at - 5, 6), -2);
        bgm_end();
        EXPECT_FALSE(drive().playing());
    });
}

TEST_F(SoundOnDrive, EndIsSeen22FramesBeforeTheTrackEnds) {
    insert({40, 150});
    run_sound([&] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        const pc::Nanos t0 = pc::Machine::current().now();
        while (fnCdRomCheckPlayEnd() == -1) dos::delay(1);
        const double seconds = double(pc::Machine::current().now() - t0) / pc::kSecond;
        EXPECT_NEAR(seconds, (150 - 22) / 75.0, 0.02);
        EXPECT_EQ(fnCdRomCheckPlayEnd(), 0);
        EXPECT_TRUE(drive().playing());
    });
}

TEST_F(SoundOnDrive, TheLoopKeepsTheMusicGoingUntilStopped) {
    insert({40, 75, 40});
    run_sound([&] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        int restarts = 0;
        int32_t last = 40;
        const pc::Nanos until = pc::Machine::current().now() + 35 * pc::kSecond / 10;
        while (pc::Machine::current().now() < until) {
            fnLoopMusic();
            int32_t head = fnCdRomHeadLocation('D');
            restarts += head < last;
            last = head;
            EXPECT_TRUE(drive().playing());
            EXPECT_GE(head, 40);
            EXPECT_LT(head, 40 + 75 - 20);
            dos::delay(10);
        }
        EXPECT_EQ(restarts, 4);  // every (75 - 22) / 75 s
        bgm_end();
        EXPECT_FALSE(drive().playing());
        dos::delay(2000);
        fnLoopMusic();
        EXPECT_FALSE(drive().playing());
    });
}

}  // namespace
#endif

#if !__has_include("pc/cdrom.h")
TEST(SoundOnDrive, PlaysOnTheMachinesDrive) {
    GTEST_SKIP() << "this machine has no CD-ROM drive yet (pc/cdrom.h); the stand-in MSCDEX tests above cover the requests";
}
#endif
