// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "host/input_script.h"
#include "support/host_test_util.h"

namespace {

using host::ScriptEvent;
using pc::kMilli;

// Turns script text into a list of timed input events and checks the times, the order, the source
// lines and the wording of refusals. Most tests give the text straight to parse_script under the
// name in.txt, which then heads the error messages; the last one goes through load_script with
// files, a pipe as standard input and a FIFO. parse_ok is the short way for scripts that must
// parse: a refusal is reported with its message, but the test goes on with whatever events it got.
std::vector<ScriptEvent> parse_ok(const std::string& text) {
    std::vector<ScriptEvent> ev;
    std::string err;
    EXPECT_TRUE(host::parse_script(text, "in.txt", &ev, &err)) << err;
    return ev;
}

// A bare number is milliseconds, and + counts from the time of the line before: 300, then +100
// gives 400, +100ms 500, +0 500 and +0.1s 600. key and click each give a press and a release 50 ms
// later, so ten lines with two of these, one comment and one blank make ten events.
TEST(Script, EachActionBecomesItsEvents) {
    auto ev = parse_ok(
        "# a comment line\n"
        "\n"
        "100ms key Enter   # trailing comment\n"
        "0.2s down leftshift\n"
        "300 up LeftShift\r\n"
        "+100 mouse 639 479\n"
        "+100ms press left\n"
        "+0 release right\n"
        "+0.1s click right\n"
        "1s shot out.png\n");
    // clang-format off
    struct Want {
        pc::Nanos at;
        ScriptEvent::Kind kind;
        int line;
    } want[] = {
        {100 * kMilli, ScriptEvent::KeyDown, 3}, {150 * kMilli, ScriptEvent::KeyUp, 3},
        {200 * kMilli, ScriptEvent::KeyDown, 4}, {300 * kMilli, ScriptEvent::KeyUp, 5},
        {400 * kMilli, ScriptEvent::Move, 6},    {500 * kMilli, ScriptEvent::ButtonDown, 7},
        {500 * kMilli, ScriptEvent::ButtonUp, 8}, {600 * kMilli, ScriptEvent::ButtonDown, 9},
        {650 * kMilli, ScriptEvent::ButtonUp, 9}, {1000 * kMilli, ScriptEvent::Shot, 10},
    };
    // clang-format on
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].at, want[i].at) << i;
        EXPECT_EQ(ev[i].kind, want[i].kind) << i;
        EXPECT_EQ(ev[i].line, want[i].line) << i;
    }
    EXPECT_EQ(ev[0].key, "Enter");
    EXPECT_EQ(ev[2].key, "LeftShift");  // names are matched without regard to case
    EXPECT_EQ(ev[4].x, 639);
    EXPECT_EQ(ev[4].y, 479);
    EXPECT_EQ(ev[5].button, 0);
    EXPECT_EQ(ev[6].button, 1);
    EXPECT_EQ(ev[9].file, "out.png");
}

TEST(Script, ReleaseHalvesInterleaveWithLaterLinesByTime) {
    auto ev = parse_ok("1000 key A\n+10 key B\n");
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].key, "A");
    EXPECT_EQ(ev[1].key, "B");
    EXPECT_EQ(ev[1].kind, ScriptEvent::KeyDown);
    EXPECT_EQ(ev[2].key, "A");
    EXPECT_EQ(ev[2].at, 1050 * kMilli);
    EXPECT_EQ(ev[3].at, 1060 * kMilli);
}

// With down, each name gives exactly one event. They all share time 0, so the comparison by index
// also requires that events of equal time keep the order of their lines.
TEST(Script, EveryKeyNameOfTheTable) {
    std::string text;
    std::vector<std::string> names = {"Enter", "Escape", "Up", "Down", "Left", "Right", "PageUp",
                                      "PageDown", "Insert", "Space", "Tab", "Backspace", "LeftShift",
                                      "RightShift", "LeftCtrl"};
    for (int i = 1; i <= 10; ++i) names.push_back("F" + std::to_string(i));
    for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(1, c));
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string(1, c));
    for (auto& n : names) text += "0 down " + n + "\n";
    auto ev = parse_ok(text);
    ASSERT_EQ(ev.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ev[i].key, names[i]);
}

// Key names ignore case but action names do not, so KEY is unknown. A # cuts off the rest of its
// line, which leaves 100 without an action. The largest time is 86400s itself: one millisecond
// more is refused.
TEST(Script, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"soon key A\n", "in.txt:1: bad time 'soon'"},
        {"\n\n-5 key A\n", "in.txt:3: bad time '-5'"},
        {"100\n", "in.txt:1: no action after the time"},
        {"100 # key A\n", "in.txt:1: no action"},
        {"100 jump\n", "in.txt:1: unknown action 'jump'"},
        {"100 KEY A\n", "in.txt:1: unknown action 'KEY'"},
        {"0 key\n", "in.txt:1: 'key' takes one key name"},
        {"0 key A B\n", "in.txt:1: 'key' takes one key name"},
        {"0 key F11\n", "in.txt:1: unknown key 'F11'"},
        {"0 down Shift\n", "in.txt:1: unknown key 'Shift'"},
        {"0 mouse 10\n", "in.txt:1: 'mouse' takes X Y"},
        {"0 mouse 640 0\n", "in.txt:1: mouse position '640 0' is not a pixel"},
        {"0 mouse 0 480\n", "in.txt:1: mouse position"},
        {"0 mouse -1 0\n", "in.txt:1: mouse position"},
        {"0 mouse 1.5 0\n", "in.txt:1: mouse position"},
        {"0 press middle\n", "in.txt:1: unknown button 'middle'"},
        {"0 click\n", "in.txt:1: 'click' takes left or right"},
        {"0 shot\n", "in.txt:1: 'shot' takes one file name"},
        {"2s key A\n1s key B\n", "in.txt:2: time 1s is before the previous line's (2.0 s)"},
        {"86400s key A\n+1 key B\n", "in.txt:2: time +1 is beyond a day"},
        {"+ key A\n", "in.txt:1: bad time '+'"},
        {"++5 key A\n", "in.txt:1: bad time '++5'"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptEvent> ev;
        std::string err;
        EXPECT_FALSE(host::parse_script(c.text, "in.txt", &ev, &err)) << c.text;
        // Searching backwards from position 0 can match only at the very start, so an expected
        // text may be just the beginning of the message.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << "got: " << err;
    }
}

// A script is read from a file or a pipe ("-" is standard input); a folder
// or a device that never ends is refused.
TEST(Script, ReadFromAFileOrAPipe) {
    std::vector<ScriptEvent> ev;
    std::string err;
    EXPECT_FALSE(host::load_script("/nonexistent/in.txt", &ev, &err));
    EXPECT_NE(err.find("/nonexistent/in.txt: cannot read"), std::string::npos) << err;
    EXPECT_FALSE(host::load_script("/", &ev, &err));
    EXPECT_EQ(err, "/: cannot read: it is a folder");
    // This device never reports an end, so only the size limit can stop the read.
    EXPECT_FALSE(host::load_script("/dev/zero", &ev, &err));
    EXPECT_EQ(err, "/dev/zero: cannot read: larger than 16 MB");

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // Kept so that descriptor 0 can be put back afterwards; later tests in this process share it.
    int saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
    // The writer must close its end: the reader sees the end of the script only when no write end
    // is left open.
    std::thread writer([fd = p[1]] {
        const char text[] = "1s key A\n2s bad B\n";
        EXPECT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
        close(fd);
    });
    EXPECT_FALSE(host::load_script("-", &ev, &err));
    writer.join();
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(err, "standard input:2: unknown action 'bad'");

    std::string fifo = testsupport::scratch("script") + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so it has to happen beside load_script and
    // not before it.
    std::thread fifo_writer([&] { std::ofstream(fifo) << "1s key A\n"; });
    EXPECT_TRUE(host::load_script(fifo, &ev, &err)) << err;
    fifo_writer.join();
    // The press and release of A. ev also went through the failed loads above, and nothing of
    // theirs may be left in it.
    EXPECT_EQ(ev.size(), 2u);
}

}  // namespace
