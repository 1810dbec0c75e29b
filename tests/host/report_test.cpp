// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/report.h"

#include <gtest/gtest.h>

#include "pc/console.h"
#include "support/report_json.h"

namespace {

using testsupport::Json;

// The status 3 and the bytes written here both come back in the report. The length is sizeof less
// one, so the terminating NUL is not sent to the console.
int writes_and_returns_3(int, char**) {
    const char text[] = "OK \x93\xfa\x96\x7b\r\n\"q\"";  // Shift_JIS for the two characters of "Japan"
    pc::Machine::current().console().write(1, reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    return 3;
}

TEST(Report, AfterAProgramEnded) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    host::ReportInput in;
    // The program's outcome is carried into the report through the input struct, while the console
    // text and machine state are taken from the machine, so it must still be alive when
    // make_report runs.
    in.result = m.run_program("T", writes_and_returns_3, {});
    std::string text = host::make_report(m, in);
    Json r = testsupport::parse_report(text);
    ASSERT_TRUE(r.is_object()) << text;
    EXPECT_EQ(r["status"], 3);
    // The program never delays, so no machine time has passed.
    EXPECT_EQ(r["machine_ms"], 0);
    EXPECT_EQ(r["vectors_changed"], Json::array());
    EXPECT_EQ(r["memory_blocks_left"], 0);
    EXPECT_EQ(r["console"], "OK \xe6\x97\xa5\xe6\x9c\xac\r\n\"q\"");
    EXPECT_FALSE(r.contains("stopped"));
    for (const char* key : {"video_mode", "display_start", "keyboard_buffer", "open_files"})
        EXPECT_TRUE(r[key].is_number()) << key;
    // The keys in their order, one a line.
    std::vector<std::string> keys;
    // This works as an order check because iterating the parsed object gives the keys as they
    // stood in the text.
    for (const auto& item : r.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "ended", "exit_status", "machine_ms", "video_mode",
                                              "display_start", "vectors_changed", "keyboard_buffer",
                                              "memory_blocks_left", "open_files", "console_left_out", "console"}));
    // Parsing hides the layout, so the indent and the line ends are checked on the raw text.
    EXPECT_EQ(text.rfind("{\n  \"status\": 3,\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

// Console bytes that are not UTF-8 (after the code page) become U+FFFD;
// control bytes are escaped as JSON has them.
int writes_controls(int, char**) {
    // The NUL in the middle is part of the output: sizeof counts past it, where a strlen would
    // stop after five bytes.
    const char text[] = "\x1b[0m\x7f\x00x\x82";  // 82: a Shift_JIS lead byte with no trail byte
    pc::Machine::current().console().write(1, reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    return 0;
}

TEST(Report, TextsAreJsonStrings) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    host::ReportInput in;
    in.result = m.run_program("T", writes_controls, {});
    std::string text = host::make_report(m, in);
    Json r = testsupport::parse_report(text);
    ASSERT_TRUE(r.is_object()) << text;
    // The explicit length keeps the embedded NUL: seven bytes pass unchanged and the lone 82
    // becomes the three bytes of U+FFFD, ten in all.
    EXPECT_EQ(r["console"], std::string("\x1b[0m\x7f\0x\xef\xbf\xbd", 10));
    EXPECT_NE(text.find("\\u001b[0m"), std::string::npos) << text;
}

TEST(Report, AStoppedRunHasNoStatus) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    host::ReportInput in;
    in.stopped = pc::RunStopped{"time limit reached at 1.0 s", 124};
    Json r = testsupport::parse_report(host::make_report(m, in));
    EXPECT_TRUE(r["status"].is_null());
    // Null differs from the empty array of a run that ended with no vector changed.
    EXPECT_TRUE(r["vectors_changed"].is_null());
    EXPECT_EQ(r["stopped"], "time limit reached at 1.0 s");
    std::string last;
    for (const auto& item : r.items()) last = item.key();
    EXPECT_EQ(last, "stopped");
}

}  // namespace
