// SPDX-License-Identifier: GPL-2.0-or-later
// The window's settings file: where it lives, what it holds, a bad or
// unreadable file as a warning with the defaults, and a whole-file write;
// and the screenshots folder from the XDG pictures folder.
#include "host/settings.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/environment.h"
#include "support/host_test_util.h"

namespace {

using host::Scaling;
using host::WindowSettings;

namespace fs = std::filesystem;
using Env = testsupport::ScopedEnv;

#ifdef _WIN32
// On Windows the file is in the roaming application data folder, where a
// user's settings go, and screenshots in the Pictures folder.
TEST(Settings, TheFileIsInTheRoamingApplicationDataFolderAndScreenshotsInPictures) {
    const char* appdata = std::getenv("APPDATA");
    const char* profile = std::getenv("USERPROFILE");
    ASSERT_TRUE(appdata && profile);
    ASSERT_TRUE(fs::is_directory(std::string(profile) + "\\Pictures"));
    auto generic = [](std::string path) {  // either separator
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    EXPECT_EQ(generic(host::settings_path()), generic(std::string(appdata) + "/vor2/window.conf"));
    EXPECT_EQ(generic(host::screenshots_folder()), generic(std::string(profile) + "/Pictures/vor2"));
}
#else
// The places below are the XDG folders of POSIX systems.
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
#endif

TEST(Settings, ReadBackAsWrittenWholeAndInAFolderOfItsOwn) {
    std::string dir = testsupport::scratch("settings_rw");
    std::string path = dir + "/new/folder/window.conf";
    WindowSettings s{5, true, Scaling::Fit, "/games/vor2 copy"}, read;
    std::string error, warning;
    ASSERT_TRUE(host::save_settings(path, s, &error)) << error;
    host::load_settings(path, &read, &warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(read, s);
    // Nothing but the file is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/new/folder")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"window.conf"});
    // A folder that cannot be made is an error, not a crash.
    std::ofstream(dir + "/plain") << "x";
    EXPECT_FALSE(host::save_settings(dir + "/plain/window.conf", s, &error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
}

// A bad line is a warning and keeps its setting's default; the other lines
// still count.
TEST(Settings, ABadLineIsAWarningAndTheOtherLinesCount) {
    std::string dir = testsupport::scratch("settings_bad");
    struct Case {
        const char* text;
        WindowSettings want;
        const char* warning;  // "" for none
    } cases[] = {
        {"# comment\n\n  scale = 3 \nfullscreen = yes\nscaling = fit\n", {3, true, Scaling::Fit, ""}, ""},
        {"scale=4\r\n", {4, false, Scaling::Integer, ""}, ""},
        {"scale = 0\nfullscreen = yes\n",
         {2, true, Scaling::Integer, ""},
         "window.conf:1: scale must be a whole factor from 1 to 16 in 'scale = 0'; the line is ignored"},
        {"scale = 17\n", {}, "scale must be a whole factor"},
        {"scale = 2x\n", {}, "scale must be a whole factor"},
        {"fullscreen = maybe\nscale = 5\n",
         {5, false, Scaling::Integer, ""},
         "window.conf:1: fullscreen must be yes or no"},
        {"scale = 3\nscaling = stretch\n",
         {3, false, Scaling::Integer, ""},
         "window.conf:2: scaling must be integer or fit"},
        {"volume = 3\nscaling = fit\n", {2, false, Scaling::Fit, ""}, "window.conf:1: unknown setting 'volume'"},
        {"game = /srv/games/vor2\n", {2, false, Scaling::Integer, "/srv/games/vor2"}, ""},
        {"game = games/vor2\n", {}, "window.conf:1: game must be a folder's full path"},
        {"just words\n", {}, "expected 'name = value'"},
        {"\x1b]0;PWNED\x07 = 1\n", {}, "unknown setting '^[]0;PWNED^G' in '^[]0;PWNED^G = 1'"},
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
    // Each bad line is a warning line of its own.
    std::ofstream(path) << "a = 1\nscale = 4\nb = 2\n";
    WindowSettings s;
    std::string warning;
    host::load_settings(path, &s, &warning);
    EXPECT_EQ(s.scale, 4);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

// Only a small regular text file is read: a folder, a FIFO, a device that
// never ends, a large file or a binary one (a link to a game file) is a
// warning and the defaults, never holds the run, and is not written over
// by a save either.
TEST(Settings, OnlyASmallRegularTextFileIsReadAndOnlyAFileReadIsWritten) {
    std::string dir = testsupport::scratch("settings_kinds");
    WindowSettings s;
    std::string warning;
    host::load_settings(dir + "/missing.conf", &s, &warning);
    EXPECT_EQ(warning, "") << "missing: the defaults, quietly";
    EXPECT_EQ(s, WindowSettings{});
    fs::create_directory(dir + "/folder.conf");
    std::ofstream(dir + "/big.conf") << "scale = 3\n" << std::string(70000, '#') << "\n";
    const std::string game_ini("\x03\0\x20\x02\x05\0\x01\0", 8);
    { std::ofstream(dir + "/GAME.INI", std::ios::binary) << game_ini; }
    std::vector<const char*> names = {"folder.conf"};
#ifndef _WIN32
    // FIFOs, devices in the file system and links made here are POSIX's.
    mkfifo((dir + "/fifo.conf").c_str(), 0644);
    std::error_code ec;
    fs::create_symlink("/dev/zero", dir + "/zero.conf", ec);
    fs::create_symlink("GAME.INI", dir + "/ini.conf", ec);
    names.insert(names.end(), {"fifo.conf", "zero.conf"});
#else
    fs::copy_file(dir + "/GAME.INI", dir + "/ini.conf", fs::copy_options::overwrite_existing);
#endif
    names.insert(names.end(), {"big.conf", "ini.conf"});
    const std::string big = testsupport::read_text(dir + "/big.conf");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        host::load_settings(path, &s, &warning);
        EXPECT_NE(warning.find(std::string("cannot read ") + path + ": "), std::string::npos) << warning;
        EXPECT_NE(warning.find("; using the default settings (the file is left as it is)"), std::string::npos)
            << warning;
        EXPECT_EQ(s, WindowSettings{});
        std::string error;
        EXPECT_FALSE(host::save_settings(path, {4, true, Scaling::Fit, ""}, &error));
        EXPECT_NE(error.find("the window settings are not saved: " + path + " cannot be read ("), std::string::npos)
            << error;
    }
    EXPECT_NE(warning.find("not a text file"), std::string::npos) << warning;
    EXPECT_EQ(testsupport::read_text(dir + "/GAME.INI"), game_ini);
    EXPECT_EQ(testsupport::read_text(dir + "/big.conf"), big);
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(lstat((dir + "/fifo.conf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((dir + "/zero.conf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
#endif
}

// Saving keeps the player's comments and order, changing values in place.
TEST(Settings, SavingKeepsThePlayersCommentsAndOrder) {
    std::string path = testsupport::scratch("settings_keep") + "/window.conf";
    std::ofstream(path, std::ios::binary) << "# mine\nfullscreen = no\n\n# big\nscale=3\nvolume = 7\n";
    std::string error;
    ASSERT_TRUE(host::save_settings(path, {4, true, Scaling::Integer, ""}, &error)) << error;
    EXPECT_EQ(testsupport::read_text(path),
              "# mine\nfullscreen = yes\n\n# big\nscale = 4\nvolume = 7\nscaling = integer\n");
}

#ifndef _WIN32
TEST(Settings, ScreenshotsGoToThePicturesFolderElseTheUsersDataFolderNeverTheCurrentOne) {
    std::string dir = testsupport::scratch("pictures");
    fs::create_directory(dir + "/Pictures");
    fs::create_directory(dir + "/config");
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
    {
        Env data("XDG_DATA_HOME", (dir + "/data").c_str());
        EXPECT_EQ(host::screenshots_folder(), dir + "/data/vor2/screenshots");
    }
    {
        Env data("XDG_DATA_HOME", "relative");  // to be ignored
        EXPECT_EQ(host::screenshots_folder(), dir + "/.local/share/vor2/screenshots");
    }
    Env data("XDG_DATA_HOME", nullptr), no_home("HOME", nullptr), no_config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(host::screenshots_folder(), "") << "nowhere of the user's: no screenshot";
}
#endif

}  // namespace
