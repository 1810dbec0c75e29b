// The window's settings file: where it lives, what it holds, a bad or
// unreadable file as a warning with the defaults, and a whole-file write;
// and the screenshots folder from the XDG pictures folder.
#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/host_test_util.h"

namespace {

using host::Scaling;
using host::WindowSettings;

// Sets an environment variable for one scope.
struct Env {
    std::string name, old;
    bool had;
    Env(const char* n, const char* value) : name(n), had(std::getenv(n)) {
        if (had) old = std::getenv(n);
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~Env() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(Settings, TheFileIsInTheXdgConfigFolder) {
    {
        Env xdg("XDG_CONFIG_HOME", "/cfg"), home("HOME", "/home/p");
        EXPECT_EQ(host::settings_path(), "/cfg/vor2/window.conf");
    }
    {
        Env xdg("XDG_CONFIG_HOME", "relative/ignored"), home("HOME", "/home/p");
        EXPECT_EQ(host::settings_path(), "/home/p/.config/vor2/window.conf");
    }
    Env xdg("XDG_CONFIG_HOME", nullptr), home("HOME", nullptr);
    EXPECT_EQ(host::settings_path(), "");
}

TEST(Settings, ReadBackAsWrittenWholeAndInAFolderOfItsOwn) {
    std::string dir = hosttest::scratch("settings_rw");
    std::string path = dir + "/new/folder/window.conf";
    WindowSettings s{5, true, Scaling::Fit, "/games/vor2 copy"}, read;
    std::string error, warning;
    ASSERT_TRUE(host::save_settings(path, s, &error)) << error;
    host::load_settings(path, &read, &warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(read, s);
    // Nothing but the file is left beside it.
    std::string listing;
    FILE* p = popen(("ls -A " + dir + "/new/folder").c_str(), "r");
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) listing.append(buf, n);
    pclose(p);
    EXPECT_EQ(listing, "window.conf\n");
    // A folder that cannot be made is an error, not a crash.
    std::ofstream(dir + "/plain") << "x";
    EXPECT_FALSE(host::save_settings(dir + "/plain/window.conf", s, &error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
}

TEST(Settings, ABadOrUnreadableFileIsAWarningAndTheDefaults) {
    std::string dir = hosttest::scratch("settings_bad");
    struct Case {
        const char* text;
        WindowSettings want;
        const char* warning;  // "" for none
    } cases[] = {
        {"# comment\n\n  scale = 3 \nfullscreen = yes\nscaling = fit\n", {3, true, Scaling::Fit, ""}, ""},
        {"scale=4\r\n", {4, false, Scaling::Integer, ""}, ""},
        {"game = /srv/games/vor2\n", {2, false, Scaling::Integer, "/srv/games/vor2"}, ""},
        {"game = games/vor2\n", {}, "window.conf:1: game must be a folder's full path"},
        {"scale = 0\n", {}, "window.conf:1: scale must be a whole factor from 1 to 16; using the default settings"},
        {"scale = 17\n", {}, "scale must be a whole factor"},
        {"scale = 2x\n", {}, "scale must be a whole factor"},
        {"fullscreen = maybe\n", {}, "window.conf:1: fullscreen must be yes or no"},
        {"scale = 3\nscaling = stretch\n", {}, "window.conf:2: scaling must be integer or fit"},
        {"volume = 3\n", {}, "unknown setting 'volume'"},
        {"just words\n", {}, "expected 'name = value'"},
        {"\x01\xff\xfe\n", {}, "expected 'name = value'"},
    };
    std::string path = dir + "/window.conf";
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.text;
        WindowSettings s;
        std::string warning;
        host::load_settings(path, &s, &warning);
        EXPECT_EQ(s, c.want) << c.text;
        if (*c.warning) {
            EXPECT_NE(warning.find(c.warning), std::string::npos) << c.text << " -> " << warning;
        } else {
            EXPECT_EQ(warning, "") << c.text;
        }
    }
    // Missing: the defaults, quietly. A folder where the file should be: a warning.
    WindowSettings s;
    std::string warning;
    host::load_settings(dir + "/missing.conf", &s, &warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(s, WindowSettings{});
    mkdir((dir + "/folder.conf").c_str(), 0755);
    host::load_settings(dir + "/folder.conf", &s, &warning);
    EXPECT_NE(warning.find("folder.conf"), std::string::npos) << warning;
    EXPECT_EQ(s, WindowSettings{});
}

TEST(Settings, ScreenshotsGoToThePicturesFolderElseTheCurrentOne) {
    std::string dir = hosttest::scratch("pictures");
    mkdir((dir + "/Pictures").c_str(), 0755);
    mkdir((dir + "/config").c_str(), 0755);
    std::ofstream(dir + "/config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    Env home("HOME", dir.c_str()), xdg("XDG_CONFIG_HOME", (dir + "/config").c_str());
    {
        Env pictures("XDG_PICTURES_DIR", nullptr);
        EXPECT_EQ(host::screenshots_folder(), dir + "/Pictures/screenshots");
    }
    {
        Env pictures("XDG_PICTURES_DIR", (dir + "/config").c_str());
        EXPECT_EQ(host::screenshots_folder(), dir + "/config/screenshots");
    }
    Env pictures("XDG_PICTURES_DIR", (dir + "/no-such-folder").c_str());
    EXPECT_EQ(host::screenshots_folder(), "./screenshots");
}

}  // namespace
