// SPDX-License-Identifier: GPL-2.0-or-later
// The set-up program end to end: the built `setup` run headless on the demo
// data with input scripts, checked by its files, status, messages and screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/png_io.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "setup/setup_main.h"
#include "support/reference_image.h"
#include "support/report_json.h"
#include "support/run_program.h"
#include "support/setup_support.h"

using testsupport::read_file;
using testsupport::write_file;
using testsupport::TempFolder;

namespace {

// What one run leaves behind: its exit status, the text it printed and the JSON text of its
// report, which is parsed only by the tests that need it.
struct Outcome {
    int status;
    std::string output;
    std::string report;
};

// A copy of the demo folder in a temporary place.
struct DemoFolder : TempFolder {
    // The program rewrites GAME.INI and PLAY.BAT in its data folder, and some tests delete or
    // damage files there, so a run must not share the folder with another.
    DemoFolder() { testsupport::copy_demo(path); }
};

Outcome run_setup(const testsupport::TempFolder& d, const std::string& script, const std::string& extra = "") {
    write_file(d.at("keys.txt"), script);
    Outcome o;
    testsupport::RunResult r =
        testsupport::run_program("setup", "--headless --limit 120s --data " + d.path + " --input " + d.at("keys.txt") +
                                              " --report " + d.at("report.json") + " " + extra);
    o.status = r.status;
    o.output = r.output;
    o.report = read_file(d.at("report.json"));
    return o;
}

// Splits at CR LF. A last line without its CR LF gets a marker, so that it cannot compare equal to
// the expected line: "A\r\nB" gives "A" and "B<no CR LF>", while "A\r\n" gives just "A". A lone LF
// stays inside its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) {
            out.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

const std::vector<std::string> kSevenLines = {
    "@ECHO OFF", "LOGO.EXE", "if ERRORLEVEL 1 goto err", "VOR^2.EXE", "RZ.EXE", ":err", "@ECHO ON"};
const std::vector<std::string> kNineLines = {
    "@ECHO OFF", "PMDIBM.COM /M6 /V1 /E1", "LOGO.EXE", "if ERRORLEVEL 1 goto err", "VOR^2.EXE", "RZ.EXE",
    ":err",      "PMDIBM.COM /r",          "@ECHO ON"};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SetupScenario, MenuChoicesGiveTheirFiles) {
    struct Case {
        const char* what;
        std::string script;
        std::string ini_before;
        std::string ini_after;
        const std::vector<std::string>* bat;
    } cases[] = {
        {"Esc in the device menu", "1s key Escape\n", std::string(8, '\0'), std::string(8, '\0'), &kSevenLines},
        {"Up, then Down back to NONE", "1s key Up\n+100ms key Down\n+100ms key Enter\n", std::string(8, '\x07'),
         std::string("\0\0", 2) + std::string(6, '\x07'), &kSevenLines},
        {"Sound Blaster with Esc in its three menus",
         "1s key Up\n+100ms key Enter\n+100ms key Escape\n+100ms key Escape\n+100ms key Escape\n", std::string(8, '\0'),
         std::string("\x03\x00\x20\x02\x07\x00\x01\x00", 8), &kNineLines},
        {"PC speaker keeps the Sound Blaster words", "1s key Down\n+100ms key Enter\n",
         std::string("\x03\x00\x40\x02\x05\x00\x03\x00\xAA", 9), std::string("\x01\x00\x40\x02\x05\x00\x03\x00\xAA", 9),
         &kSevenLines},
        {"AdLib", "1s key Down\n+100ms key Down\n+100ms key Enter\n", std::string(8, '\0'),
         std::string("\x02\x00", 2) + std::string(6, '\0'), &kNineLines},
        {"keys that change nothing",
         "1s key Left\n+100ms key Right\n+100ms key Space\n+100ms key A\n+100ms key F1\n+100ms key Tab\n+100ms key "
         "Enter\n",
         std::string(8, '\x05'), std::string("\0\0", 2) + std::string(6, '\x05'), &kSevenLines},
        {"Sound Blaster choices",
         "1s key Up\n+100ms key Enter\n+100ms key Down\n+100ms key Down\n+100ms key Enter\n+100ms key Up\n+100ms key "
         "Enter\n+100ms key Up\n+100ms key Up\n+100ms key Enter\n",
         std::string(8, '\0'), std::string("\x03\x00\x40\x02\x05\x00\x03\x00", 8), &kNineLines},
    };
    for (const Case& c : cases) {
        DemoFolder d;
        write_file(d.at("GAME.INI"), c.ini_before);
        write_file(d.at("keys.txt"), "");
        std::vector<std::string> names = names_in(d.path);
        names.insert(std::upper_bound(names.begin(), names.end(), "report.json"), "report.json");
        Outcome o = run_setup(d, c.script);
        EXPECT_EQ(names_in(d.path), names) << c.what << ": the files replaced whole, no temporary beside them";
        EXPECT_EQ(o.status, 0) << c.what << "\n" << o.output;
        EXPECT_EQ(read_file(d.at("GAME.INI")), c.ini_after) << c.what;
        EXPECT_EQ(lines_of(read_file(d.at("PLAY.BAT"))), *c.bat) << c.what;
        const testsupport::Json r = testsupport::parse_report(o.report);
        EXPECT_EQ(r["vectors_changed"], testsupport::Json::array()) << c.what << o.report;
        EXPECT_EQ(r["memory_blocks_left"], 0) << c.what << o.report;
        EXPECT_EQ(r["video_mode"], 3) << c.what << o.report;
    }
}

// A game folder whose name is not ASCII (here Japanese, as on a Japanese
// system) works end to end: the set-up saves its choice there, and the
// game's start runs the opening in it to its end.
TEST(SetupScenario, AGameFolderNamedInJapaneseWorksEndToEnd) {
    TempFolder top;
    const std::string data = top.path + "/\u30b2\u30fc\u30e0";  // "game" in katakana
    testsupport::copy_demo(data);
    write_file(data + "/GAME.INI", std::string(8, '\0'));
    write_file(top.at("keys.txt"),
               "1s key Up\n+100ms key Enter\n+100ms key Escape\n+100ms key Escape\n+100ms key Escape\n");
    testsupport::RunResult r =
        testsupport::run_program("setup", "--headless --data \"" + data + "\" --input \"" + top.at("keys.txt") + "\"");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(data + "/GAME.INI"), std::string("\x03\x00\x20\x02\x07\x00\x01\x00", 8));
    EXPECT_EQ(lines_of(read_file(data + "/PLAY.BAT")), kNineLines);
    const std::string report = top.at("play.json");
    r = testsupport::run_program("play", "--headless --data \"" + data + "\" --report \"" + report + "\"");
    EXPECT_EQ(r.status, 0) << r.output;
    const testsupport::Json j = testsupport::parse_report(read_file(report));
    EXPECT_EQ(j["ended"], "program exit") << j;
    EXPECT_GT(j["machine_ms"].get<int>(), 39000) << "the whole opening";
}

TEST(SetupScenario, MissingGameIniIsCreated) {
    DemoFolder d;
    std::filesystem::remove(d.at("GAME.INI"));
    Outcome o = run_setup(d, "1s key Down\n+100ms key Enter\n");
    EXPECT_EQ(o.status, 0) << o.output;
    // The new file has the full eight bytes, with zeros in the words that the PC speaker does not
    // set.
    EXPECT_EQ(read_file(d.at("GAME.INI")), std::string("\x01\x00", 2) + std::string(6, '\0'));
}

TEST(SetupScenario, FailuresEndWithTheirMessages) {
    struct Case {
        const char* what;
        void (*damage)(const testsupport::TempFolder&);
        int status;
        std::string message;
        std::string options = "";
    } cases[] = {
        {"no picture", [](const testsupport::TempFolder& d) { std::filesystem::remove(d.at("INSTALL.R16")); }, 0,
         "\n\aError Load File Install.r16\n\n"},
        {"wrong picture",
         [](const testsupport::TempFolder& d) { write_file(d.at("INSTALL.R16"), std::string(2000, 'x')); }, 0,
         "\n\aError Load File Install.r16\n\n"},
        {"no Chinese font", [](const testsupport::TempFolder& d) { std::filesystem::remove(d.at("INSTALL.BIN")); }, 0,
         "Error Open File INSTALL.BIN\a\n"},
        {"no ASCII font", [](const testsupport::TempFolder& d) { std::filesystem::remove(d.at("ASCII16.FON")); }, 0,
         "Error Open File Ascii16.fon\a\n"},
        {"short ASCII font",
         [](const testsupport::TempFolder& d) { write_file(d.at("ASCII16.FON"), std::string(3000, '\0')); }, 1,
         "ASCII16.FON"},
        {"short Chinese font",
         [](const testsupport::TempFolder& d) { write_file(d.at("INSTALL.BIN"), std::string(40, '\x10')); }, 1,
         "INSTALL.BIN"},
        {"no memory for the Chinese glyphs",
         [](const testsupport::TempFolder& d) {
             std::string bin = read_file(d.at("INSTALL.BIN"));
             bin[27] = bin[28] = '\xff';  // 64 KB of glyph data
             write_file(d.at("INSTALL.BIN"), bin);
         },
         1, "Error Memory Allocation Chin24Data\n", "--mem 40"},
        {"PLAY.BAT cannot be written",
         [](const testsupport::TempFolder& d) {
             std::filesystem::remove(d.at("PLAY.BAT"));
             std::filesystem::create_directory(d.at("PLAY.BAT"));
         },
         1, "PLAY.BAT"},
    };
    for (const Case& c : cases) {
        DemoFolder d;
        c.damage(d);
        Outcome o = run_setup(d, "1s key Enter\n", c.options);
        EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << c.what << "\n" << o.output;
        const testsupport::Json r = testsupport::parse_report(o.report);
        EXPECT_EQ(r["video_mode"], 3) << c.what;
        // Every way out gives back the memory the program took.
        EXPECT_EQ(r["memory_blocks_left"], 0) << c.what << "\n" << o.report;
    }
}

// The characters of text row `row` of a text-mode screenshot, read back by
// matching each cell against the adapter's font (lit = not black); '?' for a
// cell that is no printable character. Trailing blanks are dropped.
std::string text_row(const host::RgbImage& img, int row) {
    std::string out;
    for (int col = 0; col < 80; ++col) {
        char found = '?';
        // Stops at the first character whose 8 x 16 dots all agree, so an empty cell is read as a
        // space (32).
        for (int ch = 32; ch < 127 && found == '?'; ++ch) {
            bool same = true;
            for (int y = 0; y < 16 && same; ++y)
                for (int x = 0; x < 8 && same; ++x) {
                    const uint8_t* p = &img.rgb[((size_t(row) * 16 + y) * img.width + col * 8 + x) * 3];
                    // Any colour but black counts as lit, so the text colour does not matter. A
                    // cell with a coloured background would be lit all over and match no letter.
                    bool lit = p[0] | p[1] | p[2];
                    same = lit == bool(pc::Vga::glyph(uint8_t(ch))[y] & (0x80 >> x));
                }
            if (same) found = char(ch);
        }
        out += found;
    }
    // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
    // string.
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// A missing font's message is printed on the text screen before the
// graphics mode, and is still there when the program has ended.
TEST(SetupScenario, MissingFontMessageStaysOnTheTextScreen) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {{"INSTALL.BIN", "Error Open File INSTALL.BIN"}, {"ASCII16.FON", "Error Open File Ascii16.fon"}};
    for (const Case& c : cases) {
        DemoFolder d;
        std::filesystem::remove(d.at(c.file));
        Outcome o = run_setup(d, "", "--shot 60s=" + d.at("end.png"));
        EXPECT_EQ(o.status, 0) << c.file << "\n" << o.output;
        host::RgbImage shot;
        std::string err;
        ASSERT_TRUE(host::read_png(d.at("end.png"), &shot, &err)) << err;
        ASSERT_EQ(shot.height, 400) << c.file << ": not the text screen";
        EXPECT_EQ(text_row(shot, 0), c.message);
        // Row 1 holds the cursor; the rest of the screen is blank.
        for (int row = 2; row < 25; ++row) EXPECT_EQ(text_row(shot, row), "") << c.file << " row " << row;
    }
}

// A run in a window (under the virtual display) ends as cleanly as a headless
// one: under the sanitizers, nothing of SDL or the libraries behind it is
// reported as leaked when the process ends.
TEST(SetupScenario, AWindowRunEndsWithNothingLeft) {
    // A missing display is a failure and not a skip, so the window run cannot drop out unnoticed.
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "the window tests run under a display (scripts/with-display)";
    DemoFolder d;
    write_file(d.at("keys.txt"), "1s key Enter\n");
    // run_setup cannot be used here, as it always passes --headless.
    testsupport::RunResult r =
        testsupport::run_program("setup", "--data " + d.path + " --scale 1 --limit 10s --input " + d.at("keys.txt"));
    EXPECT_EQ(r.status, 0) << r.output;
    // The sanitizers put their own name, such as LeakSanitizer, in what they print; in a build
    // without them this check holds trivially.
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(d.at("GAME.INI")).size(), 8u);
}

// RGB of colour index i under the mode 12h default palette registers and the picture's DAC.
std::array<uint8_t, 3> colour_of(const std::string& r16, int i) {
    // The DAC entry that each palette register selects: colour 6 uses entry 20, and colours 8-15
    // use 56-63.
    static const int entry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    std::array<uint8_t, 3> c{};
    for (int k = 0; k < 3; ++k) {
        // The DAC values start at byte 4 of the picture file, three to an entry, so colour 8
        // (entry 56) is at bytes 172-174.
        uint8_t v = uint8_t(r16[4 + 3 * entry[i] + k]);
        // Widens six bits to eight by repeating the top two bits at the bottom: 42 becomes 170,
        // and 63 becomes 255 rather than 252.
        c[k] = uint8_t((v << 2) | (v >> 4));
    }
    return c;
}

TEST(SetupScenario, TheDialogueOnScreen) {
    DemoFolder d;
    Outcome o = run_setup(
        d, "1s shot " + d.at("menu.png") + "\n1.5s key Down\n2s shot " + d.at("down.png") + "\n2.5s key Enter\n");
    ASSERT_EQ(o.status, 0) << o.output;
    std::string r16 = read_file(d.at("INSTALL.R16"));
    host::RgbImage menu, down;
    std::string err;
    ASSERT_TRUE(host::read_png(d.at("menu.png"), &menu, &err)) << err;
    ASSERT_TRUE(host::read_png(d.at("down.png"), &down, &err)) << err;
    ASSERT_EQ(menu.width, 640);
    ASSERT_EQ(menu.height, 480);
    auto at = [](const host::RgbImage& img, int x, int y) {
        const uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    // The three outlines and the title band.
    EXPECT_EQ(at(menu, 152, 300), colour_of(r16, 14));
    EXPECT_EQ(at(menu, 153, 300), colour_of(r16, 10));
    EXPECT_EQ(at(menu, 154, 300), colour_of(r16, 14));
    EXPECT_EQ(at(menu, 300, 399), colour_of(r16, 14));
    EXPECT_EQ(at(menu, 170, 225), colour_of(r16, 6));
    EXPECT_EQ(at(menu, 155, 220), colour_of(r16, 2));
    EXPECT_EQ(at(menu, 157, 220), colour_of(r16, 9));
    // The highlighted item is drawn in colour 15, the others in 7.
    auto count = [&](const host::RgbImage& img, int y0, int colour) {
        int n = 0;
        for (int y = y0; y < y0 + 24; ++y)
            for (int x = 160; x < 480; ++x) n += at(img, x, y) == colour_of(r16, colour);
        return n;
    };
    EXPECT_GT(count(menu, 248, 15), 50);
    EXPECT_EQ(count(menu, 272, 15), 0);
    EXPECT_GT(count(menu, 272, 7), 50);
    EXPECT_GT(count(down, 272, 15), 50);
    EXPECT_EQ(count(down, 248, 15), 0);
    // The title (Big5 glyphs) is there: colour 10 pixels in the band.
    int title = 0;
    for (int y = 210; y < 236; ++y)
        for (int x = 178; x < 460; ++x) title += at(menu, x, y) == colour_of(r16, 10);
    EXPECT_GT(title, 100);
}

// The menu walk of a Sound Blaster choice, screen by screen, against the
// reference pictures in tests/data/setup/.
TEST(SetupScenario, EachScreenOfTheMenuWalkMatchesItsReference) {
    DemoFolder d;
    // Each name serves both for the shot in the temporary folder and for its reference picture, so
    // the script below has to use the same names.
    const char* screens[] = {"device_menu", "device_menu_sound_blaster", "port_menu", "irq_menu", "dma_menu"};
    // Up wraps from NONE to Sound Blaster, the second Up goes to AdLib and Down comes back, so the
    // second shot also covers redrawing items. Each shot after an Enter waits 0.4 s for the next
    // menu to be drawn.
    Outcome o = run_setup(d, "1s shot " + d.at("device_menu.png") + "\n1.2s key Up\n1.4s key Up\n" +
                                 "1.6s key Down\n1.8s shot " + d.at("device_menu_sound_blaster.png") +
                                 "\n2.2s key Enter\n2.6s shot " + d.at("port_menu.png") +
                                 "\n2.8s key Enter\n3.2s shot " + d.at("irq_menu.png") +
                                 "\n3.4s key Enter\n3.8s shot " + d.at("dma_menu.png") + "\n4s key Enter\n");
    ASSERT_EQ(o.status, 0) << o.output;
    for (const char* s : screens)
        EXPECT_TRUE(testsupport::png_matches_reference(d.at(std::string(s) + ".png"), std::string("setup/") + s));
}

// Each dialogue saves the area under it before drawing; while the third menu
// is up, that copy must equal the picture, so the menus before it restored
// the area exactly.
TEST(SetupScenario, TheAreaUnderTheDialogueIsRestored) {
    DemoFolder d;
    pc::MachineConfig cfg;
    cfg.data_dir = d.path;
    // The machine runs inside the test process here, because the planes have to be read while the
    // program is still in its menus.
    pc::Machine m(cfg);
    m.make_current();
    // Presses a key at time t and releases it 50 ms later. `name` is captured by value since the
    // events run after this lambda has returned.
    auto key = [&](pc::Nanos t, const char* name) {
        m.schedule(t, [&m, name] { m.keyboard().host_key(*pc::find_key(name), true); });
        m.schedule(t + 50 * pc::kMilli, [&m, name] { m.keyboard().host_key(*pc::find_key(name), false); });
    };
    std::vector<uint8_t> visible(4 * 80 * 200), saved_during_port, saved_during_irq;
    // Copies 42 bytes of 200 rows from each plane. The saved area lies below the visible picture,
    // from row 480 and byte column 0, and its last byte, 679 * 80 + 41 = 54361, still fits in the
    // plane.
    auto snap = [&m](int first_row, std::vector<uint8_t>& out) {
        out.clear();
        for (int p = 0; p < 4; ++p)
            for (int y = 0; y < 200; ++y)
                for (int b = 0; b < 42; ++b) {
                    int col = first_row == 200 ? 19 + b : b;  // x 152-487 is bytes 19-60
                    out.push_back(m.vga().plane_byte(p, uint16_t((first_row + y) * 80 + col)));
                }
    };
    std::vector<uint8_t> during_device;
    // Taken before the first key, while the device menu is up: the copy then holds the untouched
    // picture, which the later ones are measured against.
    m.schedule(900 * pc::kMilli, [&] { snap(480, during_device); });
    key(1000 * pc::kMilli, "Up");
    key(1100 * pc::kMilli, "Enter");
    // Falls between the Enter that opens the port menu and the one that leaves it; the next
    // snapshot does the same for the IRQ menu.
    m.schedule(1500 * pc::kMilli, [&] { snap(480, saved_during_port); });
    key(1600 * pc::kMilli, "Enter");
    m.schedule(2000 * pc::kMilli, [&] { snap(480, saved_during_irq); });
    key(2100 * pc::kMilli, "Enter");
    key(2200 * pc::kMilli, "Enter");
    // Returns only when the program has ended, so the keys and snapshots must all be scheduled
    // before this call.
    pc::ProgramResult r = m.run_program("SETUP", setup::program_main, {});
    EXPECT_EQ(r.status, 0);
    // If no snapshot had been taken, all three vectors would be empty and the comparisons below
    // would pass without proving anything.
    ASSERT_FALSE(during_device.empty());
    // A menu that left part of itself on the screen would have it saved by the next one, and the
    // copies would differ.
    EXPECT_EQ(saved_during_port, during_device);
    EXPECT_EQ(saved_during_irq, during_device);
}

}  // namespace
