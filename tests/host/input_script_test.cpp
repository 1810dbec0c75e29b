// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "host/input_script.h"
#include "pc/keyboard.h"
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

// The names the README lists ("F1-F12" and the like spelt out).
std::vector<std::string> readme_key_names() {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/../../README.md");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t from = text.find("Key names are");
    if (from != std::string::npos) from = text.find(": ", from);
    EXPECT_NE(from, std::string::npos) << "the README lists the key names after \"Key names...: \"";
    if (from == std::string::npos) return {};
    from += 2;
    std::string list = text.substr(from, text.find_first_of(".(", from) - from);
    std::vector<std::string> names;
    std::string item;
    std::istringstream words(list);
    while (std::getline(words, item, ',')) {
        item.erase(0, item.find_first_not_of(" \n"));
        item.erase(item.find_last_not_of(" \n") + 1);
        size_t dash = item.find('-');
        if (dash == std::string::npos) {
            names.push_back(item);
            continue;
        }
        // A range: a common stem and two ends, digits or letters.
        std::string lo = item.substr(0, dash), hi = item.substr(dash + 1);
        size_t stem = 0;
        while (stem < lo.size() && stem < hi.size() && lo[stem] == hi[stem] && !std::isdigit(uint8_t(lo[stem]))) ++stem;
        if (std::isdigit(uint8_t(lo[stem]))) {
            for (int k = std::stoi(lo.substr(stem)); k <= std::stoi(hi.substr(stem)); ++k)
                names.push_back(lo.substr(0, stem) + std::to_string(k));
        } else {
            for (char c = lo[stem]; c <= hi[stem]; ++c) names.push_back(lo.substr(0, stem) + c);
        }
    }
    return names;
}

TEST(Script, TheReadmesKeyNamesAreTheKeyboardsAndEachWorksInAScript) {
    std::vector<std::string> listed = readme_key_names();
    size_t n = 0;
    const pc::KeyName* keys = pc::all_keys(&n);
    std::set<std::string> table, readme(listed.begin(), listed.end());
    for (size_t i = 0; i < n; ++i) table.insert(keys[i].name);
    for (const std::string& k : table) EXPECT_TRUE(readme.count(k)) << k << " is a key the README does not list";
    for (const std::string& k : readme) EXPECT_TRUE(table.count(k)) << k << " is listed but is no key";
    EXPECT_EQ(readme.size(), listed.size()) << "a name listed twice";

    std::string text;
    for (const std::string& k : listed) text += "0 down " + k + "\n+0 up " + k + "\n";
    auto ev = parse_ok(text);
    ASSERT_EQ(ev.size(), 2 * listed.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(ev[2 * i].key, listed[i]);
    EXPECT_EQ(parse_ok("0 key keypadenter\n")[0].key, "KeypadEnter");  // any case
}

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
        {"0 key F13\n", "in.txt:1: unknown key 'F13'"},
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
    EXPECT_FALSE(host::load_script("/dev/zero", &ev, &err));
    EXPECT_EQ(err, "/dev/zero: cannot read: larger than 16 MB");

    int p[2];
#ifdef _WIN32
    ASSERT_EQ(_pipe(p, 4096, _O_BINARY), 0);
#else
    ASSERT_EQ(pipe(p), 0);
#endif
    int saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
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

#ifndef _WIN32
    // FIFOs are POSIX's.
    std::string fifo = testsupport::scratch("script") + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread fifo_writer([&] { std::ofstream(fifo) << "1s key A\n"; });
    EXPECT_TRUE(host::load_script(fifo, &ev, &err)) << err;
    fifo_writer.join();
    EXPECT_EQ(ev.size(), 2u);
#endif
}

}  // namespace
