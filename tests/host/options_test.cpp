// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/host_test_util.h"

namespace {

using host::Options;
using pc::kMilli;
using pc::kSecond;

// Checks the command line in three stages: parse_time reads a single time, parse_options turns the
// arguments into an Options, and check_paths then compares the folders and output files named
// there with the disk. The first two work on text alone; only the last needs real folders. A
// refusal is a false result, with a message from the last two, and the tables look for a part of
// that message. The first table holds the accepted times: s, ms, or a bare number in milliseconds,
// so 1.5 is 1500 microseconds.
TEST(ParseTime, AcceptsTheThreeFormsExactly) {
    // clang-format off
    struct Case {
        const char* text;
        pc::Nanos want;
    } cases[] = {
        {"1500ms", 1500 * kMilli}, {"2.5s", 2500 * kMilli}, {"1500", 1500 * kMilli},
        {"0", 0},                  {"0.001s", kMilli},      {"1.5", 1500 * pc::kMicro},
        {"600s", 600 * kSecond},   {"86400s", 86400 * kSecond},
        {"0.0000000019s", 1},  // digits below a nanosecond are dropped
    };
    // clang-format on
    for (const Case& c : cases) {
        // No accepted text gives -1, so a call that returned true without storing a time would
        // show, even for "0".
        pc::Nanos t = -1;
        EXPECT_TRUE(host::parse_time(c.text, &t)) << c.text;
        EXPECT_EQ(t, c.want) << c.text;
    }
}

TEST(ParseTime, RefusesMalformedAndHugeValues) {
    for (const char* bad : {"", "s", "ms", "-5", "+5", "1.", ".5", "1..5", "5m", "5 s", "5sec", "1e3", "0x10", "86401s",
                            "9999999999", "1,5s", "5S"}) {
        pc::Nanos t = 77;
        EXPECT_FALSE(host::parse_time(bad, &t)) << bad;
        EXPECT_EQ(t, 77) << bad;
    }
}

Options parse_ok(const std::vector<std::string>& args) {
    Options o;
    std::string err;
    EXPECT_TRUE(host::parse_options(args, &o, &err)) << err;
    return o;
}

TEST(ParseOptions, DefaultsWithNoArguments) {
    Options o = parse_ok({});
    EXPECT_EQ(o.data_dir, ".");
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.limit, 600 * kSecond);
    // The value alone cannot tell the default from a user who asked for 600 s, so a separate flag
    // records it.
    EXPECT_FALSE(o.limit_given);
    EXPECT_TRUE(o.mouse);
    EXPECT_EQ(o.mem_kb, 560u);
    EXPECT_FALSE(o.scale_given || o.fullscreen_given || o.scaling_given) << "the settings file decides";
    EXPECT_TRUE(o.dos_args.empty());
}

TEST(ParseOptions, EveryOptionInBothSpellings) {
    Options o = parse_ok({"--data",
                          "game",
                          "--drive-b=floppy",
                          "--headless",
                          "--realtime",
                          "--input",
                          "in.txt",
                          "--shot",
                          "1500ms=a.png",
                          "--shot=2.5s=b.png",
                          "--record",
                          "r.gif",
                          "--report",
                          "r.json",
                          "--limit",
                          "10s",
                          "--no-mouse",
                          "--mem",
                          "400",
                          "--scale",
                          "3",
                          "--fullscreen",
                          "--scaling",
                          "fit"});
    EXPECT_EQ(o.data_dir, "game");
    EXPECT_EQ(o.drive_b, "floppy");
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.input, "in.txt");
    ASSERT_EQ(o.shots.size(), 2u);
    EXPECT_EQ(o.shots[0].at, 1500 * kMilli);
    EXPECT_EQ(o.shots[0].file, "a.png");
    EXPECT_EQ(o.shots[1].at, 2500 * kMilli);
    EXPECT_EQ(o.shots[1].file, "b.png");
    EXPECT_EQ(o.record, "r.gif");
    EXPECT_EQ(o.report, "r.json");
    EXPECT_EQ(o.limit, 10 * kSecond);
    EXPECT_TRUE(o.limit_given);
    EXPECT_FALSE(o.mouse);
    EXPECT_EQ(o.mem_kb, 400u);
    EXPECT_EQ(o.window.scale, 3);
    EXPECT_TRUE(o.window.fullscreen);
    EXPECT_EQ(o.window.scaling, host::Scaling::Fit);
    EXPECT_TRUE(o.scale_given && o.fullscreen_given && o.scaling_given);
    EXPECT_TRUE(o.dos_args.empty());
    Options w = parse_ok({"--fullscreen", "--windowed", "--scaling=integer"});
    EXPECT_FALSE(w.window.fullscreen) << "the last one holds";
    EXPECT_TRUE(w.fullscreen_given);
    EXPECT_EQ(w.window.scaling, host::Scaling::Integer);
}

TEST(ParseOptions, DosArgumentsOnlyAfterDoubleDashAndTheShortHelpAndVersion) {
    Options o = parse_ok({"--headless", "--", "/S", "-h", "x", "--headless", "--bogus", "-o"});
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.help) << "after --, -h is the program's";
    EXPECT_EQ(o.dos_args, (std::vector<std::string>{"/S", "-h", "x", "--headless", "--bogus", "-o"}));
    EXPECT_TRUE(parse_ok({"-h"}).help);
    EXPECT_TRUE(parse_ok({"--headless", "-V"}).version);
    // A value that looks like an option is still the value.
    Options v = parse_ok({"--data", "--weird-folder"});
    EXPECT_EQ(v.data_dir, "--weird-folder");
}

TEST(ParseOptions, RealtimeOnlyMeansSomethingHeadless) { EXPECT_FALSE(parse_ok({"--realtime"}).realtime); }

TEST(ParseOptions, RefusesWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--headles"}, "unknown option '--headles'"},
        {{"--bogus=3"}, "unknown option '--bogus'"},
        {{"--data"}, "--data needs a value"},
        {{"--data="}, "--data needs a value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--limit", "soon"}, "bad value 'soon' for --limit"},
        {{"--limit", "0"}, "the limit must be above 0"},
        {{"--shot", "a.png"}, "expected TIME=FILE.png"},
        {{"--shot", "1s="}, "expected TIME=FILE.png"},
        {{"--shot", "later=a.png"}, "bad value 'later=a.png' for --shot"},
        {{"--mem", "0"}, "expected kilobytes from 16 to 640"},
        {{"--mem", "641"}, "expected kilobytes from 16 to 640"},
        {{"--mem", "12k"}, "expected kilobytes"},
        {{"--scale", "0"}, "from 1 to 16"},
        {{"--scale", "2.5"}, "from 1 to 16"},
        {{"--scale", "99999999999"}, "from 1 to 16"},
        {{"--record-scale", "0"}, "from 1 to 4"},
        {{"--record-scale", "5"}, "from 1 to 4"},
        {{"--verbose=1"}, "--verbose takes no value"},
        {{"--scaling", "stretch"}, "expected integer or fit"},
        {{"/S"}, "unexpected '/S': the program's DOS arguments go after --"},
        {{"--headless", "-f", "--", "-f"}, "unexpected '-f'"},
        {{"-v"}, "unexpected '-v'"},
        {{"game\x1b]0;x"}, "unexpected 'game^[]0;x'"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(host::parse_options(c.args, &o, &err)) << c.args[0];
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST(CheckPaths, FoldersMustBeReadableAndOutputsCreatable) {
    std::string tmp = testsupport::scratch("paths");
    std::filesystem::create_directories(tmp);
    struct Case {
        std::vector<std::string> args;
        const char* message;  // nullptr: fine
    } cases[] = {
        {{"--data", tmp}, nullptr},
        {{"--data", tmp + "/missing"}, "cannot read the data folder"},
        {{"--drive-b", tmp + "/missing"}, "cannot read the drive B: folder"},
        {{"--shot", "1s=" + tmp + "/a.png"}, nullptr},
        {{"--shot", "1s=" + tmp + "/no/such/a.png"}, "cannot write the screenshot"},
        {{"--record", tmp + "/no/r.gif"}, "cannot write the recording"},
#ifdef _WIN32
        // No FFmpeg DLLs beside the program: refused before the run.
        {{"--record", tmp + "/r.webm"}, "video needs FFmpeg's libraries"},
        {{"--record", tmp + "/r.MP4"}, "video needs FFmpeg's libraries"},
#else
        {{"--record", tmp + "/r.webm"}, nullptr},
        {{"--record", tmp + "/r.MP4"}, nullptr},
#endif
        {{"--record", tmp + "/r.avi"}, "the recording is a .gif, .webm or .mp4 file"},
        {{"--record", tmp + "/webm"}, "the recording is a .gif, .webm or .mp4 file"},
        {{"--record", tmp + "/r.gif", "--record-scale", "2"}, "--record-scale scales a .webm or .mp4 recording"},
        {{"--record-scale", "2"}, "--record-scale scales a .webm or .mp4 recording"},
        {{"--report", tmp + "/no/r.json"}, "cannot write the report"},
        {{"--report", tmp + "/"}, "no file name for the report"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string err;
        ASSERT_TRUE(host::parse_options(c.args, &o, &err)) << err;
        EXPECT_EQ(host::check_paths(o, &err), c.message == nullptr) << c.args[1];
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
    }
}

}  // namespace
