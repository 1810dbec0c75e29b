// SPDX-License-Identifier: GPL-2.0-or-later
// What the front end adds to a run's messages: the machine's notes as
// warnings, a line after a program's own message about a file, the disc
// given while GAME.INI plays no CD music, and how the run ended.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "support/file_size_limit.h"
#include "support/host_test_util.h"
#include "support/report_json.h"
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

// Hooks INT 70h and runs until the time limit stops it.
int hooks_and_waits(int, char**) {
    hook_timer_vector();
    for (;;) dos::delay(10);
}

// A program that ends by itself with a vector hooked gets a warning; one
// that the time limit (or a signal, or a closed window) stopped gets it only
// with --verbose, as what it left is no news then.
TEST(Messages, AProgramThatEndsWithAVectorHookedGetsAWarning) {
    const std::string warning = "testprog: warning: TESTPROG.EXE ended with INT 70h still hooked\n";
    CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--headless"}, ends_hooked), 0);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--headless", "--limit", "1s"}, hooks_and_waits), 124);
    err = GetCapturedStderr();
    EXPECT_EQ(err, "testprog: stopped: time limit reached at 1.0 s\n");
    CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--headless", "--limit", "1s", "--verbose"}, hooks_and_waits), 124);
    err = GetCapturedStderr();
    EXPECT_NE(err.find(warning), std::string::npos) << err;
}

#ifndef _WIN32
// A full disk is made by a file size limit (RLIMIT_FSIZE), which only POSIX has.
// Updates SAVE.DAT in place, or makes NEW.DAT, writing at 100,000 bytes
// into it, and says so when it cannot, as the set-up does with GAME.INI.
int saves(int argc, char** argv) {
    dos::FILE* f = dos::fopen(argv[1], std::string(argv[1]) == "NEW.DAT" ? "wb" : "r+b");
    bool ok = f && dos::fseek(f, 100000, 0) == 0 && dos::fwrite("12345678", 1, 8, f) == 8;
    if (!f || dos::fclose(f) != 0 || !ok) {
        dos::printf("Error Write File %s\r\n", argv[1]);
        return 1;
    }
    return 0;
}

// A save that the host refused (here: writes past a file size limit of
// 64 KB fail as on a full disk) is said as such, not as a damaged file.
TEST(Messages, ASaveTheDiskRefusedNamesTheSystemsError) {
    const std::string dir = testsupport::scratch("disk_full");
    std::ofstream(dir + "/save.dat") << "old";
    for (const char* name : {"SAVE.DAT", "NEW.DAT"}) {
        SCOPED_TRACE(name);
        CaptureStderr();
        testing::internal::CaptureStdout();
        int status;
        {
            testsupport::FileSizeLimit full(65536);
            status = testsupport::run_host({"--headless", "--data", dir, "--", name}, saves);
        }
        testing::internal::GetCapturedStdout();
        std::string err = GetCapturedStderr();
        EXPECT_EQ(status, 1);
        char real[PATH_MAX];
        ASSERT_TRUE(realpath(dir.c_str(), real));
        EXPECT_NE(err.find(std::string("testprog: ") + name + " could not be written in " + real +
                           ": the disk is full (File too large): free some space on it and run again\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
    }
    EXPECT_EQ(testsupport::read_text(dir + "/save.dat"), "old");
}

// Writes NEW.DAT past 64 KB and ends 0 whatever came of it, as a batch
// file's redirection does.
int saves_quietly(int, char**) {
    if (dos::FILE* f = dos::fopen("NEW.DAT", "wb")) {
        dos::fseek(f, 100000, 0);
        dos::fwrite("12345678", 1, 8, f);
        dos::fclose(f);
    }
    return 0;
}

// A program that ends 0 on a save the host did not take has not done its
// work: the run ends 74, the line says why and so does the report.
TEST(Messages, ASaveTheDiskRefusedEndsTheRun74EvenWhenTheProgramEndsWell) {
    const std::string dir = testsupport::scratch("disk_full_quiet");
    std::remove((dir + "/NEW.DAT").c_str());
    const std::string report = dir + "/../disk_full_quiet.json";
    CaptureStderr();
    int status;
    {
        testsupport::FileSizeLimit full(65536);
        status = testsupport::run_host({"--headless", "--data", dir, "--report", report}, saves_quietly);
    }
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 74);
    EXPECT_NE(err.find("testprog: NEW.DAT could not be written in "), std::string::npos) << err;
    EXPECT_NE(err.find(": the disk is full (File too large)"), std::string::npos) << err;
    EXPECT_FALSE(testsupport::exists(dir + "/NEW.DAT"));
    auto j = testsupport::parse_report(testsupport::read_text(report));
    EXPECT_EQ(j["status"], 0);
    EXPECT_EQ(j["exit_status"], 74);
    EXPECT_NE(j["write_failed"].get<std::string>().find("NEW.DAT in "), std::string::npos);
    EXPECT_NE(j["write_failed"].get<std::string>().find(": File too large"), std::string::npos);
}
#endif

TEST(Messages, AfterTheProgramsOwnMessageAboutAFileOneLineSaysWhereAndWhatToDo) {
    const std::string dir = testsupport::scratch("messages");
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
        EXPECT_EQ(testsupport::run_host({"--headless", "--data", dir, "--", c.file}, opens), c.status);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = GetCapturedStderr();
        EXPECT_NE(out.find(c.file), std::string::npos) << out;  // the program's own message, as it wrote it
        size_t at = err.find(c.hint);
        ASSERT_NE(at, std::string::npos) << err;
        std::string line = err.substr(at, err.find('\n', at) - at);
        EXPECT_NE(line.find(std::filesystem::canonical(dir).string()), std::string::npos) << line;
        EXPECT_NE(line.find("vor2-kit demo DIR"), std::string::npos) << line;
    }
    // A program that fails without naming a file gets no such line.
    CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--headless", "--data", dir},
                                    [](int, char**) {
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

TEST(Messages, TheProgramsDiscHintIsSaidOnceForARunGivenADisc) {
    const std::string dir = testsupport::scratch("cdcode");
    const std::string cue = make_disc(dir);
    const struct {
        bool disc;
        const char* hint;  // what the program's description says of the folder; null: no hint at all
        bool said;
    } cases[] = {{true, "no music with this folder", true},
                 {true, "", false},
                 {true, nullptr, false},
                 {false, "no music with this folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.disc ? "disc, " : "no disc, ") + (c.hint ? c.hint : "no hint"));
        host::Program program;
        program.name = "TESTPROG.EXE";
        program.entry = [](int, char**) { return 0; };
        std::string asked_for;
        if (c.hint)
            program.disc_hint = [&asked_for, hint = std::string(c.hint)](const std::string& data_dir) {
                asked_for = data_dir;
                return hint;
            };
        std::vector<std::string> args{"--headless", "--data", dir};
        if (c.disc) args.insert(args.end(), {"--cd", cue});
        CaptureStderr();
        EXPECT_EQ(testsupport::run_host(args, program), 0);
        std::string err = GetCapturedStderr();
        const std::string line = "testprog: no music with this folder\n";
        EXPECT_EQ(err.find(line) != std::string::npos, c.said) << err;
        EXPECT_EQ(err.find(line), err.rfind(line)) << "said more than once";
        if (c.disc && c.hint) {
            EXPECT_EQ(asked_for, dir);
        }
    }
}

TEST(Messages, PlayOnAFolderWithoutPlayBatSaysRunSetupFirst) {
    const std::string dir = testsupport::scratch("noplaybat");
    testsupport::RunResult r = testsupport::run_program("play", "--headless --data " + dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("has no PLAY.BAT: run the set-up on it first (vor2-setup --data "), std::string::npos)
        << r.output;
}

TEST(Messages, TheReportSaysHowTheRunEnded) {
    const std::string dir = testsupport::scratch("ended");
    const struct {
        std::vector<std::string> args;
        pc::ProgramMain entry;
        int status;
        const char* ended;
    } cases[] = {
        {{}, ends_hooked, 0, "program exit"},
        {{"--limit", "1s"}, waits_forever, 124, "time limit reached at 1.0 s"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--report", dir + "/r.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CaptureStderr();
        EXPECT_EQ(testsupport::run_host(args, c.entry), c.status);
        GetCapturedStderr();
        testsupport::Json r = testsupport::read_report(dir + "/r.json");
        EXPECT_EQ(r["ended"], c.ended);
        EXPECT_EQ(r["exit_status"], c.status);
    }
}

}  // namespace
