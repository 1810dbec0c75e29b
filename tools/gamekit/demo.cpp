// SPDX-License-Identifier: GPL-2.0-or-later
// `vor2-kit demo DIR`: the demo data the programs run on, painted and
// rendered from free fonts. Every run writes the same bytes.
#include "gamekit/demo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "gamekit/command.h"
#include "gamekit/opening_fonts.h"
#include "gamekit/paint.h"
#include "gamekit/pathtable.h"
#include "gamekit/setup_fonts.h"
#include "host/atomic_file.h"
#include "platform/host_files.h"

namespace gamekit {

const char* const kSetupBig5Text = "   音 效 卡 設 定   ";

namespace {

using namespace paint;

// The set-up picture's colours (6-bit DAC values). The program draws its
// menus in 0 (shading), 2, 3, 9 (title band outlines), 6 (title band),
// 7 (items), 10 and 14 (frame and title) and 15 (the chosen item).
// clang-format off
enum : uint8_t {
    kBlack = 0, kNavy = 1, kDeepBlue = 2, kBlue = 3, kPurple = 4, kViolet = 5, kBand = 6, kSilver = 7,
    kShadow = 8, kSky = 9, kGold = 10, kOrange = 11, kRose = 12, kDusk = 13, kAmber = 14, kWhite = 15,
};
constexpr uint8_t kSetupPalette[16][3] = {
    {0, 0, 0},    {3, 5, 15},   {7, 11, 28},  {14, 21, 44}, {15, 7, 26},  {33, 13, 37}, {9, 9, 31},
    {43, 45, 52}, {9, 6, 17},   {26, 40, 63}, {63, 56, 24}, {60, 33, 9},  {49, 17, 29}, {28, 20, 44},
    {45, 26, 5},  {63, 63, 58},
};
// clang-format on

constexpr int kW = kR16Width, kH = kR16Height;
constexpr int kHorizon = 196;
constexpr float kSunX = 320, kSunY = kHorizon, kSunR = 46;

// Evening sky, brighter towards the horizon and round the setting sun.
void paint_sky(Canvas& c) {
    const Ramp sky = {kNavy, kPurple, kViolet, kRose, kOrange, kGold};
    shade(c, 0, 0, kW, kHorizon, sky, [](int x, int y) {
        float v = std::pow(float(y) / kHorizon, 1.6f) * 0.62f;
        float d = std::hypot(float(x) - kSunX, (float(y) - kSunY) * 1.5f);
        float glow = std::exp(-d / 95.f) * 0.95f;
        return std::min(1.f, v + glow * (1.f - v * 0.5f));
    });
}

void paint_stars(Canvas& c) {
    Rng rng(1996);
    for (int i = 0; i < 240; ++i) {
        int x = rng.below(kW), y = int(std::pow(rng.unit(), 1.7f) * 150);
        float d = std::hypot(float(x) - kSunX, float(y) - kSunY);
        if (d < 190 || (c.at(x, y) != kNavy && c.at(x, y) != kPurple)) continue;
        c.set(x, y, rng.below(6) ? (rng.below(3) ? kSilver : kSky) : kWhite);
    }
    // A few bright ones with rays.
    const int big[][2] = {{58, 34}, {560, 22}, {602, 120}, {96, 150}, {470, 60}};
    for (auto& s : big) {
        for (int k = 1; k <= 3; ++k) {
            uint8_t col = k == 1 ? kSilver : kSky;
            c.set(s[0] + k, s[1], col), c.set(s[0] - k, s[1], col);
            c.set(s[0], s[1] + k, col), c.set(s[0], s[1] - k, col);
        }
        c.set(s[0], s[1], kWhite);
    }
}

void paint_sun(Canvas& c) {
    const Ramp sun = {kOrange, kGold, kWhite};
    shade(c, int(kSunX - kSunR), int(kSunY - kSunR), int(kSunX + kSunR) + 1, kHorizon, sun, [](int x, int y) {
        float d = std::hypot(float(x) + 0.5f - kSunX, float(y) + 0.5f - kSunY) / kSunR;
        return d > 1.f ? -1.f : 1.f - d * d * 0.9f;
    });
    // Thin cloud bars across the sun.
    for (int y : {158, 167, 176, 184})
        fill_below(
            c, 0, kW, y + 2,
            [y](int x) {
                float edge = 150 + 70 * std::fabs(fbm1(float(x) / 40.f, uint32_t(y)));
                return std::fabs(float(x) - kSunX) < edge ? float(y) : 1e9f;
            },
            y < 170 ? kRose : kViolet);
}

// A few birds against the glow.
void paint_birds(Canvas& c) {
    const float birds[][3] = {{252, 150, 5}, {271, 141, 4}, {263, 162, 3}, {392, 133, 4}, {409, 146, 3}};
    for (auto& b : birds)
        for (int k = -int(b[2]); k <= int(b[2]); ++k) {
            int x = int(b[0]) + k, y = int(b[1]) - int(std::abs(k) * 0.6f) + (std::abs(k) == 1);
            c.set(x, y, kBlack);
            if (std::abs(k) < 2) c.set(x, y + 1, kBlack);
        }
}

// Distant hills on the horizon, then the calm sea that lies behind the
// dialogue box: faint dithered swell and the sun's broken reflection.
void paint_sea(Canvas& c) {
    fill_below(
        c, 0, kW, kHorizon,
        [](int x) {
            return kHorizon - 4 - 9 * (0.5f + 0.5f * fbm1(float(x) / 55.f, 7)) - 6 * std::fabs(fbm1(x / 13.f, 9));
        },
        kShadow);
    const Ramp sea = {kBlack, kNavy, kDeepBlue, kBlue};
    shade(c, 0, kHorizon, kW, kH, sea, [](int x, int y) {
        float depth = float(y - kHorizon) / float(kH - kHorizon);
        float swell = 0.05f * std::sin(float(y) * 0.55f + 2.5f * std::sin(float(x) * 0.013f + float(y) * 0.05f));
        return 0.58f - 0.45f * depth + swell;
    });
    Rng rng(42);
    for (int y = kHorizon + 1; y < kH; y += 2 + rng.below(3)) {
        float spread = 30 + float(y - kHorizon) * 0.35f;
        // Behind the dialogue box (rows 200-399) only a faint, sparse glint.
        const bool behind_box = y > 212 && y < 396;
        int n = behind_box ? rng.below(2) : 2 + rng.below(3);
        for (int k = 0; k < n; ++k) {
            int len = 6 + rng.below(int(30 - std::min(24.f, float(y - kHorizon) / 10.f)));
            int x0 = int(kSunX + (rng.unit() - 0.5f) * 2 * spread) - len / 2;
            uint8_t col = behind_box          ? kBlue
                          : y < kHorizon + 30 ? (rng.below(2) ? kGold : kOrange)
                                              : (rng.below(3) ? kRose : kOrange);
            for (int x = x0; x < x0 + len; ++x) c.set(x, y, col);
        }
    }
}

// Dark rock below a silhouette's edge: strata, lighter towards the sun and
// near the edge, fading into black further down.
void rock(Canvas& c, int x0, int x1, const std::function<float(int)>& top, float seed) {
    const Ramp ramp = {kBlack, kShadow, kPurple, kDusk};
    shade(c, x0, 0, x1, kH, ramp, [&](int x, int y) {
        float t0 = top(x);
        if (float(y) < t0 + 2) return -1.f;
        float depth = (float(y) - t0) / 150.f;
        float toward_sun = 1.f - std::min(1.f, std::fabs(float(x) - kSunX) / 320.f);
        float strata = fbm1(float(y) / 7.f + 3 * fbm1(float(x) / 40.f, uint32_t(seed) + 5), uint32_t(seed) + 6, 3);
        float v = (0.55f * toward_sun + 0.25f) * (1.f - depth) + 0.22f * strata;
        return std::max(0.f, v);
    });
}

// The left cliff with a castle, lit windows and a rim of evening light.
void paint_castle(Canvas& c) {
    auto cliff = [](int x) {
        return x < 120 ? 168 + 14 * fbm1(x / 25.f, 3)
                       : 168 + std::pow(float(x - 120) / 50.f, 2.f) * 40 + 8 * fbm1(x / 9.f, 4);
    };
    fill_below(c, 0, 270, kH, cliff, kBlack);
    rock(c, 0, 270, cliff, 0.f);
    for (int x = 0; x < 270; ++x) {  // rim light where the cliff faces the sun
        int y = int(std::lround(cliff(x)));
        if (x > 60 && y < kHorizon + 30) c.set(x, y, x > 130 ? kRose : kViolet);
    }
    struct Tower {
        float x, w, top, roof;
    } towers[] = {{22, 22, 92, 34}, {58, 30, 62, 46}, {100, 20, 104, 30}, {128, 14, 128, 22}};
    fill_rect(c, 14, 132, 140, 175, kBlack);  // the curtain wall
    for (int x = 14; x < 140; x += 8) fill_rect(c, x, 127, x + 4, 132, kBlack);
    for (auto& t : towers) {
        fill_rect(c, int(t.x), int(t.top), int(t.x + t.w), 175, kBlack);
        fill_polygon(c, {{t.x - 3, t.top + 1}, {t.x + t.w / 2, t.top - t.roof}, {t.x + t.w + 3, t.top + 1}}, kBlack);
        for (int i = 0; i < int(t.roof * 0.6f); ++i)  // the lit side of each roof
            c.set(int(t.x + t.w / 2 + i * (t.w / 2 + 3) / t.roof) + 1, int(t.top - t.roof + i + 1), kViolet);
    }
    c.set(73, 16, kGold);  // a pennant on the keep
    fill_polygon(c, {{73, 10}, {86, 13}, {73, 16}}, kAmber);
    fill_rect(c, 72, 10, 74, 17, kBlack);
    const int windows[][2] = {{30, 104}, {30, 120},  {68, 76},   {80, 76},  {68, 96},
                              {74, 118}, {106, 116}, {132, 138}, {48, 146}, {94, 150}};
    for (auto& w : windows) {
        fill_rect(c, w[0], w[1], w[0] + 3, w[1] + 6, kAmber);
        fill_rect(c, w[0] + 1, w[1] + 1, w[0] + 2, w[1] + 5, kGold);
    }
}

// Mountains on the right: a far range in shadow, a near one in black with
// snow catching the last light.
void paint_mountains(Canvas& c) {
    auto far = [](int x) {
        float u = float(x - 440) / 200.f;
        return 150 - 70 * std::max(0.f, std::sin(u * 3.1f)) * (0.7f + 0.3f * fbm1(x / 30.f, 11)) +
               6 * fbm1(x / 7.f, 12);
    };
    fill_below(c, 440, kW, kHorizon + 2, far, kShadow);
    for (int x = 440; x < kW; ++x) {
        int y = int(std::lround(far(x)));
        if (y < kHorizon - 10 && (far(x + 1) > far(x - 1))) {
            c.set(x, y, kDusk);
            c.set(x, y + 1, kDusk);
        }
    }
    // The near peak: its left face catches the light.
    auto near = [](int x) {
        float d = float(x) - 585.f;
        float slope = d < 0 ? -d * 0.95f + (d < -90 ? (d + 90) * (d + 90) * 0.03f : 0.f) : d * 0.7f;
        return 104 + slope + 7 * fbm1(x / 16.f, 21) + 3 * fbm1(x / 4.f, 22);
    };
    fill_below(c, 400, kW, kH, near, kBlack);
    rock(c, 400, kW, near, 40.f);
    for (int x = 400; x < kW; ++x) {
        int y = int(std::lround(near(x)));
        if (x < 585 && y < 200) c.set(x, y, y < 150 ? kWhite : kSilver);  // snow and last light on the ridge
        if (x < 585 && y < 150) {
            int depth = 3 + int(6 * (0.5f + 0.5f * fbm1(x / 5.f, 23)));
            for (int k = 1; k < depth; ++k)
                if (paint::bayer(x, y + k) < 0.9f - float(k) / float(depth)) c.set(x, y + k, k < 2 ? kWhite : kSilver);
        }
    }
}

// The shore in the foreground and the credit line.
bool paint_foreground(Canvas& c, std::string* error) {
    fill_below(
        c, 0, kW, kH,
        [](int x) {
            float edge = 446 + 10 * fbm1(x / 60.f, 31) + 4 * fbm1(x / 11.f, 32);
            return x < 150 ? std::min(edge, 400.f + x * 0.3f) : edge;
        },
        kBlack);
    Gray line;
    if (!render_text(demo_font(kSansBold), "(C) 1996  DEMO SOFT.  ALL RIGHTS RESERVED.", 11, 1, 0, &line, error))
        return false;
    draw_gray(c, line, (kW - line.width) / 2, 460, {kShadow, kSilver}, 0.3f);
    return true;
}

// The title: chrome letters with a gold rim and a warm glow, and a subtitle.
bool paint_title(Canvas& c, std::string* error) {
    Gray title;
    int base = 0;
    if (!render_text(demo_font(kSerifBold), "ASTRAL WINGS", 58, 3, 16, &title, error, &base)) return false;
    const int x = (kW - title.width) / 2, y = 8;
    Gray glow = blur(dilate(title, 3), 14);
    draw_gray(c, glow, x, y, {kPurple, kViolet, kRose, kOrange}, 0.10f, [](float v, int) { return v * 1.3f; });
    draw_gray(c, dilate(title, 2), x, y, {kBlack}, 0.45f);
    draw_gray(c, dilate(title, 1), x, y, {kAmber, kGold}, 0.5f, [](float v, int) { return v; });
    const float top = float(base - 44), h = 50;  // rows of the capitals
    const Ramp chrome = {kWhite, kSilver, kSky, kBlue, kDeepBlue, kBlue, kSky, kSilver};
    draw_gray(c, title, x, y, chrome, 0.5f, [=](float, int row) { return (float(row) - top) / h; });

    Gray sub;
    if (!render_text(demo_font(kSansBold), "SOUND  SETUP", 16, 5, 6, &sub, error)) return false;
    const int sx = (kW - sub.width) / 2, sy = y + title.height - 18;
    draw_gray(c, blur(dilate(sub, 1), 4), sx, sy, {kNavy, kPurple}, 0.15f, [](float v, int) { return v * 2; });
    draw_gray(c, sub, sx, sy, {kAmber, kGold, kWhite}, 0.45f, [](float v, int row) { return float(row - 6) / 16.f; });
    for (int k = 0; k < 80; ++k) {  // rules either side of the subtitle
        uint8_t col = k < 20 ? kAmber : kGold;
        c.set(sx - 10 - (80 - k), sy + 13, k % 2 ? col : c.at(sx - 10 - (80 - k), sy + 13));
        c.set(sx + sub.width + 10 + (80 - k), sy + 13, k % 2 ? col : c.at(sx + sub.width + 10 + (80 - k), sy + 13));
    }
    return true;
}

}  // namespace

bool paint_setup_picture(IndexedPicture* pic, std::string* error) {
    Canvas c(kW, kH);
    paint_sky(c);
    paint_stars(c);
    paint_sun(c);
    paint_sea(c);
    paint_birds(c);
    paint_castle(c);
    paint_mountains(c);
    if (!paint_foreground(c, error) || !paint_title(c, error)) return false;
    pic->pixels = c.px;
    for (int i = 0; i < 16; ++i)
        pic->colours[i] =
            Rgb{dac_to_8bit(kSetupPalette[i][0]), dac_to_8bit(kSetupPalette[i][1]), dac_to_8bit(kSetupPalette[i][2])};
    return true;
}

namespace {

bool write(const std::string& dir, const char* name, const std::vector<uint8_t>& data, std::string* error) {
    return write_inside(dir, dir + "/" + name, data.data(), data.size(), error);
}

bool write_setup_picture(const std::string& dir, std::string* error) {
    IndexedPicture pic;
    std::vector<uint8_t> file;
    return paint_setup_picture(&pic, error) && encode_r16(pic, &file, error) && write(dir, "INSTALL.R16", file, error);
}

bool write_setup_fonts(const std::string& dir, std::string* error) {
    std::vector<uint8_t> bin, fon;
    return make_install_bin(demo_font(kCjkFontPath), kSetupBig5Text, &bin, error) &&
           write(dir, "INSTALL.BIN", bin, error) && make_ascii16(demo_font(kUnifontHexPath), &fon, error) &&
           write(dir, "ASCII16.FON", fon, error);
}

// The opening's system font and its two-byte font.
bool write_opening_fonts(const std::string& dir, std::string* error) {
    std::vector<uint8_t> ank, big5;
    return make_ank_font(demo_font(kUnifontHexPath), &ank, error) && write(dir, "quen.fnt", ank, error) &&
           make_big5_font(demo_font(kUnifontHexPath), &big5, error) && write(dir, "chfont.bin", big5, error);
}

// Device code 4, the music from the CD: the music drivers of the other
// codes are not part of this system. No Sound Blaster.
bool write_settings(const std::string& dir, std::string* error) {
    std::vector<uint8_t> ini(8, 0);
    ini[0] = 4;
    return write(dir, "GAME.INI", ini, error);
}

// The launcher as the set-up writes it for device code 4 (no music driver),
// so that the folder plays as soon as it is made.
bool write_launcher(const std::string& dir, std::string* error) {
    static const char text[] =
        "@ECHO OFF\r\nLOGO.EXE\r\nif ERRORLEVEL 1 goto err\r\nVOR^2.EXE\r\nRZ.EXE\r\n:err\r\n@ECHO ON\r\n";
    return write(dir, "PLAY.BAT", std::vector<uint8_t>(text, text + sizeof text - 1), error);
}

// The path table of the installation: every file in the current directory.
// A hard-disk installation resolves names without it, but reads it at start.
bool write_path_table(const std::string& dir, std::string* error) {
    static const char* const files[] = {"quen.fnt",   "chfont.bin",   "ms_cur.gra",   "ROGOL2.gra",  "0001_A.gra",
                                        "0001_B.gra", "0001_Aa0.gra", "0001_Aa1.gra", "0001_Ba0.gra"};
    std::string text;
    for (const char* f : files) text += std::string(f) + " .\\\n";
    std::vector<uint8_t> table;
    return pathtable_build(text, &table, error) && write(dir, "file.com", table, error);
}

}  // namespace

const std::vector<DemoPart>& demo_parts() {
    static const std::vector<DemoPart> parts = {
        {"set-up picture", write_setup_picture},
        {"set-up fonts", write_setup_fonts},
        {"opening fonts", write_opening_fonts},
        {"opening pictures", write_opening_pictures},
        {"settings", write_settings},
        {"launcher", write_launcher},
        {"path table", write_path_table},
        {"sound-effect driver", write_sound_driver},
        {"sound effects", write_sound_effects},
        {"game CD", write_demo_disc},
    };
    return parts;
}

namespace {

namespace fs = std::filesystem;

// The regular files under `dir` changed since `since` and not in `seen`,
// as paths relative to `dir`; they are added to `seen`.
std::vector<std::string> files_written(const std::string& dir, fs::file_time_type since, std::set<std::string>* seen) {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path top = platform::utf8_path(dir);
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->last_write_time(ec) < since) continue;
        // UTF-8 with '/' between names on every system (cd/disc.cue).
        const std::u8string generic = fs::relative(it->path(), top, ec).generic_u8string();
        std::string rel(generic.begin(), generic.end());
        if (seen->insert(rel).second) out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int demo_command(const std::vector<std::string>& args) {
    std::string dir;
    bool force = false;
    for (const std::string& a : args) {
        if (a == "--force") force = true;
        else if (dir.empty() && a.rfind("--", 0) != 0) dir = a;
        else return usage_error("demo", "unexpected '" + a + "'");
    }
    if (dir.empty()) return usage_error("demo", "needs the folder to write");
    // Every glyph of the demo comes from these: without one, nothing is made.
    if (std::string missing = missing_kit_fonts(); !missing.empty()) {
        say("demo", missing);
        return 1;
    }
    std::error_code ec;
    if (fs::is_directory(platform::utf8_path(dir), ec) && !fs::is_empty(platform::utf8_path(dir), ec) && !force) {
        say("demo", dir +
                        " is not empty (it may be a game folder with a player's GAME.INI); "
                        "give an empty or new folder, or --force to write the demo files over what is there");
        return 1;
    }
    fs::create_directories(platform::utf8_path(dir), ec);
    if (ec) {
        say("demo", "cannot create " + dir + ": " + ec.message());
        return 1;
    }
    std::printf("vor2-kit demo: writing the demo data into %s\n", shown(dir).c_str());
    std::set<std::string> seen;
    for (const DemoPart& part : demo_parts()) {
        // A file's time can lag the clock a little: a part's files are the
        // ones newer than just before it started and not already listed.
        const fs::file_time_type since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
        std::string error;
        if (!part.write(dir, &error)) {
            say("demo", std::string(part.name) + ": " + error);
            return 1;
        }
        std::string list;
        for (const std::string& f : files_written(dir, since, &seen)) list += (list.empty() ? "" : " ") + f;
        std::printf("  %-20s %s\n", part.name, shown(list).c_str());
    }
    return 0;
}

}  // namespace gamekit
