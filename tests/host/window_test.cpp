// The SDL2 window; these need a display (run under xvfb-run) and skip without one.
#include "host/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/png_io.h"
#include "host_test_util.h"

// SDL starts D-Bus when its video starts and this SDL never shuts it down:
// that library's own allocations are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

bool have_display() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

TEST(Window, FrameScaledByAWholeFactorWithNearestPixels) {
    if (!have_display()) GTEST_SKIP() << "no display";
    std::string err;
    auto win = host::Window::open("test", host::WindowSettings{}, &err);
    ASSERT_TRUE(win) << err;
    // A checkerboard of single pixels must come out as 2 x 2 blocks, unblurred.
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t v = (x + y) % 2 ? 255 : 0;
            uint8_t* p = &rgb[(y * 640 + x) * 3];
            p[0] = v, p[1] = uint8_t(x / 3), p[2] = uint8_t(y / 2);
        }
    win->present(rgb.data(), 640, 480);
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    const int s = win->scale();  // 2, or less on a small desktop
    ASSERT_EQ(w, 640 * s);
    ASSERT_EQ(h, 480 * s);
    for (int y : {0, 1, 2, 3, 301, 480 * s - 1})
        for (int x : {0, 1, 2, 3, 555, 640 * s - 1}) {
            const uint8_t* src = &rgb[((y / s) * 640 + x / s) * 3];
            const uint8_t* got = &out[(size_t(y) * w + x) * 3];
            EXPECT_EQ(got[0], src[0]) << x << "," << y;
            EXPECT_EQ(got[1], src[1]) << x << "," << y;
            EXPECT_EQ(got[2], src[2]) << x << "," << y;
        }
    // A text-mode frame resizes the window to 640 x 400 times the factor.
    std::vector<uint8_t> text(640 * 400 * 3, 200);
    win->present(text.data(), 640, 400);
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    EXPECT_EQ(w, 640 * s);
    EXPECT_EQ(h, 400 * s);
    EXPECT_EQ(out[(size_t(h - 1) * w + w - 1) * 3], 200);
    // Fullscreen fills the desktop with the frame, its aspect kept.
    win->toggle_fullscreen();
    EXPECT_TRUE(win->fullscreen());
    SDL_Rect desk;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desk), 0);
    SDL_Delay(100);
    ASSERT_TRUE(win->read_pixels(&out, &w, &h));
    EXPECT_EQ(w, desk.w);
    EXPECT_EQ(h, desk.h);
    win->toggle_fullscreen();
    EXPECT_FALSE(win->fullscreen());
}

int closes_window_after_200ms(int, char**) {
    dos::delay(200);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    for (;;) dos::delay(10);
}

TEST(WindowRun, ClosingTheWindowStopsWithItsOwnStatusAndShotsStillWork) {
    if (!have_display()) GTEST_SKIP() << "no display";
    std::string dir = hosttest::scratch("window");
    std::string shot = dir + "/w100.png", late = dir + "/late.png", report = dir + "/closed.json";
    std::remove(shot.c_str());
    std::remove(late.c_str());
    pc::Nanos end = 0;
    testing::internal::CaptureStderr();
    int status = hosttest::run_host({"--shot", "100ms=" + shot, "--shot", "60s=" + late, "--report", report},
                                    closes_window_after_200ms, [&](pc::Machine& m) { end = m.now(); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, host::kWindowClosedStatus);
    EXPECT_NE(err.find("testprog: stopped: window closed\n"), std::string::npos) << err;
    std::string r = hosttest::read_text(report);
    EXPECT_NE(r.find("\"ended\": \"window closed\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"exit_status\": 3,"), std::string::npos) << r;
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
    if (!have_display()) GTEST_SKIP() << "no display";
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        std::vector<std::string> args;
        if (verbose) args.push_back("--verbose");
        testing::internal::CaptureStderr();
        EXPECT_EQ(hosttest::run_host(args, hooks_then_closes), host::kWindowClosedStatus);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("still hooked") != std::string::npos, verbose) << err;
        EXPECT_EQ(err.find("memory block(s)") != std::string::npos, verbose) << err;
    }
}

}  // namespace
