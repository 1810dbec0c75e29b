// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window in a real display (the suite runs under
// scripts/with-display): scaling, fullscreen, resizing, the pointer, the host
// keys, keys and the keypad as a PC keyboard sends them, a window destroyed
// from outside. Keys, resizes and closes come from xdotool, as a player's would.
#include "host/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "host/key_table.h"
#include "host/png_io.h"
#include "host/settings.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/vga_ports.h"
#include "support/host_test_util.h"
#include "support/report_json.h"

namespace {

bool have_display() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }
#define NEED_DISPLAY() ASSERT_TRUE(have_display()) << "no display: run the tests through scripts/with-display"

// The settings file and the screenshots of these runs stay in scratch folders.
const std::string g_config = [] {
    std::string dir = testsupport::scratch("xdg");
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (dir + "/pictures").c_str(), 1);
    mkdir((dir + "/pictures").c_str(), 0755);
    return dir + "/config";
}();
std::string settings_file() {
    mkdir(g_config.c_str(), 0755);
    mkdir((g_config + "/vor2").c_str(), 0755);
    return g_config + "/vor2/window.conf";
}

// The run's window (the tests open one at a time).
SDL_Window* the_window() {
    for (uint32_t id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// Waits until `done` holds (false after 10 s). The window's events are the
// run's: they are left to it.
template <class F>
bool wait_until(F done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        SDL_Delay(10);
    }
    return done();
}

// Whether the window's surface has the desktop's size (a fullscreen that the
// display has carried out).
bool fills_desktop(SDL_Window* win) {
    SDL_Rect desk;
    SDL_Surface* s = SDL_GetWindowSurface(win);
    return s && SDL_GetDisplayBounds(0, &desk) == 0 && s->w == desk.w && s->h == desk.h;
}

// xdotool on the test window (named "testprog"), e.g. xdo("windowsize %1 800 600").
void xdo(const std::string& args) {
    std::string cmd = "xdotool search --name '^testprog' " + args + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
// Keys typed into the test window.
void xdo_keys(const std::string& keys) { xdo("windowfocus --sync %1 key --delay 20 " + keys); }

// What the window shows: its surface as RGB.
struct Shown {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    explicit Shown(SDL_Window* win) {
        SDL_Surface* s = SDL_GetWindowSurface(win);
        if (!s) return;
        w = s->w, h = s->h;
        rgb.resize(size_t(w) * h * 3);
        SDL_LockSurface(s);
        SDL_ConvertPixels(w, h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3);
        SDL_UnlockSurface(s);
    }
    int red(int x, int y) const { return rgb[(size_t(y) * w + x) * 3]; }
};

// Mode 12h with every pixel red (DAC entry 0).
void red_screen() {
    testsupport::set_mode_12h();
    testsupport::set_dac(0, 63, 0, 0);
}

// 16 colours that differ in every component.
const uint32_t kColours[16] = {0xFF000000, 0xFF102030, 0xFF204060, 0xFF306090, 0xFF4080C0, 0xFF50A0F0,
                               0xFF60C010, 0xFF70E040, 0xFF800070, 0xFF9020A0, 0xFFA040D0, 0xFFB06000,
                               0xFFC08030, 0xFFD0A060, 0xFFE0C090, 0xFFF0E0C0};
int red_of(int code) { return int(kColours[code] >> 16 & 0xFF); }

// A frame of codes from code(x, y), shown.
template <class Code>
void show(host::Window& win, int w, int h, Code code) {
    std::vector<uint8_t> codes(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) codes[size_t(y) * w + x] = uint8_t(code(x, y));
    win.display().set(w, h, codes.data(), kColours);
    win.present();
}

TEST(Window, FrameScaledByAWholeFactorWithNearestPixels) {
    NEED_DISPLAY();
    std::string err;
    auto win = host::Window::open("test", host::WindowSettings{}, &err);
    ASSERT_TRUE(win) << err;
    // A checkerboard of single pixels must come out as 2 x 2 blocks, unblurred.
    auto checker = [](int x, int y) { return ((x + y) & 1) | ((x / 3) & 3) << 1 | ((y / 2) & 1) << 3; };
    show(*win, 640, 480, checker);
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    const int s = win->scale();  // 2, or less on a small desktop
    ASSERT_EQ(w, 640 * s);
    ASSERT_EQ(h, 480 * s);
    auto rgb_at = [&](int x, int y) {
        const uint8_t* p = &out[(size_t(y) * w + x) * 3];
        return 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
    };
    for (int y : {0, 1, 2, 3, 301, 480 * s - 1})
        for (int x : {0, 1, 2, 3, 555, 640 * s - 1})
            EXPECT_EQ(rgb_at(x, y), kColours[checker(x / s, y / s)]) << x << "," << y;
    // A text-mode frame keeps the window's size and fills it at 4:3: its
    // 400 lines stretched over the 480 x s rows.
    show(*win, 640, 400, [](int, int y) { return y % 16; });
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    EXPECT_EQ(w, 640 * s);
    EXPECT_EQ(h, 480 * s);
    for (int y = 0; y < h; ++y) ASSERT_EQ(out[(size_t(y) * w + w - 1) * 3], red_of(y * 400 / h % 16)) << "row " << y;
    // Fullscreen fills the desktop: whole-factor pixels, centred, black borders.
    win->toggle_fullscreen();
    EXPECT_TRUE(win->fullscreen());
    SDL_Rect desk;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desk), 0);
    ASSERT_TRUE(wait_until([&] { return fills_desktop(the_window()); }));
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    EXPECT_EQ(w, desk.w);
    EXPECT_EQ(h, desk.h);
    host::Viewport vp = host::fit_frame(640, 480, w, h, true);
    ASSERT_EQ(vp.w % 640, 0);
    EXPECT_EQ(vp.x, (w - vp.w) / 2);
    EXPECT_EQ(out[(size_t(vp.y) * w + vp.x) * 3], red_of(0));
    EXPECT_EQ(out[(size_t(vp.y + vp.h - 1) * w + vp.x) * 3], red_of(399 % 16));
    if (vp.x > 0) {
        EXPECT_EQ(out[(size_t(h / 2) * w + vp.x - 1) * 3], 0) << "border";
    }
    win->toggle_fullscreen();
    EXPECT_FALSE(win->fullscreen());
}

// With square pixels the text screen is 640 x 400 times the factor,
// centred in the window, which keeps its size.
TEST(Window, SquareAspectShowsTheTextScreenBetweenBlackBands) {
    NEED_DISPLAY();
    std::string err;
    auto win = host::Window::open("test", host::WindowSettings{}, &err, host::Aspect::Square);
    ASSERT_TRUE(win) << err;
    show(*win, 640, 400, [](int, int) { return 15; });
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    const int s = win->scale();
    ASSERT_EQ(w, 640 * s);
    ASSERT_EQ(h, 480 * s);
    for (int y : {0, 40 * s - 1, 40 * s, 440 * s - 1, 440 * s, 480 * s - 1})
        EXPECT_EQ(out[(size_t(y) * w + w / 2) * 3], y >= 40 * s && y < 440 * s ? red_of(15) : 0) << "row " << y;
}

TEST(Window, FitScalingFillsTheFullscreenWithTheAspectKept) {
    NEED_DISPLAY();
    std::string err;
    host::WindowSettings s;
    s.fullscreen = true;
    s.scaling = host::Scaling::Fit;
    auto win = host::Window::open("test", s, &err);
    ASSERT_TRUE(win) << err;
    std::vector<uint8_t> out;
    ASSERT_TRUE(wait_until([&] { return fills_desktop(the_window()); }));
    show(*win, 640, 480, [](int, int) { return 15; });
    int w = 0, h = 0;
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    host::Viewport vp = host::fit_frame(640, 480, w, h, false);
    EXPECT_TRUE(vp.w == w || vp.h == h) << "touches two edges";
    EXPECT_EQ(out[(size_t(vp.y + vp.h - 1) * w + vp.x + vp.w - 1) * 3], red_of(15));
    if (vp.x > 0) {
        EXPECT_EQ(out[(size_t(h / 2) * w + vp.x - 1) * 3], 0);
    }
}

TEST(KeyTable, EveryHostKeyIsAPcKeyAndTheHostKeysAreNone) {
    int mapped = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const char* name = host::pc_key_for_scancode(sc);
        if (!name) continue;
        ++mapped;
        EXPECT_NE(pc::find_key(name), nullptr) << "scancode " << sc << ": " << name << " is no key of the PC";
        EXPECT_EQ(host::host_key_for_scancode(sc), host::HostKey::None) << name;
    }
    EXPECT_GE(mapped, 100) << "letters, digits, punctuation, F1-F12, the grey keys, the keypad";
    // clang-format off
    struct Case {
        SDL_Scancode sc;
        const char* name;
    } cases[] = {{SDL_SCANCODE_KP_8, "Keypad8"},        {SDL_SCANCODE_KP_ENTER, "KeypadEnter"},
                 {SDL_SCANCODE_KP_PERIOD, "KeypadPeriod"}, {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
                 {SDL_SCANCODE_UP, "Up"},                 {SDL_SCANCODE_GRAVE, "Grave"},
                 {SDL_SCANCODE_RALT, "RightAlt"},         {SDL_SCANCODE_F12, "F12"}};
    // clang-format on
    for (const Case& c : cases) EXPECT_STREQ(host::pc_key_for_scancode(c.sc), c.name);
    EXPECT_EQ(host::pc_key_for_scancode(SDL_SCANCODE_PRINTSCREEN), nullptr);
    EXPECT_EQ(host::host_key_for_scancode(SDL_SCANCODE_PRINTSCREEN), host::HostKey::Screenshot);
    EXPECT_EQ(host::host_key_for_scancode(SDL_SCANCODE_PAUSE), host::HostKey::Pause);
}

int closes_window_after_200ms(int, char**) {
    dos::delay(200);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    for (;;) dos::delay(10);
}

TEST(WindowRun, ClosingTheWindowStopsWithItsOwnStatusAndShotsStillWork) {
    NEED_DISPLAY();
    std::string dir = testsupport::scratch("window");
    std::string shot = dir + "/w100.png", late = dir + "/late.png", report = dir + "/closed.json";
    std::remove(shot.c_str());
    std::remove(late.c_str());
    pc::Nanos end = 0;
    testing::internal::CaptureStderr();
    int status = testsupport::run_host({"--shot", "100ms=" + shot, "--shot", "60s=" + late, "--report", report},
                                       closes_window_after_200ms, [&](pc::Machine& m) { end = m.now(); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << "closing the window is how a player quits";
    EXPECT_NE(err.find("testprog: stopped: window closed\n"), std::string::npos) << err;
    testsupport::Json r = testsupport::read_report(report);
    EXPECT_EQ(r["ended"], "window closed");
    EXPECT_EQ(r["exit_status"], 0);
    // Real time: about 200 ms went by.
    EXPECT_GE(end, 200 * pc::kMilli);
    EXPECT_LT(end, 5 * pc::kSecond);
    host::RgbImage img;
    std::string e;
    EXPECT_TRUE(host::read_png(shot, &img, &e)) << e;
    EXPECT_TRUE(host::read_png(late, &img, &e)) << e;
}

void ignore_ticks(dos::IntFrame&) {}

// Hooks the timer vector and takes a memory block, then the window is closed.
int hooks_then_closes(int argc, char** argv) {
    dos::_dos_setvect(0x70, dos::isr_address(ignore_ticks));
    uint16_t seg = 0;
    dos::_dos_allocmem(64, &seg);
    return closes_window_after_200ms(argc, argv);
}

// What a program closed by the user left behind is the machine's business:
// said only when asked for with --verbose.
TEST(WindowRun, NotesOfAProgramEndedByClosingTheWindowOnlyWithVerbose) {
    NEED_DISPLAY();
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        std::vector<std::string> args;
        if (verbose) args.push_back("--verbose");
        testing::internal::CaptureStderr();
        EXPECT_EQ(testsupport::run_host(args, hooks_then_closes), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("still hooked") != std::string::npos, verbose) << err;
        EXPECT_EQ(err.find("memory block(s)") != std::string::npos, verbose) << err;
    }
}

// ---- keys -------------------------------------------------------------------

std::vector<uint16_t> g_words;
std::string g_keys;  // what xdotool types

// Types g_keys into the window and reads the key words through INT 16h
// function 00h until Escape.
int reads_keys(int, char**) {
    red_screen();
    dos::delay(200);
    std::thread typist([] { xdo_keys(g_keys + " Escape"); });
    for (;;) {
        dos::REGS r{};
        dos::int86(0x16, &r, &r);
        if (r.x.ax == 0x011B) break;
        g_words.push_back(r.x.ax);
    }
    typist.join();
    return 0;
}

TEST(WindowRun, KeysReachTheProgramAsAPcKeyboardSendsThem) {
    NEED_DISPLAY();
    // The keypad with Num Lock off gives the cursor keys' words; punctuation and
    // the keypad's operators their characters.
    g_keys =
        "KP_Up KP_Down KP_Left KP_Right KP_Home KP_Prior Up minus equal bracketleft bracketright "
        "semicolon apostrophe grave backslash comma period slash KP_Multiply KP_Subtract KP_Add "
        "KP_Divide KP_Enter a shift+a";
    const std::vector<uint16_t> want = {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4700, 0x4900, 0x4800, 0x0C2D, 0x0D3D,
                                        0x1A5B, 0x1B5D, 0x273B, 0x2827, 0x2960, 0x2B5C, 0x332C, 0x342E, 0x352F,
                                        0x372A, 0x4A2D, 0x4E2B, 0x352F, 0x1C0D, 0x1E61, 0x1E41};
    g_words.clear();
    int status = testsupport::run_host({"--scale", "1", "--limit", "20s"}, reads_keys);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_words, want);
}

int pauses(int, char**);
pc::Nanos g_machine_span;
int64_t g_host_span;
std::string g_title_while_paused;
int g_keys_after_pause;

// Pause holds machine time: a 600 ms delay with the run paused for about a
// second in it takes that second more of host time; keys pressed meanwhile
// do not reach the program, and the title says the run is paused.
int pauses(int, char**) {
    red_screen();
    dos::delay(200);
    pc::Machine& m = pc::Machine::current();
    pc::Nanos t0 = m.now();
    int64_t h0 = pc::host_clock_ns();
    std::thread presser([] {
        xdo_keys("Pause");
        // Keys while the title says the run is paused, and a pause of about a second in all.
        int64_t paused_at = pc::host_clock_ns();
        EXPECT_EQ(std::system("timeout 10 xdotool search --sync --name '^testprog.*paused$' >/dev/null"), 0);
        xdo_keys("a b");
        SDL_Delay(uint32_t(std::max<int64_t>(0, 1000 - (pc::host_clock_ns() - paused_at) / pc::kMilli)));
        if (SDL_Window* w = the_window()) g_title_while_paused = SDL_GetWindowTitle(w);
        xdo_keys("Pause");
    });
    dos::delay(600);
    g_machine_span = m.now() - t0;
    g_host_span = pc::host_clock_ns() - h0;
    presser.join();
    dos::delay(100);
    g_keys_after_pause = m.keyboard().buffered_keys();
    return 0;
}

TEST(WindowRun, PauseHoldsMachineTimeAndKeysAndMarksTheTitle) {
    NEED_DISPLAY();
    EXPECT_EQ(testsupport::run_host({"--scale", "1", "--limit", "20s"}, pauses), 0);
    EXPECT_GE(g_machine_span, 600 * pc::kMilli);
    EXPECT_LT(g_machine_span, 700 * pc::kMilli);
    EXPECT_GE(g_host_span, 1500 * pc::kMilli) << "the pause lasted about a second";
    EXPECT_NE(g_title_while_paused.find("paused"), std::string::npos) << g_title_while_paused;
    EXPECT_EQ(g_keys_after_pause, 0);
}

std::string g_shot_key;

std::string g_title_after_shot;

int takes_a_screenshot(int, char**) {
    red_screen();
    dos::delay(200);
    xdo_keys(g_shot_key);
    dos::delay(300);
    if (SDL_Window* w = the_window()) g_title_after_shot = SDL_GetWindowTitle(w);
    return pc::Machine::current().keyboard().buffered_keys();
}

// PrintScreen, and Ctrl+F5 for the desktops that keep PrintScreen: neither
// reaches the program.
TEST(WindowRun, PrintScreenOrCtrlF5WritesThePngOfTheFrameIntoTheScreenshotsFolder) {
    NEED_DISPLAY();
    for (const char* key : {"Print", "ctrl+F5"}) {
        SCOPED_TRACE(key);
        g_shot_key = key;
        std::string folder = std::string(std::getenv("XDG_PICTURES_DIR")) + "/screenshots";
        std::system(("rm -rf '" + folder + "'").c_str());
        testing::internal::CaptureStderr();
        int status = testsupport::run_host({"--scale", "2", "--limit", "20s"}, takes_a_screenshot);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << "the key reached the program";
        size_t at = err.find("testprog: screenshot " + folder + "/testprog-");
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find("testprog: screenshot", at + 1), std::string::npos) << "printed once";
        std::string path = err.substr(at + 21, err.find('\n', at) - at - 21);
        host::RgbImage img;
        std::string e;
        ASSERT_TRUE(host::read_png(path, &img, &e)) << e;
        EXPECT_EQ(img.width, 640) << "the frame, not the window";
        EXPECT_EQ(img.height, 480);
        EXPECT_EQ(img.rgb[0], 255);
        EXPECT_EQ(img.rgb[1], 0);
        EXPECT_EQ(g_title_after_shot, "testprog - screenshot " + path) << "the path in the title for a while";
    }
    // Without a pictures folder: the user's data folder, never the current
    // folder (it may be the game folder, drive C:).
    const std::string pictures = std::getenv("XDG_PICTURES_DIR"), data = testsupport::scratch("shot-data");
    unsetenv("XDG_PICTURES_DIR");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    g_shot_key = "Print";
    testing::internal::CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--scale", "2", "--limit", "20s"}, takes_a_screenshot), 0);
    std::string err = testing::internal::GetCapturedStderr();
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_NE(err.find("testprog: screenshot " + data + "/vor2/screenshots/testprog-"), std::string::npos) << err;
}

// ---- what the window draws again ------------------------------------------------

int g_steps_compared, g_worst_mismatch;
std::string g_window_size;  // when it was not 1280 x 960

// The opening's effects, at random: the display start moved by lines or by
// bytes, bytes written, colours changed, the driver's arrow moved. After
// each, the window at factor 2 shows what the display shows (the arrow's
// square aside, where the arrow is drawn).
int scrolls_fades_and_moves_the_arrow(int, char**) {
    testsupport::set_mode_12h();
    pc::Machine& m = pc::Machine::current();
    std::mt19937 rng(21);
    for (int off = 0; off < 0x10000; ++off)
        for (int k = 0; k < 4; ++k) m.vga().set_plane_byte(k, uint16_t(off), uint8_t(rng()));
    dos::REGS r{};
    dos::int86(0x33, &r, &r);
    r.x.ax = 1;
    dos::int86(0x33, &r, &r);  // the arrow shown
    uint16_t start = 0;
    for (int step = 0; step < 60; ++step) {
        switch (rng() % 5) {
            case 0:
            case 1: start = uint16_t(start + 80 * (int(rng() % 7) - 3)); break;
            case 2: start = uint16_t(start + rng() % 80); break;
            case 3: testsupport::set_dac(uint8_t(rng() % 16), uint8_t(rng() % 64), uint8_t(rng() % 64), 0); break;
            case 4: m.mouse().host_move(int(rng() % 640), int(rng() % 480)); break;
        }
        dos::outpw(vga::kCrtcIndex, uint16_t(0x0C | (start & 0xFF00)));
        dos::outpw(vga::kCrtcIndex, uint16_t(0x0D | start << 8));
        if (rng() % 2)
            for (int i = 0; i < 100; ++i) m.vga().set_plane_byte(int(rng() % 4), uint16_t(rng()), uint8_t(rng()));
        // A loaded host shows the frame a little later; what stays stale stays so.
        int mismatch = 0;
        for (int tries = 0; tries < 25; ++tries) {
            dos::delay(40);
            Shown shown(the_window());
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            m.vga().render(rgb, w, h);
            if (shown.w != 2 * w || shown.h != 2 * h) {
                g_window_size = std::to_string(shown.w) + "x" + std::to_string(shown.h);
                return 1;
            }
            mismatch = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    bool under_arrow =
                        x >= m.mouse().x() && x < m.mouse().x() + 16 && y >= m.mouse().y() && y < m.mouse().y() + 16;
                    const uint8_t* want = &rgb[(size_t(y) * w + x) * 3];
                    const uint8_t* got = &shown.rgb[(size_t(2 * y + 1) * shown.w + 2 * x + 1) * 3];
                    if (!under_arrow && std::memcmp(want, got, 3) != 0) ++mismatch;
                }
            if (mismatch == 0) break;
        }
        g_worst_mismatch = std::max(g_worst_mismatch, mismatch);
        ++g_steps_compared;
    }
    return 0;
}

TEST(WindowRun, ScrollsFadesAndTheArrowLeaveNothingStaleBehind) {
    NEED_DISPLAY();
    EXPECT_EQ(testsupport::run_host({"--scale", "2", "--limit", "120s"}, scrolls_fades_and_moves_the_arrow), 0)
        << "the window was " << g_window_size;
    EXPECT_EQ(g_steps_compared, 60);
    EXPECT_EQ(g_worst_mismatch, 0) << "pixels that differ from the display in the worst step";
}

struct ModeLook {
    int graphics_w = 0, graphics_h = 0, text_w = 0, text_h = 0;
    int first_lit = -1, last_lit = -1;  // the window rows where the text screen's white starts and ends
};
ModeLook g_modes;

// Mode 12h, then the text screen with its first and last rows white: the
// window keeps its size, and the 400 lines reach as far as the aspect says.
int switches_to_the_text_screen(int, char**) {
    red_screen();
    dos::delay(100);
    SDL_GetWindowSize(the_window(), &g_modes.graphics_w, &g_modes.graphics_h);
    dos::REGS r{};
    r.x.ax = 0x0003;
    dos::int86(0x10, &r, &r);
    for (int cell = 0; cell < 80 * 25; ++cell)
        dos::poke(0xB800, uint16_t(cell * 2), cell < 80 || cell >= 24 * 80 ? 0x7F00 : 0x0700);
    dos::delay(100);
    SDL_GetWindowSize(the_window(), &g_modes.text_w, &g_modes.text_h);
    Shown shown(the_window());
    for (int y = 0; y < shown.h; ++y)
        if (shown.red(shown.w / 2, y) > 0) {
            if (g_modes.first_lit < 0) g_modes.first_lit = y;
            g_modes.last_lit = y;
        }
    return 0;
}

TEST(WindowRun, TheTextScreenKeepsTheWindowSizeAtFourThreeOrSquare) {
    NEED_DISPLAY();
    struct Case {
        const char* aspect;
        int first_lit, last_lit;
    } cases[] = {{"4:3", 0, 959}, {"square", 80, 879}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        g_modes = {};
        EXPECT_EQ(testsupport::run_host({"--scale", "2", "--limit", "20s", "--aspect", c.aspect},
                                        switches_to_the_text_screen),
                  0);
        EXPECT_EQ(g_modes.graphics_w, 1280);
        EXPECT_EQ(g_modes.graphics_h, 960);
        EXPECT_EQ(g_modes.text_w, 1280);
        EXPECT_EQ(g_modes.text_h, 960);
        EXPECT_EQ(g_modes.first_lit, c.first_lit);
        EXPECT_EQ(g_modes.last_lit, c.last_lit);
    }
}

// ---- pointer, resizing, fullscreen -----------------------------------------------

int g_pointer[3];
int g_arrow_outline, g_arrow_inside;

// The host pointer shows while the program shows no cursor; while it shows
// the driver's, that one is drawn and the host's hidden.
int shows_the_cursor(int, char**) {
    red_screen();
    dos::REGS r{};
    dos::int86(0x33, &r, &r);  // reset: the pointer at (320, 240), hidden
    dos::delay(100);
    g_pointer[0] = SDL_ShowCursor(SDL_QUERY);
    r.x.ax = 1;
    dos::int86(0x33, &r, &r);
    dos::delay(100);
    g_pointer[1] = SDL_ShowCursor(SDL_QUERY);
    Shown shown(the_window());  // scale 1: window pixels are frame pixels
    g_arrow_outline = shown.red(320, 240);
    g_arrow_inside = shown.red(321, 243);
    r.x.ax = 2;
    dos::int86(0x33, &r, &r);
    dos::delay(100);
    g_pointer[2] = SDL_ShowCursor(SDL_QUERY);
    return 0;
}

TEST(WindowRun, HostPointerShowsUnlessTheProgramShowsItsCursor) {
    NEED_DISPLAY();
    EXPECT_EQ(testsupport::run_host({"--scale", "1", "--limit", "20s"}, shows_the_cursor), 0);
    EXPECT_EQ(g_pointer[0], SDL_ENABLE);
    EXPECT_EQ(g_pointer[1], SDL_DISABLE);
    EXPECT_EQ(g_pointer[2], SDL_ENABLE);
    EXPECT_EQ(g_arrow_outline, 0) << "the arrow's black outline at the pointer";
    EXPECT_EQ(g_arrow_inside, 255) << "its white inside";
}

struct Resized {
    int w = 0, h = 0, left_border = -1, picture = -1;
    bool fullscreen = false;
};
Resized g_resized, g_wm_fullscreen, g_back;

Resized look(int probe_y) {
    Resized r;
    SDL_Window* w = the_window();
    if (!w) return r;
    Shown s(w);
    r.w = s.w, r.h = s.h;
    host::Viewport vp = host::fit_frame(640, 480, s.w, s.h, true);
    if (vp.x > 0) r.left_border = s.red(vp.x - 1, probe_y);
    r.picture = s.red(vp.x, probe_y);
    r.fullscreen = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN;
    return r;
}

// The player resizes the window, then the window manager makes it
// fullscreen, then Alt+Enter brings it back.
int is_resized(int, char**) {
    red_screen();
    dos::delay(200);
    xdo("windowsize --sync %1 1400 1000");
    dos::delay(300);
    g_resized = look(500);
    SDL_Rect desk;
    SDL_GetDisplayBounds(0, &desk);
    xdo("windowmove --sync %1 0 0 windowsize --sync %1 " + std::to_string(desk.w) + " " + std::to_string(desk.h));
    dos::delay(800);
    g_wm_fullscreen = look(desk.h / 2);
    xdo_keys("alt+Return");
    dos::delay(500);
    g_back = look(100);
    return 0;
}

// With the fit scaling a resized window is filled as far as 4:3 allows,
// centred between black bands, as in fullscreen.
struct Filled {
    host::Viewport vp;
    int before = -1, first = -1, last = -1, after = -1;
};
Filled g_filled;
int is_resized_to_fit(int, char**) {
    red_screen();
    dos::delay(200);
    xdo("windowsize --sync %1 1000 700");
    dos::delay(500);
    if (SDL_Window* w = the_window()) {
        Shown s(w);
        Filled& f = g_filled;
        f.vp = host::fit_frame(640, 480, s.w, s.h, false);
        int y = s.h / 2;
        f.before = s.red(f.vp.x - 1, y), f.first = s.red(f.vp.x, y);
        f.last = s.red(f.vp.x + f.vp.w - 1, y), f.after = s.red(f.vp.x + f.vp.w, y);
    }
    return 0;
}

TEST(WindowRun, FitScalingFillsAResizedWindowAndAScaleTooLargeSaysWhatItUses) {
    NEED_DISPLAY();
    std::ofstream(settings_file()) << "scale = 1\n";
    EXPECT_EQ(testsupport::run_host({"--scaling", "fit", "--limit", "20s"}, is_resized_to_fit), 0);
    EXPECT_EQ(g_filled.vp, (host::Viewport{33, 0, 933, 700})) << "1000 x 700, 4:3 kept";
    EXPECT_EQ(g_filled.before, 0);
    EXPECT_EQ(g_filled.first, 255);
    EXPECT_EQ(g_filled.last, 255);
    EXPECT_EQ(g_filled.after, 0);
    // The virtual display is 1920 x 1200: factor 3 (1920 x 1440) is too tall.
    testing::internal::CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--scale", "3", "--limit", "200ms"}, [](int, char**) { return 0; }), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("testprog: scale 3 does not fit the desktop's 1920 x "), std::string::npos) << err;
    EXPECT_NE(err.find(": the window uses 2\n"), std::string::npos) << err;
}

TEST(WindowRun, ResizingSnapsToWholeFactorsAndAFullscreenOfTheWindowManagerIsAltEntersOne) {
    NEED_DISPLAY();
    std::ofstream(settings_file()) << "# the player's\nscale = 1\n";
    EXPECT_EQ(testsupport::run_host({"--scale", "1", "--limit", "20s"}, is_resized), 0);
    EXPECT_EQ(g_resized.w, 1400);
    EXPECT_EQ(g_resized.h, 1000);
    EXPECT_EQ(g_resized.left_border, 0) << "factor 2, centred: 60 px of border each side";
    EXPECT_EQ(g_resized.picture, 255);
    EXPECT_TRUE(g_wm_fullscreen.fullscreen);
    EXPECT_EQ(g_wm_fullscreen.picture, 255);
    EXPECT_FALSE(g_back.fullscreen) << "one Alt+Enter leaves it";
    EXPECT_EQ(g_back.w, 1280) << "the window at the last whole factor";
    EXPECT_EQ(g_back.h, 960);
    // The changes are remembered; the --scale of the run is not what changed them.
    std::string text = testsupport::read_text(settings_file());
    EXPECT_EQ(text, "# the player's\nscale = 2\nfullscreen = no\nscaling = integer\n");
}

int g_window_w;
SDL_Rect g_desk;
int notes_the_size(int, char**) {
    dos::delay(100);
    int h = 0;
    SDL_GetWindowSize(the_window(), &g_window_w, &h);
    SDL_GetDisplayUsableBounds(0, &g_desk);
    return 0;
}

// The width of a window asked for at `scale`, as it fits the desktop that
// SDL reports (a loaded virtual display has been seen to report a smaller one).
int fitted_width(int scale) {
    while (scale > 1 && (640 * scale > g_desk.w || 480 * scale > g_desk.h)) --scale;
    return 640 * scale;
}

// The settings file sets the window; an option overrides it for one run and
// is not written back; a bad file is a warning and the defaults.
TEST(WindowRun, SettingsFileAndOptionsThatOverrideIt) {
    NEED_DISPLAY();
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int scale;  // asked for, before it is fitted to the desktop
        const char* warning;
    } cases[] = {
        {"scale = 1\nfullscreen = no\nscaling = fit\n", {}, 1, nullptr},
        {"scale = 1\n", {"--scale", "2"}, 2, nullptr},
        {"scale = 3\nscaling = sideways\n", {}, 3, "window.conf:2: scaling must be integer or fit"},
        {"scale: 1\n", {}, 2, "window.conf:1: expected 'name = value'"},
    };
    for (const Case& c : cases) {
        std::ofstream(settings_file()) << c.file;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--limit", "20s"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(testsupport::run_host(args, notes_the_size), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_window_w, fitted_width(c.scale)) << c.file << "desktop " << g_desk.w << "x" << g_desk.h;
        if (c.warning) {
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("window.conf"), std::string::npos) << err;
        }
        EXPECT_EQ(testsupport::read_text(settings_file()), c.file) << "nothing changed in the window";
    }
    // Without a file, a run that changes nothing writes none.
    std::remove(settings_file().c_str());
    EXPECT_EQ(testsupport::run_host({"--limit", "1s"}, notes_the_size), 0);
    EXPECT_FALSE(testsupport::exists(settings_file()));
}

int is_destroyed(int, char**) {
    red_screen();
    dos::delay(200);
    xdo("windowclose %1");
    for (;;) dos::delay(10);
}

TEST(WindowRun, AWindowDestroyedFromOutsideEndsTheRunCleanly) {
    NEED_DISPLAY();
    testing::internal::CaptureStderr();
    int status = testsupport::run_host({"--scale", "1", "--limit", "20s"}, is_destroyed);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << "closing the window is how a player quits";
    EXPECT_NE(err.find("testprog: stopped: window closed\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
}

}  // namespace
