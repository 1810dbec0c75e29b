// SPDX-License-Identifier: GPL-2.0-or-later
// The built opening in the window, as a player meets it. What a player
// hears: the demo disc through SDL's disk audio driver, and what reached SDL
// is the music at its level; Pause stops it; a sound device that cannot be
// opened is one line on the terminal and the run goes on. A quick click
// in the window ends the opening. PAUSE in PLAY.BAT waits for a key there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/host_test_util.h"
#include "support/report_json.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::vector<int16_t> read_pcm(const std::string& path, size_t skip) {
    std::string bytes = testsupport::read_text(path);
    if (bytes.size() < skip) return {};
    std::vector<int16_t> pcm((bytes.size() - skip) / 2);
    std::memcpy(pcm.data(), bytes.data() + skip, pcm.size() * 2);
    return pcm;
}

// Left channel, frames [a, a + n).
double rms(const std::vector<int16_t>& pcm, size_t a, size_t n) {
    double sum = 0;
    for (size_t i = a; i < a + n; ++i) sum += double(pcm[2 * i]) * pcm[2 * i];
    return std::sqrt(sum / double(n));
}

double correlation(const std::vector<int16_t>& x, size_t a, const std::vector<int16_t>& y, size_t b, size_t n) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
        double p = x[2 * (a + i)], q = y[2 * (b + i)];
        xy += p * q, xx += p * p, yy += q * q;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// A demo folder whose GAME.INI asks for the CD music (device code 4).
std::string cd_demo(const std::string& dir) {
    fs::remove_all(dir);
    std::string cmd = testsupport::bin("gamekit") + " demo " + dir + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::fstream ini(dir + "/GAME.INI", std::ios::in | std::ios::out | std::ios::binary);
    ini.write("\x04\x00", 2);
    return dir;
}

using Outcome = testsupport::RunResult;

// The program under a name of its own (a link in `dir`): its window's title,
// which xdotool looks for, is that name and no other test's.
std::string named(const std::string& program, const std::string& dir, const std::string& name) {
    std::string link = dir + "/" + name;
    std::remove(link.c_str());
    EXPECT_EQ(symlink(testsupport::bin(program).c_str(), link.c_str()), 0) << link;
    return link;
}

Outcome run(const std::string& env, const std::string& program, const std::string& args) {
    return testsupport::run_shell("timeout 120 env " + env + " " + program + " " + args);
}

TEST(WindowSound, WhatReachesSdlIsTheMusicAtItsLevel) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("sound");
    std::string data = cd_demo(dir + "/data");
    std::string raw = dir + "/sdl.raw", wav = dir + "/machine.wav", report = dir + "/report.json";
    Outcome r =
        run("XDG_CONFIG_HOME=" + dir + " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw,
            named("opening", dir, "opening-music"),
            "--data " + data + " --cd " + data + "/cd/disc.cue --limit 6s --audio " + wav + " --report " + report);
    EXPECT_EQ(r.status, 124) << r.output;
    EXPECT_EQ(r.output.find("no sound"), std::string::npos) << r.output;
    // What SDL played (from the moment the device opened) and the machine's
    // own sound output in machine time.
    std::vector<int16_t> heard = read_pcm(raw, 0), made = read_pcm(wav, 44);
    const size_t rate = 44100;
    ASSERT_GE(heard.size() / 2, 4 * rate) << "several seconds reached SDL";
    ASSERT_GE(made.size() / 2, 6 * rate - 10);
    // Find where a tenth of a second from the middle of what was heard lies
    // in the machine's output: the device opened within the first two seconds
    // (a loaded machine is slow to start), so it lies at most two seconds later.
    // Three such tenths half a second apart, so that a stall of the host in
    // one of them leaves the others.
    const size_t len = rate / 10;
    size_t probe = 0, best = 0;
    double best_c = -1;
    for (size_t from : {2 * rate, 5 * rate / 2, 3 * rate}) {
        if (best_c > 0.99) break;
        for (size_t at = from - rate / 4; at < from + 2 * rate; ++at) {
            double c = correlation(heard, from, made, at, len);
            if (c > best_c) best_c = c, best = at, probe = from;
        }
    }
    ASSERT_GT(best_c, 0.99) << "the music as the machine made it";
    // Half-second windows: the same sound at the same level. Each window is
    // looked for near where the one before it was found, so a gap that a
    // stalled host left in the queue spoils only the window that holds it.
    long lag = long(best) - long(probe);
    const long near = long(rate / 5);
    int windows = 0, alike = 0;
    for (size_t a = rate / 2; a + rate / 2 < heard.size() / 2; a += rate / 2) {
        long from = std::max(0L, long(a) + lag - near), to = long(a) + lag + near;
        if (to + long(rate / 2) >= long(made.size() / 2)) break;
        double c_best = -1;
        for (long at = from; at <= to; ++at) {
            double c = correlation(heard, a, made, size_t(at), rate / 20);
            if (c > c_best) c_best = c, lag = at - long(a);
        }
        size_t b = size_t(long(a) + lag);
        double level = rms(heard, a, rate / 2), want = rms(made, b, rate / 2);
        EXPECT_GT(want, 1000) << "music, not silence, at " << double(b) / rate << " s";
        ++windows;
        if (std::abs(level - want) < 0.05 * want && correlation(heard, a, made, b, rate / 2) > 0.95) ++alike;
    }
    EXPECT_GE(windows, 6);
    // One window may hold the start of the queue, and one more each restart
    // of the queue or stall of the host the run counts, up to half of them:
    // a queue that restarts again and again spoils every window, however the
    // run counts its restarts.
    const testsupport::Json counts = testsupport::read_report(report);
    int restarts = int(testsupport::report_number(counts, "sound_restarts"));
    int stalls = int(testsupport::report_number(counts, "host_stalls"));
    ASSERT_GE(restarts, 0) << "the report counts the restarts of the sound queue";
    ASSERT_GE(stalls, 0) << "the report counts the host's stalls";
    EXPECT_GE(alike, windows - 1 - std::min(restarts + stalls, windows / 2))
        << restarts << " restarts, " << stalls << " stalls";
}

// Pause stops the sound with machine time: SDL gets silence while the run
// is held, and the music goes on after it.
TEST(WindowSound, PauseStopsTheSound) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("pause");
    std::string data = cd_demo(dir + "/data");
    std::string raw = dir + "/sdl.raw";
    // Pause once the window is there, hold it for 1.5 s from when the title
    // says so, and go on.
    std::string keys =
        "(xdotool search --sync --name '^opening-pause$' windowfocus --sync key Pause; "
        "xdotool search --sync --name '^opening-pause .* paused$'; sleep 1.5; "
        "xdotool search --name '^opening-pause' windowfocus --sync key Pause) >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(keys.c_str()), 0);
    Outcome r =
        run("XDG_CONFIG_HOME=" + dir + " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw,
            named("opening", dir, "opening-pause"), "--data " + data + " --cd " + data + "/cd/disc.cue --limit 4s");
    EXPECT_EQ(r.status, 124) << r.output;
    std::vector<int16_t> heard = read_pcm(raw, 0);
    const size_t rate = 44100;
    // SDL's disk driver writes a block and then sleeps for its length, so on
    // a loaded machine it writes less than the run's wall time: 4 s of
    // machine time and a pause of at least 1.5 s come to well over 4 s.
    EXPECT_GE(heard.size() / 2, 4 * rate) << "4 s of machine time and the pause";
    // The longest stretch of silence, and music after it.
    size_t run = 0, longest = 0, end = 0;
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        run = heard[2 * i] == 0 && heard[2 * i + 1] == 0 ? run + 1 : 0;
        if (run > longest) longest = run, end = i;
    }
    EXPECT_GE(longest, rate) << "silence while paused";
    ASSERT_LT(end + rate / 2, heard.size() / 2);
    EXPECT_GT(rms(heard, end + 1, rate / 2), 1000) << "the music again after the pause";
}

// Ctrl+C on the terminal (SIGINT) ends a paused run too.
TEST(WindowSound, AnInterruptEndsAPausedRun) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("pause_int");
    std::string data = cd_demo(dir + "/data");
    std::string script = dir + "/interrupt.sh";
    std::ofstream(script) << "XDG_CONFIG_HOME=" << dir << " SDL_AUDIODRIVER=dummy "
                          << named("opening", dir, "opening-interrupt") << " --data " << data << " --limit 20s &\n"
                          << "pid=$!\n"
                          << "xdotool search --sync --name '^opening-interrupt$' windowfocus --sync key Pause\n"
                          << "xdotool search --sync --name '^opening-interrupt .* paused$'\n"
                          << "kill -INT $pid\n"
                          << "wait $pid\n";
    int64_t start = pc::host_clock_ns();
    int st = std::system(("sh " + script + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 130);
    EXPECT_LT(pc::host_clock_ns() - start, 10 * pc::kSecond) << "not held by the pause";
}

TEST(WindowSound, ASoundDeviceThatCannotOpenIsOneLineAndTheRunGoesOn) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("nosound");
    std::string data = cd_demo(dir + "/data");
    // An ALSA set-up with no devices at all: its library would print its probing.
    std::ofstream(dir + "/asound.conf") << "# nothing\n";
    Outcome r =
        run("XDG_CONFIG_HOME=" + dir + " SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" + dir + "/asound.conf",
            named("opening", dir, "opening"), "--data " + data + " --cd " + data + "/cd/disc.cue --limit 1500ms");
    EXPECT_EQ(r.status, 124) << "the run went on to its limit\n" << r.output;
    size_t at = r.output.find("opening: no sound: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("no sound", at + 20), std::string::npos) << "once\n" << r.output;
    EXPECT_NE(r.output.find("ALSA", at), std::string::npos) << "SDL's reason\n" << r.output;
    EXPECT_EQ(r.output.find("ALSA lib"), std::string::npos) << "no probing lines\n" << r.output;
    // The set-up leaves its first line open ("please wait loading ...."): the
    // warning still starts a line of its own.
    r = run("XDG_CONFIG_HOME=" + dir + " SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" + dir + "/asound.conf",
            named("setup", dir, "setup-nosound"), "--data " + data + " --limit 1500ms");
    EXPECT_EQ(r.status, 124) << r.output;
    at = r.output.find("setup-nosound: no sound: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    ASSERT_GT(at, 0u);
    EXPECT_EQ(r.output[at - 1], '\n') << r.output;
    EXPECT_NE(r.output.find("please wait loading"), std::string::npos) << r.output;
}

// A tap (press and release sent together, as a touchpad's tap arrives) ends
// the opening at the first skip test after it: taps come every quarter of a
// second from when the window is there until it is gone.
TEST(WindowOpening, AQuickClickEndsIt) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("click");
    std::string data = cd_demo(dir + "/data");
    std::string click =
        "(xdotool search --sync --name '^opening-click$' windowraise mousemove --window %1 300 300; "
        "while xdotool search --name '^opening-click$'; do xdotool mousedown 1 mouseup 1; sleep 0.25; done) "
        ">/dev/null 2>&1 &";
    ASSERT_EQ(std::system(click.c_str()), 0);
    Outcome r = run("XDG_CONFIG_HOME=" + dir + " SDL_AUDIODRIVER=dummy", named("opening", dir, "opening-click"),
                    "--data " + data + " --limit 20s --report " + dir + "/report.json");
    EXPECT_EQ(r.status, 0) << r.output;
    double ms = testsupport::report_number(testsupport::read_report(dir + "/report.json"), "machine_ms");
    EXPECT_LT(ms, 8000) << "ended at a click, not at the end of the opening";
}

// Under a window manager, a window closed from outside (xdotool windowclose
// destroys it) ends the run cleanly with the window's status every time;
// SDL once waited there for ever for the window to be unmapped.
TEST(WindowRun, AWindowClosedUnderAWindowManagerEndsCleanlyEveryTime) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("openbox");
    std::string data = cd_demo(dir + "/data");
    std::string script = dir + "/close.sh";
    std::ofstream(script)
        << "openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &\n"
        << "wm=$!\n"
        << "until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done\n"
        << "for i in 1 2 3 4 5 6 7 8 9 10; do\n"
        << "  XDG_CONFIG_HOME=" << dir << " SDL_AUDIODRIVER=dummy timeout -k 2 10 "
        << named("opening", dir, "opening-wm") << " --data " << data << " --limit 20s >/dev/null 2>&1 &\n"
        << "  pid=$!\n"
        << "  xdotool search --sync --name '^opening-wm$' windowclose\n"
        << "  wait $pid\n"
        << "  echo $?\n"
        << "done\n"
        << "kill $wm\n";
    int64_t start = pc::host_clock_ns();
    Outcome r = run("", "timeout 120 sh", script);
    EXPECT_EQ(r.output, "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n") << "the status of each of ten runs";
    EXPECT_LT(pc::host_clock_ns() - start, 60 * pc::kSecond);
}

// The set-up menu in the window: the keypad's arrows with Num Lock off move
// it as the grey ones do. Up from NONE is SOUND BLASTER; Enter through its
// three menus writes device code 3 into GAME.INI.
TEST(WindowSetup, TheKeypadArrowsMoveTheMenu) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("setup_keypad");
    std::string data = cd_demo(dir + "/data");
    std::string script = dir + "/keys.sh";
    std::ofstream(script)
        << "XDG_CONFIG_HOME=" << dir << " SDL_AUDIODRIVER=dummy " << named("setup", dir, "setup-keypad") << " --data "
        << data << " --limit 30s &\n"
        << "pid=$!\n"
        << "xdotool search --sync --name '^setup-keypad$' windowfocus --sync key --delay 150 KP_Down KP_Up KP_Up "
           "KP_Enter Return Return Return\n"
        << "wait $pid\n";
    int st = std::system(("sh " + script + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0);
    std::string ini = testsupport::read_text(data + "/GAME.INI");
    ASSERT_GE(ini.size(), 2u);
    EXPECT_EQ(ini[0], 3) << "SOUND BLASTER";
    EXPECT_EQ(ini[1], 0);
}

}  // namespace

namespace {

// PAUSE in PLAY.BAT waits in the window for the player's key, however long.
TEST(WindowPlay, PauseWaitsForTheKeyPressedInTheWindow) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    std::string dir = testsupport::scratch("play_pause");
    std::string data = cd_demo(dir + "/data");
    std::ofstream(data + "/PLAY.BAT", std::ios::binary) << "@echo off\r\npause\r\necho went on> DONE.TXT\r\n";
    struct Case {
        const char* what;
        std::string keys;  // sent once the window is there, after a second
        const char* limit;
        int status;
        bool went_on;
    } cases[] = {
        {"a key", "key space", "30s", 0, true},
        {"no key: it waits to the time limit", "", "3s", 124, false},
    };
    for (const Case& c : cases) {
        fs::remove(data + "/DONE.TXT");
        std::string script = dir + "/keys.sh";
        std::ofstream(script) << "XDG_CONFIG_HOME=" << dir << " SDL_AUDIODRIVER=dummy "
                              << named("play", dir, "play-pause") << " --data " << data << " --limit " << c.limit
                              << " &\n"
                              << "pid=$!\n"
                              << "xdotool search --sync --name '^play-pause$' >/dev/null; sleep 1\n"
                              << (c.keys.empty()
                                      ? ""
                                      : "xdotool search --name '^play-pause$' windowfocus --sync " + c.keys + "\n")
                              << "wait $pid\n";
        int st = std::system(("sh " + script + " >/dev/null 2>&1").c_str());
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, c.status) << c.what;
        EXPECT_EQ(fs::exists(data + "/DONE.TXT"), c.went_on) << c.what;
    }
}

}  // namespace
