// What the front end adds to a run's messages: the machine's notes as
// warnings, a line after a program's own message about a file, the disc
// given while GAME.INI plays no CD music, and how the run ended.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>

#include "support/host_test_util.h"
#include "support/run_program.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string g_dir;  // the data folder of the run

void ignore_ticks(dos::IntFrame&) {}

void hook_timer_vector() { dos::_dos_setvect(0x70, dos::isr_address(ignore_ticks)); }

// Leaves INT 70h pointing into itself, as a program that forgot to unhook it.
int ends_hooked(int, char**) {
    hook_timer_vector();
    return 0;
}

int waits_forever(int, char**) {
    for (;;) dos::delay(10);
}

// Opens a file and, as the opening does, says so and ends with 255 when it cannot.
int opens(int argc, char** argv) {
    int h = 0;
    if (dos::_dos_open(argv[1], 0, &h) != 0) {
        dos::printf("\r\nCan't file open. [%s]", argv[1]);
        return 255;
    }
    dos::printf("Error Read File %s: the file is shorter than it should be\a\n", argv[1]);
    return 1;
}

TEST(Messages, AProgramThatEndsWithAVectorHookedGetsAWarning) {
    CaptureStderr();
    EXPECT_EQ(hosttest::run_host({"--headless"}, ends_hooked), 0);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("testprog: warning: TESTPROG.EXE ended with INT 70h still hooked\n"), std::string::npos) << err;
}

TEST(Messages, AfterTheProgramsOwnMessageAboutAFileOneLineSaysWhereAndWhatToDo) {
    const std::string dir = hosttest::scratch("messages");
    std::ofstream(dir + "/short.dat") << "x";
    const struct {
        const char* file;
        int status;
        const char* hint;
    } cases[] = {
        {"MISSING.DAT", 255, "testprog: MISSING.DAT is not in "},
        {"SUB\\MISSING.DAT", 255, "testprog: MISSING.DAT is not in "},
        {"SHORT.DAT", 1, "testprog: SHORT.DAT in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(hosttest::run_host({"--headless", "--data", dir, c.file}, opens), c.status);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = GetCapturedStderr();
        EXPECT_NE(out.find(c.file), std::string::npos) << out;  // the program's own message, as it wrote it
        size_t at = err.find(c.hint);
        ASSERT_NE(at, std::string::npos) << err;
        std::string line = err.substr(at, err.find('\n', at) - at);
        char real[PATH_MAX];
        ASSERT_TRUE(realpath(dir.c_str(), real));
        EXPECT_NE(line.find(real), std::string::npos) << line;
        EXPECT_NE(line.find("vor2-kit demo DIR"), std::string::npos) << line;
    }
    // A program that fails without naming a file gets no such line.
    CaptureStderr();
    EXPECT_EQ(hosttest::run_host({"--headless", "--data", dir}, [](int, char**) {
                  dos::printf("\r\nOut of memory. [Free 0400]");
                  return 255;
              }),
              255);
    EXPECT_EQ(GetCapturedStderr().find("vor2-kit demo"), std::string::npos);
}

// A one-track disc of a second of silence.
std::string make_disc(const std::string& dir) {
    SF_INFO info{};
    info.samplerate = 44100, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open((dir + "/t1.wav").c_str(), SFM_WRITE, &info);
    std::vector<int16_t> pcm(44100 * 2);
    sf_writef_short(sf, pcm.data(), 44100);
    sf_close(sf);
    std::ofstream(dir + "/disc.cue") << "FILE \"T1.WAV\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    return dir + "/disc.cue";
}

TEST(Messages, ADiscWithADeviceCodeThatPlaysNoCdMusicIsSaidOnce) {
    const std::string dir = hosttest::scratch("cdcode");
    const std::string cue = make_disc(dir);
    const struct {
        std::vector<char> game_ini;  // empty: no file
        bool hint;
    } cases[] = {{{}, true}, {{0, 0}, true}, {{3, 0, 0x20, 2}, true}, {{4, 0}, false}, {{5, 0}, false}};
    for (const auto& c : cases) {
        std::remove((dir + "/game.ini").c_str());
        if (!c.game_ini.empty()) std::ofstream(dir + "/game.ini").write(c.game_ini.data(), std::streamsize(c.game_ini.size()));
        SCOPED_TRACE(c.game_ini.empty() ? -1 : c.game_ini[0]);
        CaptureStderr();
        EXPECT_EQ(hosttest::run_host({"--headless", "--data", dir, "--cd", cue}, [](int, char**) { return 0; }), 0);
        std::string err = GetCapturedStderr();
        const std::string hint = "plays CD music only with device code 4 or 5 in GAME.INI";
        EXPECT_EQ(err.find(hint) != std::string::npos, c.hint) << err;
        if (c.hint) {
            EXPECT_EQ(err.find(hint), err.rfind(hint)) << "said more than once";
            EXPECT_NE(err.find("vor2-kit game-ini " + dir + " --device 4"), std::string::npos) << err;
        }
    }
}

TEST(Messages, PlayOnAFolderWithoutPlayBatSaysRunSetupFirst) {
    const std::string dir = hosttest::scratch("noplaybat");
    testsupport::RunResult r = testsupport::run_program("play", "--headless --data " + dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("has no PLAY.BAT: run the set-up on it first (vor2-setup --data "), std::string::npos) << r.output;
}

TEST(Messages, TheReportSaysHowTheRunEnded) {
    const std::string dir = hosttest::scratch("ended");
    const struct {
        std::vector<std::string> args;
        pc::ProgramMain entry;
        int status;
        const char* ended;
    } cases[] = {
        {{}, ends_hooked, 0, "\"ended\": \"program exit\""},
        {{"--limit", "1s"}, waits_forever, 124, "\"ended\": \"time limit reached at 1.0 s\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--report", dir + "/r.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CaptureStderr();
        EXPECT_EQ(hosttest::run_host(args, c.entry), c.status);
        GetCapturedStderr();
        std::string r = hosttest::read_text(dir + "/r.json");
        EXPECT_NE(r.find(c.ended), std::string::npos) << r;
        EXPECT_NE(r.find("\"exit_status\": " + std::to_string(c.status) + ","), std::string::npos) << r;
    }
}

}  // namespace
