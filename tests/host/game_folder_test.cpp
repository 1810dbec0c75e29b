// SPDX-License-Identifier: GPL-2.0-or-later
// The game folder and the disc found without --data and --cd, in the order a
// player would put them, and the account of every place looked at when none
// holds the game's files: on the functions and on the built programs.
#include "host/game_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/environment.h"
#include "support/host_test_util.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

void game_files(const std::string& dir, const char* name = "INSTALL.BIN") {
    fs::create_directories(dir);
    std::ofstream(dir + "/" + name) << "x";
}

#ifndef _WIN32
// The places searched here are the XDG folders of POSIX systems.
// The environment and current folder of one case, put back afterwards.
class Place {
public:
    Place(const std::string& cwd, std::initializer_list<std::pair<const char*, std::string>> vars) {
        old_cwd_ = fs::current_path();
        fs::current_path(cwd);
        for (const char* v : {"VOR2_DATA", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
            const char* now = std::getenv(v);
            saved_.push_back({v, now ? std::optional<std::string>(now) : std::nullopt});
            testsupport::set_env(v, nullptr);
        }
        for (const auto& [k, v] : vars) testsupport::set_env(k, v.c_str());
    }
    ~Place() {
        fs::current_path(old_cwd_);
        for (const auto& [k, v] : saved_) testsupport::set_env(k, v ? v->c_str() : nullptr);
    }

private:
    fs::path old_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(GameFolder, TheFirstPlaceThatHoldsTheGameFilesInOrder) {
    const std::string root = fs::weakly_canonical(testsupport::scratch("gamefolder")).string();
    const std::string here = root + "/here", env = root + "/env", home = root + "/home", data = root + "/data",
                      sys1 = root + "/sys1", sys2 = root + "/sys2", dropped = root + "/dropped";
    for (const std::string& d : {here, env, home + "/vor2/game", sys1, sys2 + "/vor2/game"}) fs::create_directories(d);
    game_files(sys2 + "/vor2/game", "FILE.COM");  // either file, in any case
    const std::string dirs = sys1 + ":relative/ignored:" + sys2 + "/";
    struct Case {
        const char* what;
        std::vector<std::string> holding;  // folders given the game's files for this case
        std::string remembered;
        std::string found;
        size_t places;  // looked at, the found one included
    } cases[] = {
        {"only the last data dir", {}, "", sys2 + "/vor2/game", 5},
        {"$XDG_DATA_HOME before the data dirs", {data + "/vor2/game"}, "", data + "/vor2/game", 3},
        {"the remembered folder before those", {data + "/vor2/game", dropped}, dropped, dropped, 3},
        {"$VOR2_DATA before the remembered one", {env, dropped}, dropped, env, 2},
        {"the current folder first", {here, env}, "", here, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& d : {here, env, data + "/vor2/game", dropped}) fs::remove_all(d);
        fs::create_directories(here);
        for (const std::string& d : c.holding) game_files(d);
        Place p(here, {{"VOR2_DATA", env}, {"XDG_DATA_HOME", data}, {"XDG_DATA_DIRS", dirs}, {"HOME", home}});
        host::GameFolderSearch s = host::find_game_folder(c.remembered);
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.places.size(), c.places);
        EXPECT_EQ(s.places.back().why_not, "");
    }
    // None: every place, in order, with why it was not taken, and what to do.
    fs::remove_all(sys2);
    fs::remove_all(here);
    fs::create_directories(here);
    Place p(here, {{"XDG_DATA_DIRS", sys1 + ":" + sys2}, {"HOME", home}});
    host::GameFolderSearch s = host::find_game_folder();
    EXPECT_EQ(s.found, "");
    const std::string m = host::not_found_message("vor2-setup", s);
    EXPECT_EQ(m,
              "vor2-setup: no game folder found (one that holds INSTALL.BIN or file.com); looked in, in order:\n"
              "  the current folder: " +
                  here +
                  " (no INSTALL.BIN or file.com in it)\n"
                  "  $VOR2_DATA (not set)\n"
                  "  ~/.local/share/vor2/game: " +
                  home +
                  "/.local/share/vor2/game (no such folder)\n"
                  "  $XDG_DATA_DIRS:\n"
                  "    " +
                  sys1 +
                  "/vor2/game (no such folder)\n"
                  "    " +
                  sys2 +
                  "/vor2/game (no such folder)\n"
                  "Give the game folder as --data DIR, or put the game's files in one of these folders;\n"
                  "for a demo folder where it is found: vor2-kit demo " +
                  home + "/.local/share/vor2/game\n");
}

// A folder the player named that is not the game folder is named with why
// when a later place wins; the usual misses (the current folder, folders
// not there) are not.
TEST(GameFolder, AFolderNamedButPassedOverIsSaidWithWhy) {
    const std::string root = fs::weakly_canonical(testsupport::scratch("gamefolder-passed")).string();
    const std::string here = root + "/here", env = root + "/env", data = root + "/data";
    for (const std::string& d : {here, env}) fs::create_directories(d);
    game_files(data + "/vor2/game");
    Place p(here, {{"VOR2_DATA", env}, {"XDG_DATA_HOME", data}, {"XDG_DATA_DIRS", root + "/none"}});
    host::GameFolderSearch s = host::find_game_folder(root + "/gone");
    EXPECT_EQ(s.found, data + "/vor2/game");
    EXPECT_EQ(host::passed_over(s), "passed over $VOR2_DATA (" + env + "): no INSTALL.BIN or file.com in it");
    testsupport::set_env("VOR2_DATA", (root + "/missing").c_str());
    EXPECT_EQ(host::passed_over(host::find_game_folder()), "");
}
#endif

// What a drop onto the first-run window stands for: the game folder, the
// folder of a dropped file, or a folder without the game's files, named.
TEST(GameFolder, ADroppedFileMeansItsFolderAndAFolderWithoutTheGameIsNotTaken) {
    const std::string root = fs::weakly_canonical(testsupport::scratch("gamefolder-drop")).string();
    game_files(root + "/game");
    std::ofstream(root + "/game/README.TXT") << "x";
    fs::create_directories(root + "/photos");
    std::ofstream(root + "/photos/cat.png") << "x";
    const struct {
        std::string dropped, folder, why;
    } cases[] = {
        {root + "/game", root + "/game", ""},
        {root + "/game/README.TXT", root + "/game", ""},
        {root + "/photos", root + "/photos",
         root + "/photos is not the game folder (no INSTALL.BIN or file.com in it)"},
        {root + "/photos/cat.png", root + "/photos", root + "/photos is not the game folder (no INSTALL.BIN"},
        {root + "/gone", root + "/gone", root + "/gone is not the game folder (no such folder)"},
    };
    for (const auto& c : cases) {
        std::string folder, why = host::dropped_folder(c.dropped, &folder);
        EXPECT_EQ(folder, c.folder) << c.dropped;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(why.empty(), c.why.empty()) << why;
    }
}

TEST(GameFolder, TheDiscIsTheOneCueSheetOfTheCdFolderElseOfTheTop) {
    const std::string dir = testsupport::scratch("gamefolder-cd");
    struct Case {
        std::vector<std::string> sheets;
        std::string found;  // relative to dir
        bool note;
    } cases[] = {
        {{}, "", false},
        {{"top.cue"}, "top.cue", false},
        {{"cd/disc.cue", "top.cue"}, "cd/disc.cue", false},
        {{"CD/Disc.CUE"}, "CD/Disc.CUE", false},
        {{"cd/a.cue", "cd/b.cue"}, "", true},
        {{"a.cue", "b.cue"}, "", true},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string& s : c.sheets) {
            fs::create_directories(fs::path(dir + "/" + s).parent_path());
            std::ofstream(dir + "/" + s) << "FILE \"T.WAV\" WAVE\n";
        }
        std::string note, found = host::find_cue_sheet(dir, &note), want = c.found.empty() ? "" : dir + "/" + c.found;
#ifdef _WIN32
        // A case-blind folder: cd/ is CD/, either spelling names the sheet.
        for (std::string* name : {&found, &want})
            std::transform(name->begin(), name->end(), name->begin(),
                           [](unsigned char ch) { return char(std::tolower(ch)); });
#endif
        EXPECT_EQ(found, want);
        EXPECT_EQ(!note.empty(), c.note) << note;
        if (c.note) {
            EXPECT_NE(note.find("give one as --cd FILE.cue"), std::string::npos) << note;
        }
    }
}

#ifndef _WIN32
// Where the message says to look is the XDG folders of POSIX systems.
testsupport::RunResult shell(const std::string& cmd) { return testsupport::run_shell(cmd); }

// The built programs, from a shell in a folder that is no game folder.
TEST(GameFolder, AProgramWithoutDataSaysWhereItLookedOrSaysTheFolderAndDiscItFound) {
    const std::string root = fs::weakly_canonical(testsupport::scratch("gamefolder-run")).string();
    const std::string home = root + "/home";
    fs::create_directories(home);
    const std::string env = "cd " + root + " && env -u VOR2_DATA -u XDG_DATA_HOME HOME=" + home +
                            " XDG_CONFIG_HOME=" + home + "/config XDG_DATA_DIRS=" + root + "/share ";
    testsupport::RunResult r = shell(env + testsupport::bin("setup") + " --headless");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("vor2-setup: no game folder found", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("$XDG_DATA_DIRS: " + root + "/share/vor2/game (no such folder)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("vor2-kit demo " + home + "/.local/share/vor2/game"), std::string::npos) << r.output;

    // The demo folder where the message says: found, and its disc said once.
    fs::create_directories(home + "/.local/share/vor2");
    testsupport::copy_demo(home + "/.local/share/vor2/game");
    r = shell(env + testsupport::bin("opening") + " --headless --limit 1s");
    const std::string& out = r.output;
    EXPECT_EQ(r.status, 124) << out;
    const std::string game = home + "/.local/share/vor2/game";
    EXPECT_NE(out.find("vor2-opening: the game folder: " + game + " (~/.local/share/vor2/game)\n"), std::string::npos)
        << out;
    const std::string disc = "vor2-opening: the disc in the CD-ROM drive: " + game + "/cd/disc.cue\n";
    EXPECT_NE(out.find(disc), std::string::npos) << out;
    EXPECT_EQ(out.find(disc), out.rfind(disc)) << "said once";
}
#endif

}  // namespace
