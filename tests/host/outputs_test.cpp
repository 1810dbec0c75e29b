// The run's outputs (report, shots, GIF, WAV, kit files) are whole or not
// there: written through an exclusive temporary file beside the target,
// refused before the run when the target is a folder, and finished when
// SIGINT or SIGTERM ends a headless run.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "host/atomic_file.h"
#include "support/host_test_util.h"

namespace {

using hosttest::read_text;
using hosttest::run_host;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string fresh_dir(const std::string& name) {
    std::string dir = hosttest::scratch(name);
    for (const std::string& n : names_in(dir)) std::remove((dir + "/" + n).c_str());
    return dir;
}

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

int g_signal;
// Changes the display every 100 ms, gets a signal at 1.6 s of machine time
// and would run on for ever.
int signalled(int, char**) {
    hosttest::set_mode_12h();
    for (int i = 0;; ++i) {
        hosttest::set_dac(0, uint8_t(i % 64), 0, 0);
        dos::delay(100);
        if (i == 15) std::raise(g_signal);
    }
}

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
        EXPECT_NE(err.find(std::string("stopped: interrupted by ") + name + " at 1600 ms"), std::string::npos)
            << err;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"late.png", "r.gif", "r.json", "r.wav"}))
            << "every output whole, no temporary file left";
        std::string report = read_text(dir + "/r.json");
        EXPECT_NE(report.find(std::string("\"stopped\": \"interrupted by ") + name), std::string::npos) << report;
        EXPECT_NE(report.find("\"machine_ms\": 1600,"), std::string::npos) << report;
        hosttest::Gif gif(dir + "/r.gif");
        EXPECT_GT(gif.frames(), 1) << "the frames recorded up to the signal";
        std::string wav = read_text(dir + "/r.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 4), wav.size() - 8) << "the RIFF size matches the file";
        EXPECT_NEAR(le32(wav, 40) / 4.0, 1.6 * 44100, 50) << "1.6 s of sound";
        EXPECT_EQ(le32(wav, 40), wav.size() - 44);
        EXPECT_EQ(std::signal(sig, SIG_DFL), SIG_DFL) << "the handler is gone after the run";
    }
}

}  // namespace
