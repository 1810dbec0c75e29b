// SPDX-License-Identifier: GPL-2.0-or-later
// host::run end to end, headless: options and script refused before the
// program starts, the time limit, screenshots, the report, console output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/png_io.h"
#include "pc/command.h"
#include "support/environment.h"
#include "support/host_test_util.h"
#include "support/report_json.h"

namespace {

using testsupport::read_text;
using testsupport::run_host;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Set when the program is entered. A test that expects a refusal clears it first, so a value left
// by an earlier test cannot mislead it.
bool g_ran;
std::vector<std::string> g_args;

// Returns 5, which differs from the 0 of help, the 2 of a refused start and the 124 of the time
// limit, so the status alone tells whether the program's own result came through.
int records_args(int argc, char** argv) {
    g_ran = true;
    g_args.assign(argv, argv + argc);
    return 5;
}

// Never returns, so a run of it ends only when the host stops it. Each delay moves machine time on
// by 100 ms, which gives the time limit a point to take effect.
int waits_forever(int, char**) {
    for (;;) dos::delay(100);
}

// Mode "w" replaces a script of the same name left by an earlier run. The returned path is also
// what the error messages are expected to quote.
std::string write_script(const std::string& name, const std::string& text) {
    std::string path = testsupport::scratch("run") + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

TEST(Run, ProgramGetsItsDosArgumentsAndItsStatusIsTheExitStatus) {
    g_args.clear();
    EXPECT_EQ(run_host({"--headless", "--", "/S", "-f", "--x"}, records_args), 5);
    EXPECT_EQ(g_args, (std::vector<std::string>{"TESTPROG.EXE", "/S", "-f", "--x"}));
}

TEST(Run, BadInputStopsBeforeTheProgramStarts) {
    std::string dir = testsupport::scratch("run");
    std::string bad_script = write_script("bad.txt", "100 key A\n\n200 key NoSuchKey\n");
    std::string bad_shot = write_script("badshot.txt", "100 shot " + dir + "/no/dir/x.png\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--headless", "--bogus"}, "testprog: unknown option '--bogus' (see --help)\n"},
        {{"--headless", "--limit", "1h"}, "testprog: bad value '1h' for --limit"},
        {{"--headless", "--data", dir + "/missing"}, "testprog: cannot read the data folder"},
        {{"--headless", "--input", bad_script}, "testprog: " + bad_script + ":3: unknown key 'NoSuchKey'\n"},
        {{"--headless", "--input", dir + "/none.txt"}, "testprog: " + dir + "/none.txt: cannot read"},
        {{"--headless", "--input", bad_shot}, "testprog: " + bad_shot + ":1: cannot write the screenshot"},
        {{"--headless", "--report", dir + "/no/r.json"}, "testprog: cannot write the report"},
        {{"--headless", "/S"}, "testprog: unexpected '/S': the program's DOS arguments go after -- (see --help)\n"},
    };
    for (const Case& c : cases) {
        g_ran = false;
        CaptureStderr();
        int status = run_host(c.args, records_args);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.message;
        EXPECT_FALSE(g_ran) << c.message;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << "got: " << err;
    }
}

TEST(Run, HelpAndVersion) {
    CaptureStdout();
    // Status 0 instead of the 5 of records_args shows that the program was not run.
    EXPECT_EQ(run_host({"--help"}, records_args), 0);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("usage: testprog [OPTIONS]", 0), 0u) << out;
    EXPECT_NE(out.find("--record FILE"), std::string::npos);
    EXPECT_NE(out.find("FILE.webm"), std::string::npos);
    CaptureStdout();
    EXPECT_EQ(run_host({"--version"}, records_args), 0);
    EXPECT_EQ(GetCapturedStdout(), "testprog 0.1.0\n");
}

TEST(Run, TimeLimitStopsWith124AndItsMessageAndTheReportSaysSo) {
    std::string report = testsupport::scratch("run") + "/limit.json";
    CaptureStderr();
    // The limit is given in milliseconds, but the message shows seconds with one decimal: 1500ms
    // reads as 1.5 s. The report has the exact 1500 in machine_ms.
    int status = run_host({"--headless", "--limit", "1500ms", "--report", report}, waits_forever);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 124);
    EXPECT_NE(err.find("testprog: stopped: time limit reached at 1.5 s\n"), std::string::npos) << err;
    testsupport::Json r = testsupport::read_report(report);
    EXPECT_TRUE(r["status"].is_null()) << r;
    EXPECT_EQ(r["machine_ms"], 1500);
    EXPECT_EQ(r["stopped"], "time limit reached at 1.5 s");
}

TEST(Run, DefaultLimitIsTenMinutesOfMachineTime) {
    pc::Nanos end = 0;
    CaptureStderr();
    // The callback reads the machine's clock once the run is over. Without --realtime the ten
    // minutes are machine time and need not pass on the wall clock.
    EXPECT_EQ(run_host({"--headless"}, waits_forever, [&](pc::Machine& m) { end = m.now(); }), 124);
    EXPECT_NE(GetCapturedStderr().find("time limit reached at 600.0 s"), std::string::npos);
    EXPECT_GE(end, 600 * pc::kSecond);
    // The stop may come a little after the limit, but by less than two of the program's 100 ms
    // delays.
    EXPECT_LT(end, 600 * pc::kSecond + 200 * pc::kMilli);
}

TEST(Run, HeadlessRealtimeFollowsTheWallClock) {
    pc::Nanos end = 0;
    // Taken before the host starts, so the measured wall time includes its setup as well as the
    // 200 ms delay.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run_host(
                  {"--headless", "--realtime"},
                  [](int, char**) {
                      dos::delay(200);
                      return 0;
                  },
                  [&](pc::Machine& m) { end = m.now(); }),
              0);
    auto wall = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(end, 200 * pc::kMilli);
    // Only a lower bound is checked, so a slow or busy computer cannot fail the test.
    EXPECT_GE(wall, std::chrono::milliseconds(200));
}

int writes_shift_jis(int, char**) {
    auto& con = pc::Machine::current().console();
    // Four bytes: "ok " and 93, the first half of a two-byte character. The decoder has to hold it
    // until the next write brings its trail byte fa; decoding each write alone would break the
    // character.
    con.write(1, reinterpret_cast<const uint8_t*>("ok \x93"), 4);  // lead byte at the end
    con.write(1, reinterpret_cast<const uint8_t*>("\xfa\x96\x7b\r\n"), 5);
    con.write(2, reinterpret_cast<const uint8_t*>("warn\n"), 5);
    return 0;
}

TEST(Run, ConsoleStreamsToTheTerminalAsUtf8) {
    std::string report = testsupport::scratch("run") + "/console.json";
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(run_host({"--headless", "--report", report}, writes_shift_jis), 0);
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    // The terminal gets a bare line feed where the program wrote CR LF; the report below keeps
    // both bytes.
    EXPECT_EQ(out, "ok \xe6\x97\xa5\xe6\x9c\xac\n");
    EXPECT_EQ(err, "warn\n");
    testsupport::Json r = testsupport::read_report(report);
    EXPECT_EQ(r["status"], 0);
    // The report joins handles 1 and 2 in the order written, while the terminal side keeps them
    // apart as stdout and stderr.
    EXPECT_EQ(r["console"], "ok \xe6\x97\xa5\xe6\x9c\xac\r\nwarn\n");
}

int writes_escapes(int, char**) {
    // The literal is split before "end" because a hex escape takes as many hex digits as follow,
    // and the e would be read as part of 0e.
    const char text[] =
        "\x1b]0;owned\x07\x1b[8m\x0e"
        "end";  // re-title, hide, switch set; no line end
    pc::Machine::current().console().write(1, reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    return 0;
}

// The terminal gets escapes as text; the report keeps the bytes.
TEST(Run, ControlBytesReachTheTerminalAsTextAndTheReportAsTheyAre) {
    std::string report = testsupport::scratch("run") + "/escapes.json";
    CaptureStdout();
    EXPECT_EQ(run_host({"--headless", "--report", report}, writes_escapes), 0);
    // ESC becomes ^[ and 0e becomes ^N, but the bell passes through unchanged. The last line feed
    // is added by the host, as the program's text did not end its line.
    EXPECT_EQ(GetCapturedStdout(), "^[]0;owned\a^[[8m^Nend\n");
    EXPECT_EQ(testsupport::read_report(report)["console"],
              "\x1b]0;owned\x07\x1b[8m\x0e"
              "end");
}

// Writes 10000 lines of 100 bytes, 1000000 in total. The first byte of a line is the last digit of
// its number, which lets the test tell the start of the output from its end.
int writes_a_megabyte(int, char**) {
    std::string line = std::string(99, 'x') + "\n";
    for (int i = 0; i < 10000; ++i) {
        line[0] = char('0' + i % 10);
        pc::Machine::current().console().write(1, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
    return 0;
}

// A program that writes without end leaves a report of its first and last
// 64 KB, with the count of what lay between.
TEST(Run, ReportKeepsTheConsolesEnds) {
    std::string report = testsupport::scratch("run") + "/long.json";
    CaptureStdout();
    EXPECT_EQ(run_host({"--headless", "--report", report}, writes_a_megabyte), 0);
    EXPECT_EQ(GetCapturedStdout().size(), 1000000u);  // the terminal got it all
    // The two kept ends are 131072 bytes together, so this leaves room for the JSON escapes and
    // the other keys but not for the whole output.
    EXPECT_LT(read_text(report).size(), 200000u);
    testsupport::Json r = testsupport::read_report(report);
    // 1000000 less the two ends of 65536 leaves 868928 bytes out.
    EXPECT_EQ(r["console_left_out"], 1000000 - 2 * 65536);
    std::string head = testsupport::report_text(r, "console"), tail = testsupport::report_text(r, "console_tail");
    EXPECT_EQ(head.size(), 65536u);
    EXPECT_EQ(head.rfind("0xxx", 0), 0u);
    // The tail ends with the last line, 9999.
    EXPECT_EQ(tail.size(), 65536u);
    // 101 bytes are the line feed of the line before and the whole last line: the 9, 98 x's and
    // its own line feed.
    EXPECT_EQ(tail.substr(tail.size() - 101), "\n9" + std::string(98, 'x') + "\n");
}

// Colour 0 fills the screen: black until 100 ms, red until 200 ms, then green until the end at 300
// ms. The shots at 50, 150 and 250 ms fall in the middle of these spans, away from the changes.
int dac_red_green(int, char**) {
    testsupport::set_mode_12h();
    dos::delay(100);
    testsupport::set_dac(0, 63, 0, 0);
    dos::delay(100);
    testsupport::set_dac(0, 0, 63, 0);
    dos::delay(100);
    return 0;
}

TEST(Run, ShotsAtTheirTimesAndTheFinalDisplayForLateOnes) {
    std::string dir = testsupport::scratch("run");
    std::string script = write_script("shots.txt", "150ms shot " + dir + "/s150.png\n");
    for (const char* f : {"/s50.png", "/s150.png", "/s250.png", "/s10000.png"}) std::remove((dir + f).c_str());
    CaptureStderr();
    int status = run_host({"--headless", "--shot", "50ms=" + dir + "/s50.png", "--shot", "250=" + dir + "/s250.png",
                           "--shot", "10s=" + dir + "/s10000.png", "--input", script},
                          dac_red_green);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("testprog: shot " + dir + "/s10000.png at 10.0 s: the run ended at 0.3 s"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("s250.png at"), std::string::npos) << err;
    uint32_t want[] = {0x000000, 0xFF0000, 0x00FF00, 0x00FF00};
    const char* files[] = {"/s50.png", "/s150.png", "/s250.png", "/s10000.png"};
    for (int i = 0; i < 4; ++i) {
        host::RgbImage img;
        std::string e;
        ASSERT_TRUE(host::read_png(dir + files[i], &img, &e)) << e;
        EXPECT_EQ(img.width, 640);
        EXPECT_EQ(img.height, 480);
        // Pixels in three corners: the whole screen shows colour 0.
        for (size_t at : {size_t(0), size_t(639), size_t(640 * 479 + 639)}) {
            uint32_t px = uint32_t(img.rgb[at * 3]) << 16 | img.rgb[at * 3 + 1] << 8 | img.rgb[at * 3 + 2];
            uint32_t top = px & 0xF0F0F0;  // 6-bit DAC values widen to 8 bits either way
            EXPECT_EQ(top, want[i] & 0xF0F0F0) << files[i] << " pixel " << at;
        }
    }
}

TEST(Run, ScriptedKeysReachTheBiosBuffer) {
    std::string report = testsupport::scratch("run") + "/keys.json";
    // The +100 counts from the line before, so Enter comes at 200 ms. Both keys arrive well within
    // the program's 500 ms delay.
    std::string script = write_script("keys.txt", "100ms key A\n+100 key Enter\n");
    EXPECT_EQ(run_host({"--headless", "--input", script, "--report", report},
                       [](int, char**) {
                           dos::delay(500);
                           return 0;
                       }),
              0);
    // The program never reads the keyboard, so both keys are still waiting when the report is
    // made. A key line leaves one entry, not one each for press and release.
    EXPECT_EQ(testsupport::read_report(report)["keyboard_buffer"], 2) << read_text(report);
}

// The program lambda captures nothing, so it hands its readings to the test through these. They
// start at -1, which none of the expected values equals.
int g_mouse_x, g_mouse_y, g_mouse_buttons;
TEST(Run, ScriptedMouseReachesTheDriver) {
    g_mouse_x = g_mouse_y = g_mouse_buttons = -1;
    std::string script = write_script("mouse.txt", "50ms mouse 100 200\n60ms press right\n");
    int status = run_host({"--headless", "--input", script}, [](int, char**) {
        testsupport::set_mode_12h();  // the driver's screen is then the display, pixel for pixel
        dos::REGS r{};
        // The registers are zeroed, so this is function 0, which resets the driver and answers
        // FFFF in AX when one is installed. It comes before the scripted events, as a reset
        // afterwards would lose the position.
        dos::int86(0x33, &r, &r);
        if (r.x.ax != 0xFFFF) return 1;  // no driver
        // Lets machine time pass the 50 ms move and the 60 ms press before the state is read.
        dos::delay(100);
        // AX still holds the FFFF of the reset, so the function number has to be set again.
        // Function 3 returns the position in CX and DX and the buttons in BX, where bit 1 is the
        // right one, hence the 2.
        r.x.ax = 3;
        dos::int86(0x33, &r, &r);
        g_mouse_x = r.x.cx, g_mouse_y = r.x.dx, g_mouse_buttons = r.x.bx;
        return 0;
    });
    EXPECT_EQ(status, 0) << "no mouse driver answered INT 33h";
    EXPECT_EQ(g_mouse_x, 100);
    EXPECT_EQ(g_mouse_y, 200);
    EXPECT_EQ(g_mouse_buttons, 2);
}

TEST(Run, NoDisplayMeansStatus2AndAHint) {
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "x11"), display("DISPLAY", ":31999");
    g_ran = false;
    CaptureStderr();
    int status = run_host({}, records_args);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(g_ran);
    EXPECT_EQ(err.rfind("testprog: cannot open a window: ", 0), 0u) << err;
    EXPECT_NE(err.find("(use --headless to run without one)"), std::string::npos) << err;
}

}  // namespace

namespace {

pc::Nanos g_paused_until;

// Runs PAUSE.BAT, noting the machine time when the batch file goes on.
int runs_the_pause(int, char**) {
    pc::run_batch(pc::Machine::current(), "PAUSE.BAT");
    g_paused_until = pc::Machine::current().now();
    return 0;
}

// PAUSE takes its key from the input script; a headless run with no key to
// come goes on after the prompt and says so once.
TEST(Run, PauseWaitsForTheScriptsKeyOrGoesOnWithoutOne) {
    std::string dir = testsupport::scratch("pause");
    std::FILE* f = std::fopen((dir + "/PAUSE.BAT").c_str(), "w");
    std::fputs("@echo off\r\npause\r\necho one\r\npause\r\necho two\r\n", f);
    std::fclose(f);
    std::string script = write_script("pause_keys.txt", "2s key Space\n");
    struct Case {
        std::vector<std::string> input;
        pc::Nanos at_least, below;
        std::string err;
    } cases[] = {
        {{"--input", script},
         2 * pc::kSecond,
         3 * pc::kSecond,
         "testprog: warning: PAUSE.BAT: PAUSE with no key to come (a headless run without input); going on\n"},
        {{},
         0,
         pc::kSecond,
         "testprog: warning: PAUSE.BAT: PAUSE with no key to come (a headless run without input); going on\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--data", dir};
        args.insert(args.end(), c.input.begin(), c.input.end());
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(run_host(args, runs_the_pause), 0);
        std::string out = GetCapturedStdout(), err = GetCapturedStderr();
        EXPECT_EQ(out, "Press any key to continue . . .\none\nPress any key to continue . . .\ntwo\n");
        EXPECT_EQ(err, c.err) << "said once, for the second PAUSE only when the script's key went by";
        EXPECT_GE(g_paused_until, c.at_least);
        EXPECT_LT(g_paused_until, c.below);
    }
}

}  // namespace

#ifndef _WIN32
// Keys the program took through the BIOS, with the machine time of each.
std::atomic<int> g_streamed_keys;
pc::Nanos g_streamed_at[2];
int takes_two_keys(int, char**) {
    while (g_streamed_keys < 2) {
        dos::REGS r{};
        r.h.ah = 0;
        dos::int86(0x16, &r, &r);
        g_streamed_at[g_streamed_keys] = pc::Machine::current().now();
        ++g_streamed_keys;
    }
    return 0;
}

// A script from a FIFO or standard input is read as it comes: the writer
// sends its second line only once the program has acted on the first, and
// each key arrives at its line's time (the headless clock waits for it).
TEST(Run, AStreamedScriptIsActedOnAsItsLinesCome) {
    const std::string fifo = testsupport::scratch("stream") + "/keys";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    g_streamed_keys = 0;
    bool second_waited = false;
    std::thread writer([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("# keys as they come\n1s key A\n", f);
        std::fflush(f);
        for (int i = 0; i < 500 && g_streamed_keys < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        second_waited = g_streamed_keys == 1;
        std::fputs("+1s key B\n", f);
        std::fclose(f);
    });
    int status = run_host({"--headless", "--limit", "20s", "--input", fifo}, takes_two_keys);
    writer.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(second_waited) << "the first key reached the program before the second line was written";
    EXPECT_NEAR(double(g_streamed_at[0]) / pc::kSecond, 1.0, 0.1);
    EXPECT_NEAR(double(g_streamed_at[1]) / pc::kSecond, 2.0, 0.1);

    // In real time nothing waits for the stream: a line that comes after its
    // time is acted on at once.
    std::thread late([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fputs("100ms key A\n+100ms key B\n", f);
        std::fclose(f);
    });
    g_streamed_keys = 0;
    status = run_host({"--headless", "--realtime", "--limit", "20s", "--input", fifo}, takes_two_keys);
    late.join();
    EXPECT_EQ(status, 0);
    EXPECT_GE(g_streamed_at[0], 250 * pc::kMilli) << "the machine's clock went on meanwhile";
    EXPECT_LT(g_streamed_at[1] - g_streamed_at[0], 100 * pc::kMilli) << "the late line at once";

    // --limit bounds the wait for a line that does not come.
    std::atomic<bool> done{false};
    std::thread silent([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        std::fputs("100ms key A\n", f);
        std::fflush(f);
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::fclose(f);
    });
    g_streamed_keys = 0;
    const auto since = std::chrono::steady_clock::now();
    CaptureStderr();
    status = run_host({"--headless", "--limit", "500ms", "--input", fifo}, takes_two_keys);
    std::string waited = GetCapturedStderr();
    done = true;
    silent.join();
    EXPECT_EQ(status, 124) << waited;
    EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(3));
    EXPECT_NE(waited.find("time limit reached while waiting for the next line of " + fifo), std::string::npos)
        << waited;

    // A bad line that comes in the stream stops the run there, with its place.
    std::thread bad([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        std::fputs("1s key A\n2s jump\n", f);
        std::fclose(f);
    });
    g_streamed_keys = 0;
    CaptureStderr();
    status = run_host({"--headless", "--input", fifo}, takes_two_keys);
    std::string err = GetCapturedStderr();
    bad.join();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("stopped: " + fifo + ":2: unknown action 'jump'"), std::string::npos) << err;
}
#endif
