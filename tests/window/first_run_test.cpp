// SPDX-License-Identifier: GPL-2.0-or-later
// A first run as a player meets it from the desktop, with no terminal to
// read: the real programs in a window under the X server, driven with
// xdotool, the window's pixels read back from the server (and kept as PNGs
// in the build's test-home/first-run, to be looked at).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/png_io.h"
#include "support/host_test_util.h"
#include "support/run_program.h"

// Last: Xlib defines None, Bool and Status as macros.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

namespace fs = std::filesystem;

using Shell = testsupport::RunResult;
Shell sh(const std::string& cmd) { return testsupport::run_shell(cmd); }

// The window `id` as the X server has it, written to `png`.
host::RgbImage grab(unsigned long id, const std::string& png) {
    host::RgbImage img;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return img;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, id, &a)) {
        if (XImage* x = XGetImage(d, id, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            img.width = a.width, img.height = a.height;
            img.rgb.resize(size_t(a.width) * size_t(a.height) * 3);
            for (int y = 0; y < a.height; ++y)
                for (int xx = 0; xx < a.width; ++xx) {
                    unsigned long p = XGetPixel(x, xx, y);
                    uint8_t* o = &img.rgb[(size_t(y) * size_t(a.width) + size_t(xx)) * 3];
                    o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p);
                }
            XDestroyImage(x);
        }
    }
    XCloseDisplay(d);
    std::string error;
    host::write_png(png, img, &error);
    return img;
}

// How many pixels of `img` are `r, g, b`.
size_t count(const host::RgbImage& img, uint8_t r, uint8_t g, uint8_t b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        n += img.rgb[i] == r && img.rgb[i + 1] == g && img.rgb[i + 2] == b;
    return n;
}

// A program started in the background under a title of its own, its output
// in a file; its window's id once it is up.
class Started {
public:
    Started(const std::string& dir, const std::string& program, const std::string& title, const std::string& env,
            const std::string& args)
        : out_(dir + "/" + title + ".out"), status_file_(dir + "/" + title + ".status"), title_(title) {
        const std::string link = dir + "/" + title;
        fs::remove(link);
        fs::create_symlink(testsupport::bin(program), link);
        // The kit beside it, as an installed program has it.
        if (!fs::exists(dir + "/vor2-kit")) fs::create_symlink(testsupport::bin("gamekit"), dir + "/vor2-kit");
        start(dir, env + " SDL_AUDIODRIVER=dummy", 60, link + " " + args);
    }
    // A command line as a desktop entry runs it, the built programs on the
    // path; the window's title is the program's own name.
    struct CommandLine {};
    Started(CommandLine, const std::string& dir, const std::string& title, const std::string& env,
            const std::string& command, int seconds)
        : out_(dir + "/" + title + ".out"), status_file_(dir + "/" + title + ".status"), title_(title) {
        start(dir, env + " PATH=" + std::string(BIN_DIR) + ":$PATH", seconds, command);
    }
    unsigned long id() const { return id_; }
    // Its exit status, waiting up to `seconds`; -1 if it did not end.
    int status(int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            std::string s = testsupport::read_text(status_file_);
            if (!s.empty()) return std::atoi(s.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    std::string output() const { return testsupport::read_text(out_); }
    void key(const std::string& k) { sh("xdotool windowfocus --sync " + std::to_string(id_) + " key " + k); }
    // The window's title once it holds `part` (within `seconds`), else as it is.
    std::string title_with(const std::string& part, int seconds) {
        std::string title;
        for (int i = 0; i < seconds * 10; ++i) {
            title = sh("xdotool getwindowname " + std::to_string(id_)).output;
            if (title.find(part) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return title;
    }

private:
    void start(const std::string& dir, const std::string& env, int seconds, const std::string& command) {
        std::string cmd = "(cd " + dir + " && env " + env + " timeout " + std::to_string(seconds) + " " + command +
                          " >" + out_ + " 2>&1; echo $? >" + status_file_ + ") &";
        std::system(cmd.c_str());
        // The title may already carry a note after the program's name.
        Shell s = sh("xdotool search --sync --limit 1 --name '^" + title_ + "($| )'");
        id_ = std::strtoul(s.output.c_str(), nullptr, 10);
    }
    std::string out_, status_file_, title_;
    unsigned long id_ = 0;
};

// In the build, kept after the run (the window tests' own pictures folder is a scratch one).
// The window grabbed until `ready` holds of it (at most `seconds`): a loaded
// machine may take a while to draw it.
template <class Ready>
host::RgbImage grab_when(unsigned long id, const std::string& png, int seconds, Ready ready) {
    host::RgbImage img;
    for (int i = 0; i < seconds * 5; ++i) {
        img = grab(id, png);
        if (img.width > 0 && ready(img)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return img;
}

// The window once two grabs a fifth of a second apart are the same (a fade
// has ended), within `seconds`.
host::RgbImage grab_steady(unsigned long id, const std::string& png, int seconds) {
    host::RgbImage last;
    return grab_when(id, png, seconds, [&last](const host::RgbImage& img) {
        bool same = img.rgb == last.rgb;
        last = img;
        return same;
    });
}

// Whether most of the window is the message screen's blue.
bool message_screen(const host::RgbImage& img) { return count(img, 0, 0, 0xAA) > img.rgb.size() / 3 / 2; }

// The width and height of the window's own icon (_NET_WM_ICON), or 0 x 0.
std::pair<long, long> icon_size(unsigned long id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {0, 0};
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::pair<long, long> size{0, 0};
    if (XGetWindowProperty(d, id, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) == 0 &&
        data && format == 32 && items == 2) {
        const long* v = reinterpret_cast<const long*>(data);
        size = {v[0], v[1]};
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return size;
}

// Drops `folder` onto the window `target` as a file manager does, by the
// XDND protocol: the offer, a position over the window, the drop, and the
// folder's URI when the window asks for it. False when the window took none.
bool drop_folder(unsigned long target, const std::string& folder) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom selection = atom("XdndSelection"), uri_list = atom("text/uri-list");
    Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(source);
        e.xclient.data.l[1] = l1, e.xclient.data.l[2] = l2, e.xclient.data.l[3] = l3, e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    };
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), 100, 100, &x, &y, &child);
    send("XdndEnter", 5L << 24, long(uri_list), 0, 0);
    send("XdndPosition", 0, long(x) << 16 | y, CurrentTime, long(atom("XdndActionCopy")));
    const std::string uri = "file://" + folder + "\r\n";
    bool dropped = false, finished = false;
    for (int i = 0; i < 100 && !finished; ++i) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
                send("XdndDrop", 0, CurrentTime, 0, 0);
                dropped = true;
            } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
                finished = true;
            } else if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
                XEvent n{};
                n.xselection.type = SelectionNotify;
                n.xselection.requestor = r.requestor, n.xselection.selection = r.selection;
                n.xselection.target = r.target, n.xselection.property = r.property, n.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &n);
                XFlush(d);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return dropped;
}

std::string shots_dir() {
    std::string dir = std::string(BIN_DIR) + "/../test-home/first-run";
    fs::create_directories(dir);
    return dir;
}

// Where no folder holds the game: the window lists the places and waits;
// D makes a demo folder where the programs look and the set-up runs on it.
TEST(FirstRun, NoGameFolderIsExplainedInTheWindowAndDMakesADemoFolder) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    const std::string dir = fs::weakly_canonical(testsupport::scratch("firstrun")).string();
    const std::string home = dir + "/home", data = home + "/data";
    const std::string env = "-u VOR2_DATA HOME=" + home + " XDG_DATA_HOME=" + data + " XDG_CONFIG_HOME=" + home +
                            "/config XDG_DATA_DIRS=" + dir + "/share";
    {
        Started run(dir, "setup", "first-run-none", env, "");
        ASSERT_NE(run.id(), 0u) << run.output();
        host::RgbImage shown = grab_when(run.id(), shots_dir() + "/no-game-folder.png", 20, message_screen);
        ASSERT_GT(shown.width, 0);
        // The message screen: blue, with its text in grey and its heading and keys in yellow.
        EXPECT_TRUE(message_screen(shown));
        EXPECT_EQ(icon_size(run.id()), std::make_pair(64L, 64L)) << "the window's own icon";
        EXPECT_GT(count(shown, 0xAA, 0xAA, 0xAA), 2000u);
        EXPECT_GT(count(shown, 0xFF, 0xFF, 0x55), 500u);
        run.key("Escape");
        EXPECT_EQ(run.status(10), 1) << run.output();
        EXPECT_NE(run.output().find("no game folder found"), std::string::npos) << run.output();
        EXPECT_FALSE(fs::exists(data + "/vor2/game"));
    }
    Started run(dir, "setup", "first-run-demo", env, "");
    ASSERT_NE(run.id(), 0u) << run.output();
    ASSERT_TRUE(message_screen(grab_when(run.id(), dir + "/before.png", 20, message_screen)));
    run.key("d");
    // The demo folder is made and the set-up's menu comes up in the same window.
    host::RgbImage menu = grab_when(run.id(), dir + "/menu.png", 60, [](const host::RgbImage& img) {
        return !message_screen(img) && count(img, 0, 0, 0) < img.rgb.size() / 3 / 2;  // drawn, not black
    });
    menu = grab_steady(run.id(), shots_dir() + "/demo-made-setup-runs.png", 20);  // after the menu's fade-in
    EXPECT_FALSE(message_screen(menu)) << "the message screen is gone";
    EXPECT_TRUE(fs::exists(data + "/vor2/game/INSTALL.BIN"));
    sh("xdotool windowclose " + std::to_string(run.id()));
    EXPECT_EQ(run.status(10), 0) << run.output();
    EXPECT_NE(run.output().find("making a demo folder in " + data + "/vor2/game"), std::string::npos) << run.output();
}

// A folder dropped onto that screen is the game folder of the run, and is
// remembered for the next run without --data.
TEST(FirstRun, AFolderDroppedOntoTheWindowIsTakenAndRemembered) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    const std::string dir = fs::weakly_canonical(testsupport::scratch("firstrun-drop")).string();
    const std::string home = dir + "/home", game = dir + "/my game";
    testsupport::copy_demo(game);
    const std::string env = "-u VOR2_DATA HOME=" + home + " XDG_DATA_HOME=" + home + "/data XDG_CONFIG_HOME=" + home +
                            "/config XDG_DATA_DIRS=" + dir + "/share";
    {
        Started run(dir, "setup", "first-run-drop", env, "");
        ASSERT_NE(run.id(), 0u) << run.output();
        ASSERT_TRUE(message_screen(grab_when(run.id(), dir + "/before.png", 20, message_screen)));
        // A folder of other files is named as such and not taken.
        const std::string photos = dir + "/photos";
        fs::create_directories(photos);
        std::ofstream(photos + "/cat.png") << "x";
        EXPECT_TRUE(drop_folder(run.id(), photos)) << "the window took no drop";
        for (int i = 0; i < 50 && run.output().find("is not the game folder") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_NE(run.output().find(photos + " is not the game folder (no INSTALL.BIN or file.com in it)"),
                  std::string::npos)
            << run.output();
        EXPECT_TRUE(message_screen(grab(run.id(), shots_dir() + "/dropped-other-folder.png")));
        EXPECT_EQ(run.status(0), -1) << "still waiting";
        // A file dropped from the game folder stands for that folder.
        EXPECT_TRUE(drop_folder(run.id(), game + "/INSTALL.R16")) << "the window took no drop";
        host::RgbImage menu = grab_when(run.id(), dir + "/menu.png", 30, [](const host::RgbImage& img) {
            return !message_screen(img) && count(img, 0, 0, 0) < img.rgb.size() / 3 / 2;
        });
        grab_steady(run.id(), shots_dir() + "/dropped-folder-setup-runs.png", 20);
        EXPECT_FALSE(message_screen(menu));
        sh("xdotool windowclose " + std::to_string(run.id()));
        EXPECT_EQ(run.status(10), 0) << run.output();
        EXPECT_NE(run.output().find("the game folder dropped onto the window: " + game), std::string::npos)
            << run.output();
    }
    EXPECT_NE(testsupport::read_text(home + "/config/vor2/window.conf").find("\ngame = " + game + "\n"),
              std::string::npos);
    // The next run finds it by itself.
    Shell next = sh("cd " + dir + " && env " + env + " " + testsupport::bin("opening") + " --headless --limit 1s");
    EXPECT_EQ(next.status, 124) << next.output;
    EXPECT_NE(next.output.find("the game folder: " + game + " (the settings file's game folder)"), std::string::npos)
        << next.output;
}

// A game folder without the set-up's font: the set-up's own message (it
// ends with status 0) and the host's hint stay in the window until a key,
// and the terminal has the same hint.
TEST(FirstRun, AMissingFileIsShownWithTheHintUntilAKey) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    const std::string dir = fs::weakly_canonical(testsupport::scratch("firstrun-file")).string();
    testsupport::copy_demo(dir + "/game");
    fs::remove(dir + "/game/INSTALL.BIN");
    Started run(dir, "setup", "first-run-file", "XDG_CONFIG_HOME=" + dir + "/config", "--data " + dir + "/game");
    ASSERT_NE(run.id(), 0u) << run.output();
    host::RgbImage shown = grab_when(run.id(), shots_dir() + "/missing-install-bin.png", 30, message_screen);
    EXPECT_TRUE(message_screen(shown)) << run.output();
    EXPECT_EQ(run.status(0), -1) << "held until a key";
    run.key("space");
    EXPECT_EQ(run.status(10), 0) << run.output();
    EXPECT_NE(run.output().find("Error Open File INSTALL.BIN"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("first-run-file: INSTALL.BIN is not in " + dir + "/game"), std::string::npos)
        << run.output();
}

// The command line of a desktop entry in dist/ (its Exec key).
std::string exec_line(const std::string& entry) {
    std::ifstream f(std::string(TEST_DATA_DIR) + "/../../dist/" + entry);
    for (std::string line; std::getline(f, line);)
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    return "";
}

// A window manager for the rest of the test, as a desktop has one.
struct WindowManager {
    WindowManager() {
        sh("openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 & echo $! >" + pid_file);
        sh("for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; "
           "sleep 0.05; done");
    }
    ~WindowManager() { sh("kill $(cat " + pid_file + ")"); }
    std::string pid_file = testsupport::scratch("wm") + "/openbox.pid";
};

// Left-channel levels (RMS) of each whole second of SDL's disk output
// (signed 16-bit stereo at 44.1 kHz).
std::vector<double> levels_per_second(const std::string& raw) {
    const std::string bytes = testsupport::read_text(raw);
    const size_t rate = 44100, frame = 4;
    std::vector<double> out;
    for (size_t at = 0; at + rate * frame <= bytes.size(); at += rate * frame) {
        double sum = 0;
        for (size_t i = 0; i < rate; ++i) {
            int16_t v;
            std::memcpy(&v, bytes.data() + at + i * frame, 2);
            sum += double(v) * v;
        }
        out.push_back(std::sqrt(sum / double(rate)));
    }
    return out;
}

// From an empty home, the game's menu entry and D alone: the demo folder is
// made, its PLAY.BAT runs, and the opening plays with its CD music, heard
// through SDL's own output in every second of it.
TEST(FromTheMenu, TheGamesEntryAndDPlayTheDemoOpeningWithItsMusic) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    const std::string dir = fs::weakly_canonical(testsupport::scratch("menu-play")).string();
    const std::string home = dir + "/home", raw = dir + "/sdl.raw";
    fs::create_directories(home);
    WindowManager wm;
    const std::string command = exec_line("org.vor2.vor2.desktop");
    ASSERT_EQ(command, "vor2-play");
    Started run(Started::CommandLine{}, dir, "vor2-play",
                "-u VOR2_DATA -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + home + " XDG_DATA_DIRS=" + dir +
                    "/share SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw,
                command, 150);
    ASSERT_NE(run.id(), 0u) << run.output();
    ASSERT_TRUE(message_screen(grab_when(run.id(), shots_dir() + "/menu-play-no-folder.png", 20, message_screen)));
    run.key("d");
    EXPECT_EQ(run.status(140), 0) << run.output();
    EXPECT_TRUE(fs::exists(home + "/.local/share/vor2/game/PLAY.BAT"));
    std::vector<double> level = levels_per_second(raw);
    // The music starts as the opening does and plays to its end, about 39 s.
    size_t first = 0, last = level.size();
    while (first < level.size() && level[first] < 300) ++first;
    while (last > first && level[last - 1] < 300) --last;
    EXPECT_GE(last - first, 37u) << "seconds of music in " << level.size() << " s of output\n" << run.output();
    for (size_t s = first; s < last; ++s) EXPECT_GT(level[s], 300) << "silence in second " << s;
}

// A folder whose set-up chose a device whose music this system does not
// have: the title says that PLAY.BAT skipped its driver, then why there is
// no music, beside the picture; F9, pressed twice, writes
// the CD music's device code into GAME.INI, keeping its other bytes; the
// next run plays the music.
TEST(FromTheMenu, MusicThatIsNotPartOfTheSystemIsSaidInTheTitleAndF9SwitchesToTheCd) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    const std::string dir = fs::weakly_canonical(testsupport::scratch("menu-music")).string();
    const std::string data = dir + "/game";
    testsupport::copy_demo(data);
    const std::string blaster("\x03\x00\x20\x02\x05\x00\x01\x00x", 9);
    std::ofstream(data + "/GAME.INI", std::ios::binary) << blaster;
    std::ofstream(data + "/PLAY.BAT", std::ios::binary)  // as the set-up writes it for SOUND BLASTER
        << "@ECHO OFF\r\nPMDIBM.COM /M6 /V1 /E1\r\nLOGO.EXE\r\nif ERRORLEVEL 1 goto err\r\nVOR^2.EXE\r\nRZ.EXE\r\n"
           ":err\r\nPMDIBM.COM /r\r\n@ECHO ON\r\n";
    Started run(Started::CommandLine{}, dir, "vor2-play", "XDG_CONFIG_HOME=" + dir + "/config SDL_AUDIODRIVER=dummy",
                "vor2-play --data " + data, 60);
    ASSERT_NE(run.id(), 0u) << run.output();
    // The music driver PLAY.BAT starts first is skipped: the title says so a while.
    std::string title = run.title_with("PLAY.BAT skipped", 20);
    EXPECT_NE(title.find("PLAY.BAT skipped PMDIBM.COM: not part of this system"), std::string::npos) << title;
    title = run.title_with("SOUND BLASTER", 20);
    EXPECT_NE(title.find("no music: GAME.INI asks for SOUND BLASTER"), std::string::npos) << title;
    EXPECT_NE(title.find("F9 switches this folder to the CD music"), std::string::npos) << title;
    run.key("F9");
    title = run.title_with("F9 again", 10);
    EXPECT_NE(title.find("F9 again to write device code 4"), std::string::npos) << title;
    EXPECT_EQ(testsupport::read_text(data + "/GAME.INI"), blaster) << "nothing written before the answer";
    run.key("F9");
    title = run.title_with("now holds", 10);
    EXPECT_NE(title.find("GAME.INI now holds device code 4"), std::string::npos) << title;
    EXPECT_EQ(testsupport::read_text(data + "/GAME.INI"), "\x04" + blaster.substr(1));
    sh("xdotool windowclose " + std::to_string(run.id()));
    EXPECT_EQ(run.status(10), 0) << run.output();
    EXPECT_NE(run.output().find("vor2-play: GAME.INI now holds device code 4"), std::string::npos) << run.output();
    // The next run has the music: no word of a device without it.
    Shell next = sh(testsupport::bin("play") + " --headless --limit 2s --data " + data);
    EXPECT_EQ(next.output.find("plays CD music only"), std::string::npos) << next.output;
}

// $VOR2_DATA naming a folder without the game, when a later place holds
// it: the title says which folder was passed over and why, and so does the
// terminal.
TEST(FirstRun, AFolderNamedButPassedOverIsSaidInTheTitle) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no display: run the tests through scripts/with-display";
    const std::string dir = fs::weakly_canonical(testsupport::scratch("firstrun-passed")).string();
    const std::string data = dir + "/data", other = dir + "/other";
    fs::create_directories(data + "/vor2");
    fs::create_directories(other);
    testsupport::copy_demo(data + "/vor2/game");
    Started run(dir, "setup", "first-run-passed",
                "VOR2_DATA=" + other + " XDG_DATA_HOME=" + data + " XDG_CONFIG_HOME=" + dir +
                    "/config XDG_DATA_DIRS=" + dir + "/share",
                "");
    ASSERT_NE(run.id(), 0u) << run.output();
    const std::string said = "passed over $VOR2_DATA (" + other + "): no INSTALL.BIN or file.com in it";
    EXPECT_NE(run.title_with("passed over", 20).find(said), std::string::npos) << run.output();
    sh("xdotool windowclose " + std::to_string(run.id()));
    EXPECT_EQ(run.status(10), 0) << run.output();
    EXPECT_NE(run.output().find("first-run-passed: " + said + "\n"), std::string::npos) << run.output();
}

}  // namespace
