// SPDX-License-Identifier: GPL-2.0-or-later
// VGA traces: the parser's errors, the player on a machine, the test card,
// and the vga-replay command end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gamekit/vga_trace.h"
#include "host/png_io.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "support/reference_image.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using gamekit::VgaOp;

// Checks VGA traces, texts with one adapter operation to a line, at three depths. parse_ok turns a
// text into VgaOps for a parser test and for VgaTraceRun, which plays them on a machine inside the
// test process and collects the bytes read back. The command tests instead write a trace into the
// process's scratch folder, start vga-replay on it and judge its exit status, output streams and
// dump files. A text that fails to parse is recorded as a test failure, but parse_ok still returns
// and the test goes on.
std::vector<VgaOp> parse_ok(const std::string& text) {
    std::vector<VgaOp> ops;
    gamekit::VgaTraceError err;
    EXPECT_TRUE(gamekit::parse_vga_trace(text, &ops, &err)) << err.line << ": " << err.what;
    return ops;
}

TEST(VgaTraceParse, AllOperationsCommentsAndBlankLines) {
    auto ops = parse_ok(
        "# a comment\n\nmode 12\r\nout 3C4 2 # map mask\n  outw 3ce ff08\nin 3da\n"
        "wr A000:1F 80\nrd a000:001f\nwait 250\n");
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[0].kind, VgaOp::Mode);
    EXPECT_EQ(ops[0].value, 0x12u);
    EXPECT_EQ(ops[1].port, vga::kSeqIndex);
    EXPECT_EQ(ops[1].value, 2u);
    EXPECT_EQ(ops[2].kind, VgaOp::Outw);
    EXPECT_EQ(ops[2].value, 0xFF08u);
    EXPECT_EQ(ops[4].port, 0xA000);
    EXPECT_EQ(ops[4].off, 0x1F);
    EXPECT_EQ(ops[4].value, 0x80u);
    EXPECT_EQ(ops[6].kind, VgaOp::Wait);
    EXPECT_EQ(ops[6].value, 250u);
}

TEST(VgaTraceParse, ErrorsNameTheLineAndTheFault) {
    struct {
        const char* text;
        int line;
        const char* what;
    } cases[] = {
        {"mode 12\nblit 1 2\n", 2, "unknown operation 'blit'"},
        {"out 3c4\n", 1, "expected out PORT VAL"},
        {"\n\nout 3c4 2 3\n", 3, "expected out PORT VAL"},
        {"out 3c4 100\n", 1, "'100' is more than FF"},
        {"outw 3ce 10000\n", 1, "'10000' is more than FFFF"},
        {"in 0x3da\n", 1, "'0x3da' is not a hexadecimal number"},
        {"mode -1\n", 1, "'-1' is not a hexadecimal number"},
        {"wr a000 5\n", 1, "'a000' is not an address SEG:OFF"},
        {"rd a000:10000\n", 1, "'10000' is more than FFFF"},
        {"wr :5 1\n", 1, "'' is not a hexadecimal number"},
        {"wait 1e3\n", 1, "'1e3' is not a number of milliseconds"},
        {"wait 3600001\n", 1, "wait of 3600001 ms is longer than an hour"},
        {"out 3c4 fffffffffffffffff\n", 1, "'fffffffffffffffff' is more than FF"},
        {"MODE 12\n", 1, "unknown operation 'MODE'"},
    };
    // The texts cover both sides of number parsing: a 0x prefix or a sign is refused although C's
    // own conversions take them, and seventeen f digits, too many for 64 bits, must count as too
    // large and not wrap round to a value that fits.
    for (auto& c : cases) {
        std::vector<VgaOp> ops;
        gamekit::VgaTraceError err;
        EXPECT_FALSE(gamekit::parse_vga_trace(c.text, &ops, &err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        EXPECT_EQ(err.what, c.what) << c.text;
    }
}

class VgaTraceRun : public ::testing::Test {
protected:
    pc::Machine m{pc::MachineConfig{}};
    // Every byte the trace reads, in order, as two hex digits and a space: C3h then 05h gives "c3
    // 05 ".
    std::string reads;
    VgaTraceRun() { m.make_current(); }
    void run(const std::string& text) {
        gamekit::run_vga_trace(parse_ok(text), [this](uint8_t v) {
            // Just enough for the two digits, the space and the terminating zero; a uint8_t never
            // needs a third digit.
            char b[4];
            std::snprintf(b, sizeof b, "%02x ", v);
            reads += b;
        });
    }
};

TEST_F(VgaTraceRun, OperationsReachTheAdapter) {
    run("mode 12\n"
        "outw 3c4 0502        # map mask: planes 0 and 2\n"
        "wr a000:10 c3\n"
        "outw 3ce 0204        # read map 2\n"
        "rd a000:10\n"
        "out 3c4 2\nin 3c5\n"
        "outw 3d4 340c\n"
        "wait 100\n");
    // The map mask 05h lets the write into planes 0 and 2, and read map 2 brings C3h back. The 05
    // is the mask itself, read through 3C5h after index 2 was selected again.
    EXPECT_EQ(reads, "c3 05 ");
    EXPECT_EQ(m.vga().plane_byte(0, 0x10), 0xC3);
    EXPECT_EQ(m.vga().plane_byte(1, 0x10), 0x00);
    // The word 340Ch puts 34h into CRTC register 0Ch, the high byte of the start; the low byte is
    // still zero, which gives 3400h.
    EXPECT_EQ(m.vga().display_start(), 0x3400);
    EXPECT_GE(m.now(), 100 * pc::kMilli);
}

// A file that cannot be opened gives an empty string, so a missing dump shows up as a wrong size
// in the callers.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kCard = std::string(TEST_DATA_DIR) + "/vga/test_card.trace";

// The test card: every band shows the same eight bars, whatever write mode
// drew it; the grid, the frame and the ramp are where they belong; the whole
// picture is its reference, tests/data/vga/test_card.png.
TEST_F(VgaTraceRun, TestCardLooksRight) {
    run(read_file(kCard));
    std::vector<uint8_t> rgb;
    int w, h;
    // Sets w and h, which have no value before this, and fills rgb with three bytes a pixel, row
    // after row.
    m.vga().render(rgb, w, h);
    auto px = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using Rgb = std::array<int, 3>;
    // clang-format off
    const Rgb bars[8] = {{255, 255, 255}, {255, 255, 85}, {85, 255, 255}, {85, 255, 85},
                         {255, 85, 255},  {255, 85, 85},  {85, 85, 255},  {0, 0, 0}};
    // clang-format on
    for (int band : {100, 140, 180, 220})
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(px(64 + 64 * i + 30, band + 10), bars[i]) << "band " << band << " bar " << i;
            // The bar's top left pixel, where a shift of one pixel to the right or down would
            // show; bar 3 of band 100 starts at (256, 100).
            EXPECT_EQ(px(64 + 64 * i, band), bars[i]) << "band " << band << " bar " << i;
        }
    EXPECT_EQ(px(0, 240), (Rgb{255, 255, 255}));  // frame
    EXPECT_EQ(px(639, 17), (Rgb{255, 255, 255}));
    EXPECT_EQ(px(80, 40), (Rgb{85, 85, 85}));  // grid
    EXPECT_EQ(px(300, 160), (Rgb{85, 85, 85}));
    // One pixel right of and below the grid point checked above, so the lines must not be thicker
    // than a pixel there.
    EXPECT_EQ(px(81, 41), (Rgb{0, 0, 0}));
    for (int i = 1; i < 8; ++i) {
        // Widens a six-bit DAC level to eight bits by repeating its top two bits at the bottom:
        // step 7 is 56, which becomes 224 | 3 = 227.
        int g = ((8 * i) << 2) | ((8 * i) >> 4);
        EXPECT_EQ(px(32 + 64 * i + 30, 310), (Rgb{g, g, g})) << "ramp " << i;
    }
    // The ninth step stands apart from the loop because 8 * 8 = 64 does not fit in six bits; it
    // has to be full white.
    EXPECT_EQ(px(32 + 64 * 8 + 30, 310), (Rgb{255, 255, 255}));
    EXPECT_GE(m.now(), 30 * pc::kSecond);
    EXPECT_TRUE(testsupport::matches_reference(host::RgbImage{w, h, rgb}, "vga/test_card"));
}

// ---- the command -------------------------------------------------------------

struct CommandRun {
    int status;
    std::string out, err;
};

// ctest runs the tests of this file side by side: each process has its own folder.
const std::string& scratch_dir() {
    // Static, so every call in one process gives the same folder and the paths built by different
    // helpers agree.
    static const testsupport::TempFolder dir("vga_replay");
    return dir.path;
}

// Keeps the two streams apart, so that a test can demand an exact standard output while messages
// go to the other one.
CommandRun gamekit(const std::string& args) {
    testsupport::RunResult r = testsupport::run_program("gamekit", "vga-replay " + args, testsupport::Streams::Apart);
    return CommandRun{r.status, r.output, r.errors};
}

std::string write_temp(const std::string& name, const std::string& text) {
    std::string path = scratch_dir() + "/" + name;
    // The stream is a temporary that closes at the end of this statement; the text is therefore on
    // disk before the command is started on it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(VgaReplayCommand, PrintsReadsAndDumpsPlanesAndDac) {
    std::string trace = write_temp("ok.trace",
                                   "mode 12\nout 3c8 3\nout 3c9 3f\nout 3c9 1\nout 3c9 2\n"
                                   "outw 3c4 0402\nwr a000:ffff 5a\nin 3c8\nrd a000:ffff\n");
    std::string planes = scratch_dir() + "/planes.bin", dac = scratch_dir() + "/dac.bin";
    // Removed first, so that a dump found afterwards was written by this run.
    std::remove(planes.c_str());
    std::remove(dac.c_str());
    CommandRun r = gamekit(trace + " --headless --planes " + planes + " --dac " + dac);
    EXPECT_EQ(r.status, 0) << r.err;
    // The 04 is the DAC write index: it was set to 3 and moved on by one after the third colour
    // byte.
    EXPECT_EQ(r.out, "04\n00\n");  // read map 0: plane 0 was not written
    std::string p = read_file(planes), d = read_file(dac);
    ASSERT_EQ(p.size(), 4u * 65536);
    // The map mask 04h selects plane 2 alone. The planes lie one after another, 65536 bytes each,
    // so this is the last byte of the third.
    EXPECT_EQ(uint8_t(p[2 * 65536 + 0xFFFF]), 0x5A);
    EXPECT_EQ(uint8_t(p[0xFFFF]), 0);
    ASSERT_EQ(d.size(), 768u);
    // Entry 3 begins at byte 3 * 3 = 9, with red, green and blue at 9, 10 and 11, kept as the
    // six-bit values written.
    EXPECT_EQ(uint8_t(d[9]), 0x3F);
    EXPECT_EQ(uint8_t(d[11]), 0x02);
    EXPECT_EQ(uint8_t(d[3 * 20]), 42);  // the default table is there too
}

// Register-exact cases: any segment that reaches A0000h-AFFFFh is the
// window; a mode set loads DAC entries 0-63 only; the display start is
// taken at the start of vertical retrace.
TEST(VgaReplayCommand, WindowByLinearAddressDacOfAModeSetAndLatchedStart) {
    std::string planes = scratch_dir() + "/alias_planes.bin";
    CommandRun r = gamekit(write_temp("alias.trace",
                                      "mode 12\nwr aa3e:0008 5a\nrd a000:a3e8\nwr a000:a3e9 77\nrd aa3e:0009\n"
                                      "rd a800:0000\nwr b000:0 1\nrd b000:0\n") +
                           " --headless --planes " + planes);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5a\n77\n00\nff\n");  // A800:0000 is window byte 8000h, still clear
    std::string p = read_file(planes);
    ASSERT_EQ(p.size(), 4u * 65536);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(uint8_t(p[k * 65536 + 0xA3E8]), 0x5A) << "plane " << k;

    std::string dac = scratch_dir() + "/mode_dac.bin";
    r = gamekit(write_temp("dac.trace",
                           "out 3c8 40\nout 3c9 3f\nout 3c9 20\nout 3c9 10\n"  // entry 64
                           "out 3c8 ff\nout 3c9 1\nout 3c9 2\nout 3c9 3\n"     // entry 255
                           "out 3c8 3f\nout 3c9 0\nout 3c9 0\nout 3c9 0\n"     // entry 63
                           "mode 12\nout 3c7 40\nin 3c9\nin 3c9\nin 3c9\nout 3c7 3f\nin 3c9\n") +
                " --headless --dac " + dac);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3f\n20\n10\n3f\n");
    std::string d = read_file(dac);
    ASSERT_EQ(d.size(), 768u);
    EXPECT_EQ(d.substr(3 * 255), "\x01\x02\x03");
    EXPECT_EQ(d.substr(3 * 63, 3), "\x3f\x3f\x3f");

    // Retraces begin at 15.6 ms and 32.2 ms. The start goes from 0 to 1E50h
    // in two byte writes at 16 ms and 26 ms; white bytes mark which start a
    // frame shows: (0, 0) for 0, (8, 0) for the torn 1E00h, (16, 0) for 1E50h.
    std::string trace = write_temp("start.trace",
                                   "mode 12\nwr a000:0 ff\nwr a000:1e01 ff\nwr a000:1e52 ff\nwait 16\n"
                                   "out 3d4 c\nout 3d5 1e\nwait 10\nout 3d4 d\nout 3d5 50\nwait 30\n");
    struct Shot {
        const char* at;
        bool marks[3];
    } shots[] = {{"21ms", {true, false, false}}, {"29ms", {true, false, false}}, {"40ms", {false, false, true}}};
    std::string opts;
    for (const Shot& s : shots)
        opts += std::string(" --shot ") + s.at + "=" + scratch_dir() + "/start_" + s.at + ".png";
    r = gamekit(trace + " --headless" + opts);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Shot& s : shots) {
        host::RgbImage img;
        std::string error;
        ASSERT_TRUE(host::read_png(scratch_dir() + "/start_" + s.at + ".png", &img, &error)) << error;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(img.rgb[size_t(8 * i) * 3] == 255, s.marks[i]) << s.at << " mark " << i;
    }
}

TEST(VgaReplayCommand, BadTraceStopsBeforeAnythingRuns) {
    // The fault is on the third line, after a mode set and a read that are valid. The empty output
    // and the absent planes file show that neither was acted on.
    std::string trace = write_temp("bad.trace", "mode 12\nrd a000:0\nout 3c4\n");
    std::string planes = scratch_dir() + "/bad_planes.bin";
    std::remove(planes.c_str());
    CommandRun r = gamekit(trace + " --headless --planes " + planes);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vor2-kit vga-replay: " + trace + ":3: expected out PORT VAL\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::ifstream(planes).good());
}

TEST(VgaReplayCommand, UsageAndUnreadableTrace) {
    CommandRun r = gamekit("");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: vga-replay TRACE"), std::string::npos) << r.err;
    // An option without its value is a usage error with status 2, like a missing trace name; a
    // file that cannot be opened gives status 1.
    r = gamekit(write_temp("t.trace", "mode 12\n") + " --planes");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--planes needs a FILE"), std::string::npos) << r.err;
    r = gamekit("/nonexistent/x.trace");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vor2-kit vga-replay: /nonexistent/x.trace: cannot read: No such file or directory\n");
}

TEST(VgaReplayCommand, UnwritableDumpFails) {
    // The trace itself is good, so the failure can only come from the dump, whose folder does not
    // exist.
    CommandRun r = gamekit(write_temp("t2.trace", "mode 12\n") + " --headless --dac /nonexistent/dir/dac.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/nonexistent/dir/dac.bin"), std::string::npos) << r.err;
}

}  // namespace
