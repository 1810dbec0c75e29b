// SPDX-License-Identifier: GPL-2.0-or-later
// The opening end to end: the built `opening` and `play` run headless on the
// demo data and on small fixtures, checked by status, timing, the machine's
// state after the end and the frames at known times.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gamekit/pi_codec.h"
#include "host/png_io.h"
#include "opening/core/core.h"
#include "opening/file/file.h"
#include "pc/vga.h"
#include "support/reference_image.h"
#include "support/report_json.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testsupport::read_text;

struct Folder : testsupport::TempFolder {
    Folder() : TempFolder("opening-scenario") {}
};

// A copy of the demo folder for each test.
struct Demo : Folder {
    Demo() { testsupport::copy_demo(data()); }
    std::string data() const { return at("data"); }
};

struct Outcome {
    int status = -1;
    std::string output, report;
    // A number of the report (-1 when it has none).
    int field(const std::string& key) const {
        return int(testsupport::report_number(testsupport::parse_report(report), key));
    }
    bool clean_end() const {
        return field("video_mode") == 3 && field("keyboard_buffer") == 0 && field("memory_blocks_left") == 0 &&
               testsupport::parse_report(report)["vectors_changed"] == testsupport::Json::array();
    }
};

Outcome run(const Folder& f, const std::string& program, const std::string& data, const std::string& script,
            const std::string& extra = "") {
    std::ofstream(f.at("input.txt")) << script;
    testsupport::RunResult run =
        testsupport::run_program(program, "--headless --data " + data + " --input " + f.at("input.txt") + " --report " +
                                              f.at("report.json") + " " + extra);
    Outcome r;
    r.status = run.status;
    r.output = run.output;
    r.report = read_text(f.at("report.json"));
    return r;
}

TEST(OpeningOptions, ParamGet) {
    // clang-format off
    struct Case {
        std::vector<std::string> args;
        int seen_no, harddisk, megdos;
    } cases[] = {
        {{}, 1, 1, 0},           {{"/f"}, 1, 0, 0},       {{"-F"}, 1, 0, 0},
        {{"-x"}, 1, 1, 0},       {{"F"}, 1, 1, 0},        {{"-S12"}, 12, 1, 0},
        {{"-S"}, 0, 1, 0},       {{"-S5", "-S7"}, 7, 1, 0}, {{"-Oxxxxx42"}, 42, 1, 0},
        {{"-Oxx"}, 0, 1, 0},     {{"/m"}, 1, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::string> words = {"LOGO.EXE"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        opening::harddisk = 1;
        opening::SIPH p = opening::param_get(int(argv.size()), argv.data());
        EXPECT_EQ(p.seen_no, c.seen_no) << words.back();
        EXPECT_EQ(opening::harddisk, c.harddisk) << words.back();
        EXPECT_EQ(opening::megdos, c.megdos) << words.back();
        EXPECT_EQ(p.gm_no | p.cg_no | p.flg, 0);
    }
}

// 4040 ticks of 1/102.4 s from the start to the end of the last phase.
constexpr int kWholeMs = 39453;

TEST(OpeningScenario, FullRunAndEveryKindOfEnd) {
    struct Case {
        const char* what;
        std::string script;
        int min_ms, max_ms;
    } cases[] = {
        {"no input (keys do not skip)", "2s key Enter\n+1s key Escape\n+1s key A\n", kWholeMs, kWholeMs + 100},
        {"a button held at the start", "0ms press left\n", 0, 100},
        {"a click in the first scene", "5s click left\n", 5000, 5100},
        {"a button held through the second scene ends at the last phase", "19800ms press right\n", 21400, 30000},
        {"a click in the second scene changes nothing", "19800ms press right\n+500ms release right\n", kWholeMs,
         kWholeMs + 100},
    };
    Demo d;
    for (const Case& c : cases) {
        Outcome r = run(d, "opening", d.data(), c.script);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
        int ms = r.field("machine_ms");
        EXPECT_GE(ms, c.min_ms) << c.what;
        EXPECT_LE(ms, c.max_ms) << c.what;
        EXPECT_TRUE(r.clean_end()) << c.what << "\n" << r.report;
    }
}

// The skip tests read the buttons as they are at that moment, and input
// scripts are taken as written: a button down at a test ends the opening
// there, a press and its release between two tests are not seen, and the
// second scene and the logo transition, which test nothing, let a click pass.
TEST(OpeningScenario, AButtonSkipsOnlyWhenATestFindsItDown) {
    constexpr int kLastPhase = 21546;  // the first test after the logo transition
    struct Case {
        const char* script;
        int min_ms, max_ms;
    } cases[] = {
        {"5000ms press left\n+20ms release left\n", 5000, 5030},
        {"5000ms press right\n+20ms release right\n", 5000, 5030},
        {"5000ms press left\n+0ms release left\n", kWholeMs, kWholeMs + 100},
        {"9s press right\n+30ms release right\n", 9000, 9040},  // during the scroll
        {"21.44s press left\n+20ms release left\n", kWholeMs, kWholeMs + 100},
        {"21.44s press left\n+200ms release left\n", kLastPhase, kLastPhase + 20},
        {"20s press right\n+1400ms release right\n", kWholeMs, kWholeMs + 100},
    };
    Demo d;
    for (const Case& c : cases) {
        Outcome r = run(d, "opening", d.data(), c.script);
        EXPECT_EQ(r.status, 0) << c.script << r.output;
        EXPECT_GE(r.field("machine_ms"), c.min_ms) << c.script;
        EXPECT_LE(r.field("machine_ms"), c.max_ms) << c.script;
    }
}

// The display shows pixels of the decoded pictures through the palette.
struct Expected {
    gamekit::PiPicture upper, lower, logo;
    explicit Expected(const std::string& data) {
        std::string err;
        auto load = [&](const char* name, gamekit::PiPicture* p) {
            std::string f = read_text(data + "/" + name);
            EXPECT_TRUE(gamekit::decode_pi(std::vector<uint8_t>(f.begin(), f.end()), p, &err)) << name << err;
        };
        load("0001_A.gra", &upper);
        load("0001_B.gra", &lower);
        load("ROGOL2.gra", &logo);
    }
    // The colour index as the screen shows it: 6-bit DAC value v as (v << 2) | (v >> 4).
    std::array<uint8_t, 3> rgb(int index) const {
        std::array<uint8_t, 3> c{};
        for (int k = 0; k < 3; ++k) {
            int v = logo.palette[index][k] * 4;
            c[k] = uint8_t((v << 2) | (v >> 4));
        }
        return c;
    }
};

struct Rect {
    int x, y, w, h;
    bool has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Counts pixels of the screenshot that differ from `want(x, y)` outside `skip`.
template <class F>
int differing(const host::RgbImage& shot, const Expected& e, F want, std::initializer_list<Rect> skip) {
    int bad = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            bool skipped = false;
            for (const Rect& r : skip) skipped = skipped || r.has(x, y);
            if (skipped) continue;
            const uint8_t* p = &shot.rgb[(size_t(y) * 640 + x) * 3];
            auto c = e.rgb(want(x, y));
            bad += p[0] != c[0] || p[1] != c[1] || p[2] != c[2];
        }
    return bad;
}

TEST(OpeningScenario, FramesAtKnownTimes) {
    Demo d;
    // clang-format off
    Outcome r = run(d, "opening", d.data(), "", "--shot 3s=" + d.at("first.png") + " --shot 14s=" + d.at("mid.png") +
                                                " --shot 21s=" + d.at("scrolled.png") + " --shot 36s=" + d.at("logo.png"));
    // clang-format on
    ASSERT_EQ(r.status, 0) << r.output;
    // The four moments against their references: the lower scene, mid-scroll,
    // the upper scene, the logo.
    const std::pair<const char*, const char*> moments[] = {
        {"first.png", "opening/lower_scene"},
        {"mid.png", "opening/mid_scroll"},
        {"scrolled.png", "opening/upper_scene"},
        {"logo.png", "opening/logo"},
    };
    for (auto [shot, reference] : moments) EXPECT_TRUE(testsupport::png_matches_reference(d.at(shot), reference));
    Expected e(d.data());
    host::RgbImage first, scrolled, logo;
    std::string err;
    ASSERT_TRUE(host::read_png(d.at("first.png"), &first, &err)) << err;
    ASSERT_TRUE(host::read_png(d.at("scrolled.png"), &scrolled, &err)) << err;
    ASSERT_TRUE(host::read_png(d.at("logo.png"), &logo, &err)) << err;
    auto tall = [&](int x, int line) {  // the canvas: upper scene on lines 0-399, lower on 400-799
        return line < 400 ? e.upper.pixels[size_t(line) * 640 + x] : e.lower.pixels[size_t(line - 400) * 640 + x];
    };
    // Display start 320: the last 80 lines of the upper scene, then the lower one; its layer at (56, 208).
    EXPECT_EQ(differing(first, e, [&](int x, int y) { return tall(x, 320 + y); }, {{448, 208, 56, 56}}), 0);
    // Display start 0 after the scroll; the upper scene's layers at (14, 152) and (33, 176).
    Rect upper_layers[] = {{112, 152, 48, 56}, {264, 176, 48, 48}};
    EXPECT_EQ(differing(scrolled, e, [&](int x, int y) { return tall(x, y); }, {upper_layers[0], upper_layers[1]}), 0);
    // The logo at (224, 255), its colour 8 leaving the scene visible.
    auto with_logo = [&](int x, int y) {
        if (x >= 224 && x < 224 + 392 && y >= 255 && y < 255 + 146) {
            int c = e.logo.pixels[size_t(y - 255) * 392 + (x - 224)];
            if (c != 8) return c;
        }
        return int(tall(x, y));
    };
    EXPECT_EQ(differing(logo, e, with_logo, {upper_layers[0], upper_layers[1]}), 0);
}

// A floppy installation: the pictures on disk "C", found in drive B: or asked for.
TEST(OpeningScenario, FloppyInstallationAsksForTheDiskInDriveB) {
    Demo d;
    fs::create_directory(d.at("b"));
    // The cursor shapes load before the path table does: they stay in C:.
    const char* pictures[] = {"ROGOL2.gra", "0001_A.gra", "0001_B.gra", "0001_Aa0.gra", "0001_Aa1.gra", "0001_Ba0.gra"};
    std::string table;
    for (const char* p : pictures) {
        fs::rename(d.data() + "/" + p, d.at("b") + "/" + p);
        table += std::string(p) + '\0' + "C" + '\0';
    }
    std::ofstream(d.data() + "/file.com", std::ios::binary) << table;

    Outcome found = run(d, "opening", d.data(), "", "--drive-b " + d.at("b") + " -- -F");
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_GE(found.field("machine_ms"), kWholeMs);

    fs::rename(d.at("b") + "/0001_A.gra", d.at("0001_A.gra"));
    Outcome asked = run(d, "opening", d.data(), "3s click left\n",
                        "--limit 5s --shot 2s=" + d.at("prompt.png") + " --drive-b " + d.at("b") + " -- -F");
    EXPECT_EQ(asked.status, 124) << asked.output;
    EXPECT_TRUE(testsupport::png_matches_reference(d.at("prompt.png"), "opening/disk_prompt"));
    // "C ﾃﾞｨｽｸ を Bﾄﾞﾗｲﾌﾞ にセットしてください" (put disk C into drive B), on the
    // terminal as UTF-8, asked again after the click.
    std::string console = asked.output;
    size_t first = console.find("C ﾃﾞｨｽｸ を Bﾄﾞﾗｲﾌﾞ にセットしてください");
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_NE(console.find("C ﾃﾞｨｽｸ", first + 1), std::string::npos) << "asked again after the click";

    // The logo, the first picture, missing: the prompt comes up while the
    // screen's palette is still black, and is shown white on black.
    fs::rename(d.at("0001_A.gra"), d.at("b") + "/0001_A.gra");
    fs::rename(d.at("b") + "/ROGOL2.gra", d.at("ROGOL2.gra"));
    Outcome black = run(d, "opening", d.data(), "",
                        "--limit 3s --shot 2s=" + d.at("prompt.png") + " --drive-b " + d.at("b") + " -- -F");
    EXPECT_EQ(black.status, 124) << black.output;
    host::RgbImage shot;
    std::string err;
    ASSERT_TRUE(host::read_png(d.at("prompt.png"), &shot, &err)) << err;
    const uint8_t white = 60 << 2 | 60 >> 4;  // colour code 0FFFh
    int wrong = 0, lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = &shot.rgb[(size_t(y) * 640 + x) * 3];
            bool on = p[0] == white && p[1] == white && p[2] == white;
            lit += on;
            if (x < 8) wrong += on != bool(pc::Vga::glyph('C')[y] & (0x80 >> x));  // "C", the disk's label
            else wrong += !on && (p[0] | p[1] | p[2]);                             // nothing but white and black
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 300);  // the whole line of text
}

// A system font of a megabyte cannot be held: the program says so and ends
// with status 255 before it reads a byte of it.
TEST(OpeningScenario, FontTooLargeForMemoryEndsOutOfMemory) {
    Demo d;
    std::ofstream(d.data() + "/quen.fnt", std::ios::binary) << std::string(0x100000, '\x55');
    Outcome r = run(d, "opening", d.data(), "", "--limit 20s");
    EXPECT_EQ(r.status, 255) << r.output;
    EXPECT_NE(r.output.find("Out of memory. [Free "), std::string::npos) << r.output;
    EXPECT_LT(r.field("machine_ms"), 1000);
}

// A sound file's left channel at 44.1 kHz (each sample held as often as
// that takes: enough to tell one piece of music from another).
std::vector<short> left_channel_44k(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> frames(size_t(info.frames) * size_t(info.channels)), left;
    sf_readf_short(f, frames.data(), info.frames);
    sf_close(f);
    const size_t n = size_t(info.frames) * 44100 / size_t(info.samplerate);
    for (size_t i = 0; i < n; ++i) left.push_back(frames[i * size_t(info.samplerate) / 44100 * size_t(info.channels)]);
    return left;
}

double correlation(const std::vector<short>& x, size_t a, const std::vector<short>& y, size_t n) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n && a + i < x.size() && i < y.size(); ++i) {
        const double p = x[a + i], q = y[i];
        xy += p * q, xx += p * p, yy += q * q;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// With CD music in GAME.INI (device code 4), the opening plays the music
// of the disc its CUE sheet describes at once: the sound output sets in
// within its first 50 ms, and its first second is a track of the disc from
// the track's start (after the resampler's few milliseconds).
TEST(OpeningScenario, TheCdMusicOfTheSheetSetsInAtTheStart) {
    Demo d;
    std::fstream ini(d.data() + "/GAME.INI", std::ios::in | std::ios::out | std::ios::binary);
    ini.write("\x04\x00", 2);
    ini.close();
    const std::string wav = d.at("opening.wav");
    Outcome r = run(d, "opening", d.data(), "", "--cd " + d.data() + "/cd/disc.cue --audio " + wav);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<short> out = left_channel_44k(wav);
    size_t onset = 0;
    while (onset < out.size() && std::abs(out[onset]) <= 64) ++onset;  // past a whisper (-54 dB)
    EXPECT_LT(onset, 44100u / 20) << "no music in the first 50 ms";
    double best = 0;
    for (const auto& e : fs::directory_iterator(d.data() + "/cd"))
        if (e.path().extension() == ".FLAC") {
            const std::vector<short> track = left_channel_44k(e.path().string());
            for (size_t lag = 0; lag < 441; ++lag) best = std::max(best, correlation(out, lag, track, 44100));
        }
    EXPECT_GT(best, 0.99) << "the music is one of the disc's tracks";
}

TEST(PlayScenario, ErrorLevelOfTheOpening) {
    Demo d;
    const std::string bat =
        "@ECHO OFF\r\nLOGO.EXE\r\nif ERRORLEVEL 1 goto err\r\nVOR^2.EXE\r\nRZ.EXE\r\n:err\r\n@ECHO ON\r\n";
    std::ofstream(d.data() + "/PLAY.BAT", std::ios::binary) << bat;
    Outcome ok = run(d, "play", d.data(), "5s click left\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("VOR^2.EXE is not part of this system; skipped"), std::string::npos) << ok.output;
    EXPECT_NE(ok.output.find("RZ.EXE is not part of this system; skipped"), std::string::npos) << ok.output;

    fs::remove(d.data() + "/0001_B.gra");
    Outcome failed = run(d, "play", d.data(), "");
    EXPECT_NE(failed.output.find("Graphic file load error."), std::string::npos) << failed.output;
    EXPECT_EQ(failed.output.find("VOR^2.EXE"), std::string::npos) << failed.output;
}

// Each start of the opening finds its data as loaded, whatever the run
// before it left: here the first run is skipped by a click while its
// animation sheets are held, and the second runs to its end.
TEST(PlayScenario, TheOpeningRunTwiceStartsAfreshEachTime) {
    Demo d;
    const std::string bat = "@ECHO OFF\r\nLOGO.EXE\r\nif ERRORLEVEL 1 goto err\r\nLOGO.EXE\r\n:err\r\n";
    std::ofstream(d.data() + "/PLAY.BAT", std::ios::binary) << bat;
    // Released before the second run looks at the mouse, after the first has.
    Outcome o = run(d, "play", d.data(), "5s press left\n+0.2ms release left\n");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(o.output.find("Can't free memory"), std::string::npos) << o.output;
    EXPECT_GE(o.field("machine_ms"), 5000 + kWholeMs);
    EXPECT_EQ(o.output.find("still hooked"), std::string::npos) << o.output;
}

}  // namespace
