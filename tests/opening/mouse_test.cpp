// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse: driver state with the keyboard flags folded in, the waits for
// clicks, and the software cursor drawn from the shape sheet "ms_cur".
#include <random>
#include <vector>

#include "gamekit/pi_codec.h"
#include "opening/graphics/graphics.h"
#include "opening/memory/memory.h"
#include "pc/vga.h"
#include "support/input_fixture.h"

namespace {

using namespace opening;
using testsupport::button_at;
using testsupport::key;
using testsupport::key_at;
using testsupport::now;
using testsupport::settle;

constexpr pc::Nanos kMs = pc::kMilli;

// Shape 21: a pattern of every colour, 8 (transparent) and 0 included.
// Shape 1, in the same byte column one row up, is solid 5; the rest of
// the sheet is 12.
int shape21(int i, int j) { return (i + 3 * j) % 16; }

// The sheet holds two rows of twenty 32 x 32 cells. Shape 21 is therefore the second cell of the
// second row, with its corner at (32, 32), and shape 1 lies right above it. The differing fills
// make a cursor taken from the wrong cell show up in the comparison.
std::vector<uint8_t> shape_sheet() {
    gamekit::PiPicture pic;
    pic.width = 640;
    pic.height = 64;
    pic.default_palette = true;
    pic.pixels.assign(640 * 64, 12);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            pic.pixels[size_t(j * 640 + 32 + i)] = 5;
            pic.pixels[size_t((32 + j) * 640 + 32 + i)] = uint8_t(shape21(i, j));
        }
    return gamekit::encode_pi(pic);
}

// Puts the encoded sheet into the test's folder as MS_CUR.GRA, before a test body can call
// mouse_init.
struct MouseTest : testsupport::InputTest {
    MouseTest() { gamekit::write_bytes(dir.path + "/MS_CUR.GRA", shape_sheet()); }
    void reset_globals() override {
        // Blanks the registry directly instead of calling FarfreeAll, so no DOS call is made for
        // segments still listed there.
        for (MBH& b : mem_tbl) b = MBH{};
        memblk_cnt = 0;
        testsupport::reset_timer();
        testsupport::reset_keys();
        testsupport::reset_mouse();
        // The cursor cases move the drawing origin, and a later test must not inherit it.
        _vram_offset = 0;
    }
};

// Mode 12h, then the library's mouse set-up.
void start_mouse() {
    // BIOS function 0 with mode 12h selects 640 x 480 in 16 colours. A failed ASSERT_EQ below
    // returns only from this helper, and the calling test body goes on.
    dos::REGS r{};
    r.x.ax = 0x0012;
    dos::int86(0x10, &r, &r);
    ASSERT_EQ(mouse_init(), 1);
}

void host_move(int x, int y) { pc::Machine::current().mouse().host_move(x, y); }

TEST_F(MouseTest, StatusReportsButtonsAndPosition) {
    run([] {
        start_mouse();
        host_move(123, 234);
        struct {
            bool left, right;
            int16_t b1, b2;
        } cases[] = {{true, false, -1, 0}, {true, true, -1, -1}, {false, true, 0, -1}, {false, false, 0, 0}};
        for (auto c : cases) {
            pc::Machine::current().mouse().host_button(0, c.left);
            pc::Machine::current().mouse().host_button(1, c.right);
            mouse_status();
            EXPECT_EQ(ms_sts.b1, c.b1) << c.left << c.right;
            EXPECT_EQ(ms_sts.b2, c.b2) << c.left << c.right;
        }
        EXPECT_EQ(ms_sts.mx, 123);
        EXPECT_EQ(ms_sts.my, 234);
        int x, y;
        mouse_locate(&x, &y);
        EXPECT_EQ(x, 15);
        EXPECT_EQ(y, 14);
        EXPECT_EQ(mouse_curget(), 0);
        FarfreeAll();
    });
    EXPECT_EQ(result.status, 0) << console;
}

// With the hook the action keys press the buttons; without it they do not.
TEST_F(MouseTest, ActionKeysPressTheButtonsOnlyWithTheHook) {
    // clang-format off
    struct Case {
        const char* key;
        bool hook;
        int16_t b1, b2;
    } cases[] = {{"Z", true, -1, 0}, {"Enter", true, -1, 0}, {"X", true, 0, -1}, {"Escape", true, 0, -1},
                 {"Insert", true, 0, -1}, {"Z", false, 0, 0}, {"Escape", false, 0, 0}};
    // clang-format on
    for (const Case& c : cases) {
        run([&c] {
            start_mouse();
            if (c.hook) key_init();
            key(c.key, true);
            settle();
            mouse_status();
            EXPECT_EQ(ms_sts.b1, c.b1) << c.key << c.hook;
            EXPECT_EQ(ms_sts.b2, c.b2) << c.key << c.hook;
            // The release is checked as well: the OR below is zero only if both buttons read 0, so
            // a key that stuck would be noticed.
            key(c.key, false);
            settle();
            mouse_status();
            EXPECT_EQ(ms_sts.b1 | ms_sts.b2, 0) << c.key << c.hook;
            if (c.hook) key_end();
            FarfreeAll();
        });
        EXPECT_EQ(result.status, 0) << console;
    }
}

// Each status read moves the pointer by 1, or 10 with Shift; the driver's
// limits hold it.
TEST_F(MouseTest, CursorKeysMoveThePointer) {
    run([] {
        start_mouse();
        key_init();
        mouse_move(300, 200);
        // clang-format off
        struct Case {
            std::vector<const char*> keys;
            int dx, dy;
        } cases[] = {{{"Right"}, 1, 0},  {{"LeftShift", "Right"}, 10, 0}, {{"RightShift", "Up"}, 0, -10},
                     {{"Keypad2"}, 0, 1}, {{"Left", "Down"}, -1, 1},        {{"Left", "Right"}, 0, 0}};
        // clang-format on
        for (const Case& c : cases) {
            for (const char* k : c.keys) key(k, true);
            settle();
            // This read already moves the pointer once, so its position is the base and the next
            // read measures exactly one step.
            mouse_status();
            int16_t x = ms_sts.mx, y = ms_sts.my;
            mouse_status();
            EXPECT_EQ(ms_sts.mx - x, c.dx) << c.keys.back();
            EXPECT_EQ(ms_sts.my - y, c.dy) << c.keys.back();
            // Keys still held would add their step to the next case.
            for (const char* k : c.keys) key(k, false);
            settle();
        }
        // A step of 10 from here would reach (645, 405); the limits cut it to (639, 399).
        mouse_move(635, 395);
        key("LeftShift", true);
        key("Right", true);
        key("Down", true);
        settle();
        mouse_status();
        EXPECT_EQ(ms_sts.mx, 639);
        EXPECT_EQ(ms_sts.my, 399);
        key_end();
        FarfreeAll();
    });
    EXPECT_EQ(result.status, 0) << console;
}

TEST_F(MouseTest, LimitsAreKeptAndHoldThePointer) {
    run([] {
        start_mouse();
        int sx, sy, ex, ey;
        mouse_limitget(&sx, &sy, &ex, &ey);
        EXPECT_EQ(std::vector<int>({sx, sy, ex, ey}), std::vector<int>({0, 0, 639, 399}));
        mouse_movelimit(100, 50, 200, 150);
        mouse_limitget(&sx, &sy, &ex, &ey);
        EXPECT_EQ(std::vector<int>({sx, sy, ex, ey}), std::vector<int>({100, 50, 200, 150}));
        // Both ways of moving are held: the library's own move is raised to the upper left corner
        // of the limits, and the host's move further down is cut to the lower right one.
        mouse_move(0, 0);
        mouse_status();
        EXPECT_EQ(ms_sts.mx, 100);
        EXPECT_EQ(ms_sts.my, 50);
        host_move(639, 479);
        mouse_status();
        EXPECT_EQ(ms_sts.mx, 200);
        EXPECT_EQ(ms_sts.my, 150);
        FarfreeAll();
    });
    EXPECT_EQ(result.status, 0) << console;
}

// Without a driver nothing is prepared and ms_sts keeps what it had.
TEST_F(MouseTest, NoDriverLeavesTheStateAlone) {
    cfg.mouse = false;
    run([] {
        EXPECT_EQ(mouse_init(), 0);
        EXPECT_EQ(mousedriver, 0);
        EXPECT_EQ(memblk_cnt, 0) << "nothing allocated";
        key_init();
        // Values that a status read would overwrite. The keys pressed below would also press a
        // button and move the pointer if a driver were there.
        ms_sts.mx = 77;
        ms_sts.b2 = -1;
        MSSH before = ms_sts;
        mi.reg_cx = 5;
        key("Z", true);
        key("LeftShift", true);
        key("Right", true);
        settle();
        mouse_status();
        EXPECT_EQ(std::memcmp(&ms_sts, &before, sizeof before), 0);
        // Unlike ms_sts, the register block is cleared, so the 5 put into reg_cx must be gone.
        EXPECT_EQ(mi.reg_ax | mi.reg_bx | mi.reg_cx | mi.reg_dx, 0);
        EXPECT_EQ(mouse_leftb(), 0);
        EXPECT_EQ(mouse_rightb(), 0);
        mouse_on();
        EXPECT_EQ(ms_curflg, 0);
        // Has to return at once even though ms_sts still shows a button held; nothing here would
        // ever release it.
        mouse_offwait();
        key_end();
    });
    EXPECT_EQ(result.status, 0) << console;
}

// A click after the buttons are let go: the first release does not count.
TEST_F(MouseTest, PauseWaitsForReleasePressRelease) {
    for (int button : {0, 1}) {
        run([button] {
            start_mouse();
            pc::Machine::current().mouse().host_button(button, true);
            pc::Nanos t0 = now();
            // The button is already down when the wait starts. Its release at 20 ms must not end
            // the wait; the press at 40 ms and release at 60 ms form the click that does. The 1 ms
            // allowed above 60 leaves room for the poll that notices it.
            button_at(t0 + 20 * kMs, button, false);
            button_at(t0 + 40 * kMs, button, true);
            button_at(t0 + 60 * kMs, button, false);
            mouse_pause();
            EXPECT_GE(now() - t0, 60 * kMs) << button;
            EXPECT_LT(now() - t0, 61 * kMs) << button;
            FarfreeAll();
        });
        EXPECT_EQ(result.status, 0) << console;
    }
}

// Ctrl ends the wait too (from the second pass on). The click 100 ms later
// is there so that a failure does not hang; the running timer keeps idle
// polls from skipping straight to it.
TEST_F(MouseTest, PauseEndsWithCtrl) {
    run([] {
        start_mouse();
        timer_init();
        key("LeftCtrl", true);
        settle();
        pc::Nanos t0 = now();
        button_at(t0 + 100 * kMs, 0, true);
        button_at(t0 + 110 * kMs, 0, false);
        mouse_pause();
        // The limit lies far below the 100 ms of the first button event, so only Ctrl can have
        // ended the wait.
        EXPECT_LT(now() - t0, 10 * kMs);
        timer_end();
        FarfreeAll();
    });
    EXPECT_EQ(result.status, 0) << console;
}

TEST_F(MouseTest, OffwaitReturnsWhenButtonsAreUpOrCtrlIsHeld) {
    run([] {
        start_mouse();
        pc::Machine::current().mouse().host_button(0, true);
        pc::Nanos t0 = now();
        button_at(t0 + 30 * kMs, 0, false);
        mouse_offwait();
        EXPECT_GE(now() - t0, 30 * kMs);

        // No release is scheduled for this button, so a return within 1 ms can only be due to
        // Ctrl.
        pc::Machine::current().mouse().host_button(1, true);
        key("LeftCtrl", true);
        settle();
        mouse_status();  // Ctrl is seen with the state
        t0 = now();
        mouse_offwait();
        EXPECT_LT(now() - t0, kMs);
        FarfreeAll();
    });
    EXPECT_EQ(result.status, 0) << console;
}

// Without a driver a key answers: Enter, Esc or Space; others are dropped.
TEST_F(MouseTest, PauseWithoutDriverWaitsForAnAnsweringKey) {
    cfg.mouse = false;
    for (const char* answer : {"Enter", "Escape", "Space"}) {
        run([answer] {
            mouse_init();
            pc::Nanos t0 = now();
            // A comes first and must not end the wait: returning at 10 ms would break the 30 ms
            // lower bound. The buffer must be empty afterwards, so both the dropped key and the
            // answering one have been taken out.
            key_at(t0 + 10 * kMs, "A", true);
            key_at(t0 + 11 * kMs, "A", false);
            key_at(t0 + 30 * kMs, answer, true);
            key_at(t0 + 31 * kMs, answer, false);
            mouse_pause();
            EXPECT_GE(now() - t0, 30 * kMs) << answer;
            EXPECT_EQ(pc::Machine::current().keyboard().buffered_keys(), 0) << answer;
        });
        EXPECT_EQ(result.status, 0) << console;
    }
}

// ---- the cursor ----------------------------------------------------------------------

using Planes = std::vector<std::vector<uint8_t>>;

// Copies all 64 KB of the four planes, including what is not displayed, so a stray write anywhere
// in video memory is found.
Planes screen() {
    pc::Vga& vga = pc::Machine::current().vga();
    Planes p(4, std::vector<uint8_t>(65536));
    for (int k = 0; k < 4; ++k)
        for (int off = 0; off < 65536; ++off) p[size_t(k)][size_t(off)] = vga.plane_byte(k, uint16_t(off));
    return p;
}

// Noise makes wrongly kept or cleared bits visible where a blank screen would hide them. The fixed
// seed gives the same screen in each run.
void paint_noise() {
    pc::Vga& vga = pc::Machine::current().vga();
    std::mt19937 rng(7);
    for (int k = 0; k < 4; ++k)
        for (int off = 0; off < 65536; ++off) vga.set_plane_byte(k, uint16_t(off), uint8_t(rng()));
}

// The screen as the cursor of shape 21 at (x, y), `lines` high, should
// leave it over `before`, `origin` bytes into video memory.
Planes with_cursor(const Planes& before, int x, int y, int lines, int origin) {
    Planes p = before;
    for (int j = 0; j < lines; ++j)
        for (int i = 0; i < 32; ++i) {
            int c = shape21(i, j);
            if (c == 8) continue;
            // Pixels are counted in one straight line, so a column past 639 falls on the start of
            // the next line. For (203, 100) the first pixel is 64203: byte 8025, bit 3 from the
            // left, mask 10h.
            uint32_t pixel = uint32_t(origin) * 8 + uint32_t(y + j) * 640 + uint32_t(x + i);
            uint16_t off = uint16_t(pixel / 8);
            uint8_t bit = uint8_t(0x80 >> (pixel % 8));
            for (int k = 0; k < 4; ++k) {
                uint8_t& b = p[size_t(k)][off];
                // Each colour bit sets or clears its own plane: colour 5 sets planes 0 and 2 and
                // clears 1 and 3. Colour 0 is drawn too, as a clear in all four; only 8 leaves the
                // background.
                b = (c >> k & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
            }
        }
    return p;
}

// Planes that differ, as "plane:offset" for the first few.
std::string differences(const Planes& a, const Planes& b) {
    // The count n covers each differing byte, but only the first eight are listed. An empty string
    // means the screens are equal, which is what the tests compare with.
    std::string s;
    int n = 0;
    for (int k = 0; k < 4; ++k)
        for (size_t off = 0; off < 65536; ++off)
            if (a[size_t(k)][off] != b[size_t(k)][off] && n++ < 8)
                s += std::to_string(k) + ":" + std::to_string(off) + " ";
    return n ? s + "(" + std::to_string(n) + " bytes)" : "";
}

TEST_F(MouseTest, CursorDrawsShapeCellsMaskedAndShifted) {
    struct Case {
        const char* what;
        int x, y, lines, origin;
    } cases[] = {
        {"full cursor, shift 3", 203, 100, 32, 0},
        {"at the top left", 0, 0, 32, 0},
        {"near the bottom: 10 lines", 64, 390, 10, 0},
        {"on the last line: 1 line", 13, 399, 1, 0},
        {"right edge runs into the next line", 620, 50, 32, 0},
        {"drawing origin at line 400", 203, 10, 32, 400 * 80},
        {"below the page: 1 line", 40, 450, 1, 0},
    };
    for (const Case& c : cases) {
        run([&c] {
            start_mouse();
            mouse_movelimit(0, 0, 639, 479);
            paint_noise();
            _vram_offset = uint16_t(c.origin);
            mouse_move(c.x, c.y);
            mouse_curers();  // save the background under the new position
            Planes before = screen();
            mouse_on();
            mouse_curchg(21);
            EXPECT_EQ(mouse_curget(), 21);
            EXPECT_EQ(differences(screen(), with_cursor(before, c.x, c.y, c.lines, c.origin)), "") << c.what;
            pc::Vga& vga = pc::Machine::current().vga();
            EXPECT_EQ(vga.seq_reg(vga::kSeqMapMask), 0x0F) << c.what;
            EXPECT_EQ(vga.gc_reg(vga::kGcDataRotate), c.x % 8) << c.what << ": data rotate left as last set";
            EXPECT_EQ(vga.gc_reg(vga::kGcMode), 0) << c.what;
            mouse_off();
            EXPECT_EQ(differences(screen(), before), "") << c.what << ": background put back";
            FarfreeAll();
        });
        EXPECT_EQ(result.status, 0) << console;
    }
}

// A shown cursor follows the pointer at each status read and leaves no
// trace behind.
TEST_F(MouseTest, ShownCursorFollowsThePointer) {
    run([] {
        start_mouse();
        paint_noise();
        mouse_curers();
        // Each later check starts from this clean screen and not from the previous one, so remains
        // of the cursor at its old place count as differences.
        Planes clean = screen();
        mouse_curchg(21);
        mouse_on();
        host_move(301, 77);
        mouse_status();
        EXPECT_EQ(ms_ox, 301);
        EXPECT_EQ(ms_oy, 77);
        EXPECT_EQ(differences(screen(), with_cursor(clean, 301, 77, 32, 0)), "");
        host_move(5, 380);
        mouse_status();
        EXPECT_EQ(differences(screen(), with_cursor(clean, 5, 380, 20, 0)), "");
        mouse_off();
        EXPECT_EQ(differences(screen(), clean), "");
        FarfreeAll();
    });
    EXPECT_EQ(result.status, 0) << console;
}

}  // namespace
