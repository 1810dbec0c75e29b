// SPDX-License-Identifier: GPL-2.0-or-later
// The run's outputs (report, shots, GIF, WAV, kit files) are whole or not
// there: written through an exclusive temporary file beside the target,
// refused before the run when the target is a folder, and finished when
// SIGINT or SIGTERM ends a headless run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/atomic_file.h"
#include "support/file_size_limit.h"
#include "support/host_test_util.h"
#include "support/report_json.h"
#include "support/run_program.h"

namespace {

using testsupport::read_text;
using testsupport::run_host;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string fresh_dir(const std::string& name) {
    std::string dir = testsupport::scratch(name);
    for (const std::string& n : names_in(dir)) std::remove((dir + "/" + n).c_str());
    return dir;
}

#ifndef _WIN32
// Links made here and file modes are POSIX's.
// A name planted where a predictable temporary file would go (a link to a
// file outside) is never written through.
TEST(AtomicFile, TheTemporaryFileIsExclusiveAndUnpredictable) {
    std::string dir = fresh_dir("atomic");
    std::string outside = dir + "/outside.txt", target = dir + "/out.json";
    { std::ofstream(outside) << "keep me"; }
    for (const std::string& planted : {target + ".tmp", target + ".tmp." + std::to_string(getpid())})
        ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
    std::string error;
    ASSERT_TRUE(host::write_file_atomic(target, "{}", 2, &error)) << error;
    EXPECT_EQ(read_text(target), "{}");
    EXPECT_EQ(read_text(outside), "keep me");
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the target is a file of its own, not the planted link";
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "an ordinary file's mode, not the temporary's 0600";

    host::AtomicFile f(target);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.temp_path().rfind(target + ".tmp.", 0), 0u) << f.temp_path();
    EXPECT_EQ(f.temp_path().size(), target.size() + 11);
    f.write("x", 1);
    f.discard();
    EXPECT_EQ(read_text(target), "{}") << "a discarded file leaves the target as it was";
    EXPECT_EQ(names_in(dir).size(), 4u) << "outside.txt, out.json and the two planted links";

    EXPECT_FALSE(host::write_file_atomic(dir, "x", 1, &error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
}

#endif

// Tells whether the program was started at all. Each case clears it before the run, so a value
// from an earlier case cannot count.
bool g_ran;
int records_run(int, char**) {
    g_ran = true;
    return 0;
}

TEST(Outputs, AFolderAsTargetIsRefusedBeforeTheRun) {
    std::string dir = fresh_dir("folder_target");
    std::string script = dir + "/shots.txt";
    { std::ofstream(script) << "100 shot " << dir << "\n"; }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--report", dir}, "cannot write the report '" + dir + "': it is a folder"},
        {{"--record", dir}, "cannot write the recording '" + dir + "': it is a folder"},
        {{"--audio", dir}, "cannot write the sound recording '" + dir + "': it is a folder"},
        {{"--shot", "1s=" + dir}, "cannot write the screenshot '" + dir + "': it is a folder"},
        {{"--input", script}, script + ":1: cannot write the screenshot '" + dir + "': it is a folder"},
    };
    for (Case& c : cases) {
        c.args.insert(c.args.begin(), "--headless");
        g_ran = false;
        CaptureStderr();
        int status = run_host(c.args, records_run);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.message;
        EXPECT_FALSE(g_ran) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

#ifndef _WIN32
// File size limits and signals are POSIX's.
int g_signal;
// Changes the display every 100 ms, gets a signal at 1.6 s of machine time
// and would run on for ever.
int signalled(int, char**) {
    testsupport::set_mode_12h();
    for (int i = 0;; ++i) {
        testsupport::set_dac(0, uint8_t(i % 64), 0, 0);
        dos::delay(100);
        if (i == 15) std::raise(g_signal);
    }
}

// Fills the screen with noise, which compresses badly, and waits.
int draws_noise(int, char**) {
    testsupport::set_mode_12h();
    uint32_t x = 12345;
    for (uint32_t off = 0; off < 640 * 480 / 8; ++off) {
        x = x * 1103515245u + 12345u;
        dos::pokeb(0xA000, uint16_t(off), uint8_t(x >> 24));
    }
    for (;;) dos::delay(100);
}

// A disk that takes no more than 20 KB a file (a file size
// limit, which fails writes as a full disk does): each output that cannot
// be written says the system's reason, none of the libraries' own texts
// reach the terminal, and no temporary file is left.
TEST(Outputs, AWriteTheDiskRefusesIsNamedFromTheSystemsError) {
    std::string dir = fresh_dir("disk_refuses");
    CaptureStderr();
    int status;
    {
        testsupport::FileSizeLimit full(20000);
        status =
            run_host({"--headless", "--limit", "1s", "--shot", "0.5s=" + dir + "/s.png", "--record", dir + "/v.webm"},
                     draws_noise);
    }
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find("cannot write " + dir + "/s.png: File too large"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot write " + dir + "/v.webm: "), std::string::npos) << err;
    EXPECT_NE(err.find("File too large", err.find(dir + "/v.webm: ")), std::string::npos) << err;
    EXPECT_EQ(err.find("libpng"), std::string::npos) << err;
    EXPECT_EQ(err.find("Input/output error"), std::string::npos) << err;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

// Creates OUT.TXT in the game folder, as a save does.
int saves_a_file(int, char**) {
    if (dos::FILE* f = dos::fopen("OUT.TXT", "wb")) {
        dos::fputs("saved", f);
        dos::fclose(f);
    }
    return 0;
}

// What a killed run left beside the files it wrote (a report's temporary
// file, a DOS file's) is removed, with a note, by the next run that writes
// there; a live run's (held) and files of other patterns are left alone.
TEST(Outputs, LeftoversOfAKilledRunAreRemovedByTheNextRunWritingThere) {
    std::string dir = fresh_dir("leftovers");
    const std::string data = dir + "/game";
    mkdir(data.c_str(), 0755);
    for (const char* name : {"r.json.tmp.AbC123", "r.json.tmp.Held01", "r.json.tmp.toolong1", "other.tmp.AbC123",
                             "game/.PLAY.BAT.0badf00d", "game/.OUT.TXT.12345678", "game/.hidden", "game/.x.1234567"})
        std::ofstream(dir + "/" + name) << "left";
    std::FILE* held = std::fopen((dir + "/r.json.tmp.Held01").c_str(), "r");
    ASSERT_TRUE(held);
    ASSERT_EQ(flock(fileno(held), LOCK_EX), 0) << "a live run's file";
    CaptureStderr();
    int status = run_host({"--headless", "--data", data, "--report", dir + "/r.json"}, saves_a_file);
    std::string err = GetCapturedStderr();
    std::fclose(held);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"game", "other.tmp.AbC123", "r.json", "r.json.tmp.Held01",
                                                       "r.json.tmp.toolong1"}));
    EXPECT_EQ(names_in(data), (std::vector<std::string>{".hidden", ".x.1234567", "OUT.TXT"}));
    EXPECT_NE(err.find("testprog: note: removed " + dir + "/r.json.tmp.AbC123, left by a run that was killed"),
              std::string::npos)
        << err;
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(data.c_str(), real));
    for (const char* name : {".PLAY.BAT.0badf00d", ".OUT.TXT.12345678"})
        EXPECT_NE(err.find(std::string("warning: removed ") + real + "/" + name + ", left by a run that was killed"),
                  std::string::npos)
            << err;
}

// Reads four bytes, lowest first; at + 3 must lie inside the string. Each char goes through
// uint8_t because a signed char of 0x80 would otherwise fill the upper bits with ones.
uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST(Outputs, ASignalFinishesTheRunsOutputsAndEndsWithItsStatus) {
    for (auto [sig, name, status] : {std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143}}) {
        SCOPED_TRACE(name);
        std::string dir = fresh_dir(std::string("signal_") + name);
        g_signal = sig;
        CaptureStderr();
        int got = run_host({"--headless", "--report", dir + "/r.json", "--record", dir + "/r.gif", "--audio",
                            dir + "/r.wav", "--shot", "100s=" + dir + "/late.png"},
                           signalled);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(got, status);
        EXPECT_NE(err.find(std::string("stopped: interrupted by ") + name + " at 1600 ms"), std::string::npos) << err;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"late.png", "r.gif", "r.json", "r.wav"}))
            << "every output whole, no temporary file left";
        testsupport::Json report = testsupport::read_report(dir + "/r.json");
        EXPECT_EQ(report["stopped"], std::string("interrupted by ") + name + " at 1600 ms");
        EXPECT_EQ(report["machine_ms"], 1600);
        testsupport::Gif gif(dir + "/r.gif");
        EXPECT_GT(gif.frames(), 1) << "the frames recorded up to the signal";
        std::string wav = read_text(dir + "/r.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 4), wav.size() - 8) << "the RIFF size matches the file";
        EXPECT_NEAR(le32(wav, 40) / 4.0, 1.6 * 44100, 50) << "1.6 s of sound";
        EXPECT_EQ(le32(wav, 40), wav.size() - 44);
        EXPECT_EQ(std::signal(sig, SIG_DFL), SIG_DFL) << "the handler is gone after the run";
    }
}

#endif

}  // namespace

namespace {

std::string file_bytes(const std::string& path) { return read_text(path); }

// An output that is an input of the run or another output is refused before
// the run, naming both, with nothing written; a new file beside the inputs
// is allowed.
TEST(Outputs, AnOutputNeverReplacesAnInputOrAnotherOutput) {
    std::string dir = fresh_dir("clash");
    std::string data = dir + "/game", b = dir + "/floppy", cd = data + "/cd";
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::create_directory(data));
    ASSERT_TRUE(fs::create_directory(b));
    ASSERT_TRUE(fs::create_directory(cd));
    { std::ofstream(data + "/GAME.INI") << "8 bytes!"; }
    { std::ofstream(b + "/DISK.DAT") << "floppy"; }
    { std::ofstream(cd + "/disc.cue") << "sheet"; }
    { std::ofstream(cd + "/TRACK02.WAV") << "track"; }
    std::string script = dir + "/keys.txt";
    { std::ofstream(script) << "1s shot " << dir << "/keys.png\n"; }
    fs::create_hard_link(script, dir + "/keys.png");  // the script under a second name
    { std::ofstream(data + "/Rogol2.gra") << "picture"; }
#ifndef _WIN32
    // Links made here are POSIX's. A chain of them ends at a file the program is yet to create.
    fs::create_symlink(data + "/GAME.INI", dir + "/ini.wav");
    fs::create_symlink(dir + "/hop2", dir + "/hop1.json");
    fs::create_symlink(data + "/play.bat", dir + "/hop2");
#endif
    const std::vector<std::string> base = {"--data", data, "--drive-b", b};
    host::Program writer;
    writer.name = "SETUP";
    writer.entry = records_run;
    writer.writes = {"GAME.INI", "PLAY.BAT"};
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--report", data + "/GAME.INI"},
         "cannot write the report '" + data + "/GAME.INI': it is the game folder's file '" + data + "/GAME.INI'"},
        {{"--report", b + "/DISK.DAT"},
         "cannot write the report '" + b + "/DISK.DAT': it is drive B:'s file '" + b + "/DISK.DAT'"},
        {{"--report", cd + "/TRACK02.WAV"}, "it is the game folder's file '" + data + "/cd/TRACK02.WAV'"},
        {{"--input", script},
         "cannot write the screenshot of " + script + ":1 '" + dir + "/keys.png': it is the input script '" + script +
             "'"},
        {{"--audio", dir + "/a.wav", "--report", dir + "/./a.wav"},
         "cannot write the sound recording '" + dir + "/a.wav': it is also the report '" + dir + "/./a.wav'"},
        {{"--shot", "1s=" + dir + "/s.png", "--shot", "2s=" + dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/s.png"},
         "cannot write the screenshot '" + dir + "/../"},
        // DOS sees a name in any case: another spelling is the same file.
        {{"--report", data + "/ROGOL2.GRA"}, "it is the game folder's file '" + data + "/Rogol2.gra'"},
        {{"--report", data + "/game.ini"}, "it is the game folder's file '" + data + "/GAME.INI'"},
        {{"--report", cd + "/DISC.CUE"}, "it is the game folder's file '" + data + "/cd/disc.cue'"},
        {{"--report", data + "/a.wav", "--audio", data + "/A.WAV"}, "it is also the report '" + data + "/a.wav'"},
        // The files the program itself writes, even before they exist.
        {{"--report", data + "/PLAY.BAT"}, "it is the file the program writes '" + data + "/PLAY.BAT'"},
#ifndef _WIN32
        {{"--audio", dir + "/ini.wav"},
         "cannot write the sound recording '" + dir + "/ini.wav': it is the game folder's file"},
        {{"--report", dir + "/hop1.json"}, "it is the file the program writes '" + data + "/PLAY.BAT'"},
#endif
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = base;
        args.insert(args.begin(), "--headless");
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> before = names_in(dir);
        g_ran = false;
        CaptureStderr();
        int status = run_host(args, writer);
        std::string err = GetCapturedStderr();
#ifdef _WIN32
        std::replace(err.begin(), err.end(), '\\', '/');  // a folder's files are named with either separator
#endif
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(g_ran);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        EXPECT_EQ(names_in(dir), before) << "nothing written";
    }
    EXPECT_EQ(file_bytes(data + "/GAME.INI"), "8 bytes!");
    EXPECT_EQ(file_bytes(b + "/DISK.DAT"), "floppy");
    EXPECT_EQ(file_bytes(cd + "/TRACK02.WAV"), "track");

    // The sheet given as --cd is an input too; a new file in the game folder is not.
    { std::ofstream(cd + "/disc.cue", std::ios::binary) << "FILE \"TRACK02.WAV\" WAVE\n"; }
    CaptureStderr();
    int status =
        run_host({"--headless", "--data", data, "--cd", cd + "/disc.cue", "--report", cd + "/disc.cue"}, records_run);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2) << err;
    EXPECT_EQ(file_bytes(cd + "/disc.cue"), "FILE \"TRACK02.WAV\" WAVE\n");
    CaptureStderr();
    EXPECT_EQ(run_host({"--headless", "--data", data, "--report", data + "/r.json"}, records_run), 0);
    GetCapturedStderr();
    EXPECT_TRUE(testsupport::exists(data + "/r.json"));
}

#ifndef _WIN32
// Devices, FIFOs, links made here and signals are POSIX's.
// Tries to write R.TXT and S.PNG through DOS, noting what became of it.
bool g_dos_wrote_an_output;
int writes_the_outputs_names(int, char**) {
    g_dos_wrote_an_output = false;
    for (const char* name : {"R.TXT", "s.png"})
        if (dos::FILE* f = dos::fopen(name, "wb")) {
            g_dos_wrote_an_output = true;
            dos::fputs("the program's", f);
            dos::fclose(f);
        }
    return 0;
}

// A file the run writes itself, in a folder DOS sees, is not the program's
// to write: its create fails as on a read-only file, with one note each,
// and the run's own output is what is left there.
TEST(Outputs, AProgramMayNotWriteOverTheRunsOwnOutputs) {
    std::string dir = fresh_dir("dos_writes_outputs");
    CaptureStderr();
    int status = run_host({"--headless", "--data", dir, "--report", dir + "/r.txt", "--shot", "0=" + dir + "/S.PNG"},
                          writes_the_outputs_names);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_FALSE(g_dos_wrote_an_output);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"S.PNG", "r.txt"}));
    EXPECT_EQ(testsupport::read_report(dir + "/r.txt")["exit_status"], 0);
    for (const char* name : {"R.TXT", "S.PNG"})
        EXPECT_NE(err.find(std::string("warning: ") + name + " is a file this run writes itself"), std::string::npos)
            << err;
}

// A device or a FIFO gets the bytes as they are and stays what it is; a
// link is followed and the file it names replaced whole.
TEST(Outputs, ADeviceOrAFifoIsWrittenThroughAndALinkIsFollowed) {
    std::string dir = fresh_dir("devices");
    std::string null_dev = dir + "/null", fifo = dir + "/fifo", target = dir + "/real.json", link = dir + "/link.json";
    ASSERT_EQ(mknod(null_dev.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(symlink("real.json", link.c_str()), 0);
    std::string from_fifo;
    std::thread reader([&] { from_fifo = read_text(fifo); });
    CaptureStderr();
    int status =
        run_host({"--headless", "--report", null_dev, "--audio", null_dev, "--shot", "1s=" + null_dev}, records_run);
    int status2 = run_host({"--headless", "--report", fifo}, records_run);
    int status3 = run_host({"--headless", "--report", link}, records_run);
    std::string err = GetCapturedStderr();
    reader.join();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(status2, 0) << err;
    EXPECT_EQ(status3, 0) << err;
    struct stat st;
    ASSERT_EQ(lstat(null_dev.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(testsupport::parse_report(from_fifo)["status"], 0) << from_fifo;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(testsupport::read_report(target)["status"], 0);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fifo", "link.json", "null", "real.json"}));

    // A video's index is written at its start once the rest is there: a FIFO
    // or a device is refused before the run, not left without one.
    const std::string fifo_mp4 = dir + "/fifo.mp4", null_webm = dir + "/null.webm";
    ASSERT_EQ(mkfifo(fifo_mp4.c_str(), 0666), 0);
    ASSERT_EQ(mknod(null_webm.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    for (const std::string& video : {fifo_mp4, null_webm}) {
        SCOPED_TRACE(video);
        g_ran = false;
        CaptureStderr();
        EXPECT_EQ(run_host({"--headless", "--record", video}, records_run), 2);
        err = GetCapturedStderr();
        EXPECT_FALSE(g_ran);
        EXPECT_NE(err.find("cannot record to '" + video + "': a .webm or .mp4 recording is finished by going back"),
                  std::string::npos)
            << err;
    }
}

// How many signals the next program sends itself; set before each run, like g_signal.
int g_signals_at_once;
// Gets `g_signals_at_once` signals in a row at 1.6 s of machine time.
int signalled_again(int, char**) {
    testsupport::set_mode_12h();
    for (int i = 0;; ++i) {
        testsupport::set_dac(0, uint8_t(i % 64), 0, 0);
        dos::delay(100);
        // std::raise returns only after the handler has run, so the signals are counted one by one
        // and do not merge as waiting ones would.
        if (i == 15)
            for (int k = 0; k < g_signals_at_once; ++k) std::raise(g_signal);
    }
}

// Three outputs and no screenshot, so a finished run leaves exactly r.gif, r.json and r.wav in the
// folder.
std::vector<std::string> full_outputs(const std::string& dir) {
    return {"--headless", "--report", dir + "/r.json", "--record", dir + "/r.gif", "--audio", dir + "/r.wav"};
}

// Changes the display for a second, then the host has no memory left.
int runs_out_of_memory(int, char**) {
    testsupport::set_mode_12h();
    for (int i = 0; i < 10; ++i) {
        testsupport::set_dac(0, uint8_t(i * 6), 0, 0);
        dos::delay(100);
    }
    throw std::bad_alloc();
}

// A run that runs out of memory says so in one line, ends with 74, and
// still finishes its outputs: the report says why, the recordings are
// whole up to then, and no temporary file is left.
TEST(Outputs, OutOfMemoryEndsTheRun74WithItsOutputsWhole) {
    std::string dir = fresh_dir("out_of_memory");
    CaptureStderr();
    int status = run_host(full_outputs(dir), runs_out_of_memory);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 74) << err;
    EXPECT_NE(err.find("testprog: stopped: out of memory: the host gave the run no more"), std::string::npos) << err;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"r.gif", "r.json", "r.wav"}));
    testsupport::Json report = testsupport::read_report(dir + "/r.json");
    EXPECT_EQ(report["exit_status"], 74);
    EXPECT_NE(testsupport::report_text(report, "stopped").find("out of memory"), std::string::npos);
    EXPECT_GT(testsupport::Gif(dir + "/r.gif").frames(), 1);
    std::string wav = read_text(dir + "/r.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8) << "the RIFF size matches the file";
}

// SIGHUP ends a run as SIGTERM does; a second signal is noted and the
// outputs are still finished; a third ends the process at once, leaving no
// temporary file.
TEST(Outputs, SignalsAgainAndAgainLeaveWholeOutputsOrNone) {
    for (auto [sig, name, status] :
         {std::tuple{SIGHUP, "SIGHUP", 129}, std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143}}) {
        SCOPED_TRACE(name);
        std::string dir = fresh_dir(std::string("again_") + name);
        g_signal = sig;
        g_signals_at_once = 2;
        CaptureStderr();
        int got = run_host(full_outputs(dir), signalled_again);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(got, status);
        EXPECT_NE(err.find("testprog: finishing the outputs; a third signal ends at once without them\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(std::string("stopped: interrupted by ") + name + " at 1600 ms"), std::string::npos) << err;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"r.gif", "r.json", "r.wav"}));

        g_signals_at_once = 3;
        std::string dir3 = fresh_dir(std::string("third_") + name);
        EXPECT_EXIT(run_host(full_outputs(dir3), signalled_again), testing::KilledBySignal(sig), "");
        EXPECT_EQ(names_in(dir3), std::vector<std::string>{}) << "no temporary file left";
    }
}

}  // namespace

namespace {

// The opening run as a user runs it, with its screenshot going into a FIFO:
// the shot is taken while finishing, and opening the FIFO waits for the
// reader. `signals` come while the other outputs are still temporaries.
struct FinishRun {
    // The raw value from waitpid: it tells an exit from a death by signal and has to be read with
    // the W macros.
    int wait_status = 0;
    // What remains in the folder apart from the demo's copy and the FIFO.
    std::vector<std::string> left;
};
FinishRun signals_mid_finish(const std::string& dir, int sig, int signals) {
    std::string game = dir + "/game", fifo = dir + "/shot";
    testsupport::copy_demo(game);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    std::string opening = testsupport::bin("opening");
    std::vector<std::string> args = {opening,   "--headless",   "--data",       game,           "--limit",
                                     "1s",      "--shot",       "100s=" + fifo, "--record",     dir + "/r.gif",
                                     "--audio", dir + "/r.wav", "--report",     dir + "/r.json"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A small pipe, held open from here: the screenshot's bytes arrive
    // while the run is finishing, and it then waits for the reader with the
    // other outputs not yet written.
    std::FILE* held = std::fopen(fifo.c_str(), "r+e");
    EXPECT_TRUE(held);
    fcntl(fileno(held), F_SETPIPE_SZ, 4096);
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
        execv(opening.c_str(), argv.data());
        _exit(127);
    }
    pollfd ready{fileno(held), POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 60000), 1);
    for (int k = 0; k < signals; ++k) {
        usleep(100000);
        kill(pid, sig);
    }
    std::FILE* from = std::fopen(fifo.c_str(), "rb");
    std::fclose(held);
    char buf[4096];
    while (from && std::fread(buf, 1, sizeof buf, from) > 0) {}
    if (from) std::fclose(from);
    FinishRun r;
    waitpid(pid, &r.wait_status, 0);
    for (const std::string& n : names_in(dir))
        if (n != "game" && n != "shot") r.left.push_back(n);
    return r;
}

TEST(Outputs, SignalsWhileFinishingLeaveWholeOutputsOrNone) {
    for (auto [sig, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        for (int signals : {1, 2}) {
            FinishRun r =
                signals_mid_finish(fresh_dir(std::string("finish_") + name + std::to_string(signals)), sig, signals);
            ASSERT_TRUE(WIFEXITED(r.wait_status)) << signals << " signal(s)";
            EXPECT_EQ(WEXITSTATUS(r.wait_status), 128 + sig);
            EXPECT_EQ(r.left, (std::vector<std::string>{"r.gif", "r.json", "r.wav"})) << signals << " signal(s)";
        }
        FinishRun r = signals_mid_finish(fresh_dir(std::string("finish_") + name + "3"), sig, 3);
        ASSERT_TRUE(WIFSIGNALED(r.wait_status));
        EXPECT_EQ(WTERMSIG(r.wait_status), sig);
        EXPECT_EQ(r.left, std::vector<std::string>{}) << "the temporaries are removed";
    }
}

int prints_forever(int, char**) {
    for (;;) {
        // The write comes before the first delay, so with a closed pipe the run stops at 0 ms of
        // machine time.
        dos::fwrite("a line of text\r\n", 1, 16, dos::std_out());
        dos::delay(10);
    }
}

// A write to a closed pipe (`| head -1`) ends the run as the shell expects,
// with its outputs finished.
TEST(Outputs, AClosedPipeEndsTheRunWithItsOutputs) {
    std::string dir = fresh_dir("pipe");
    EXPECT_EXIT(
        {
            int p[2];
            if (pipe(p) != 0) std::exit(1);
            close(p[0]);
            dup2(p[1], 1);
            _exit(run_host(full_outputs(dir), prints_forever));  // the scratch folder stays
        },
        testing::ExitedWithCode(141), "stopped: interrupted by SIGPIPE \\(the output pipe was closed\\) at 0 ms");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"r.gif", "r.json", "r.wav"}));
}

#endif

}  // namespace
