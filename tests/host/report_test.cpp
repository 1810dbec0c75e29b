#include <gtest/gtest.h>

#include "host/report.h"
#include "pc/console.h"

namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\r\n\ttab", "\"line\\u000d\\u000a\\u0009tab\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1b[0m\x7f", "\"\\u001b[0m\\u007f\""},
        {"/slash", "\"/slash\""},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""},  // UTF-8 stays as it is
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"bad\xff", "\"bad\\ufffd\""},                  // not UTF-8
        {"\xe6\x97", "\"\\ufffd\\ufffd\""},             // cut short
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(host::json_string(c.in), c.out) << c.in;
}

int writes_and_returns_3(int, char**) {
    const char text[] = "OK \x93\xfa\x96\x7b\r\n\"q\"";  // Shift_JIS for the two characters of "Japan"
    pc::Machine::current().console().write(1, reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    return 3;
}

TEST(Report, AfterAProgramEnded) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    host::ReportInput in;
    in.result = m.run_program("T", writes_and_returns_3, {});
    std::string r = host::make_report(m, in);
    EXPECT_NE(r.find("\"status\": 3,"), std::string::npos) << r;
    EXPECT_NE(r.find("\"machine_ms\": 0,"), std::string::npos) << r;
    EXPECT_NE(r.find("\"vectors_changed\": [],"), std::string::npos) << r;
    EXPECT_NE(r.find("\"memory_blocks_left\": 0,"), std::string::npos) << r;
    EXPECT_NE(r.find("\"console\": \"OK \xe6\x97\xa5\xe6\x9c\xac\\u000d\\u000a\\\"q\\\"\"\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(r.find("stopped"), std::string::npos);
    for (const char* key : {"video_mode", "display_start", "keyboard_buffer", "open_files"})
        EXPECT_NE(r.find(std::string("\"") + key + "\": "), std::string::npos) << key;
    EXPECT_EQ(r.front(), '{');
    EXPECT_EQ(r.substr(r.size() - 2), "}\n");
}

TEST(Report, AStoppedRunHasNoStatus) {
    pc::Machine m(pc::MachineConfig{});
    m.make_current();
    host::ReportInput in;
    in.stopped = pc::RunStopped{"time limit reached at 1.0 s", 124};
    std::string r = host::make_report(m, in);
    EXPECT_NE(r.find("\"status\": null,"), std::string::npos) << r;
    EXPECT_NE(r.find("\"vectors_changed\": null,"), std::string::npos) << r;
    EXPECT_NE(r.find("\"stopped\": \"time limit reached at 1.0 s\"\n}"), std::string::npos) << r;
}

}  // namespace
