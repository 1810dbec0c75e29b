// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's converters keep the rule every writer keeps: an output that is
// one of the command's inputs, by any name (the same, through "..", a hard
// link, a symbolic link), is refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/kit_test_util.h"

namespace gamekit {
namespace {

namespace fs = std::filesystem;

TEST(KitOutputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    testsupport::TempFolder tmp;
    const std::string d = tmp.path;
    ASSERT_TRUE(fs::create_directory(d + "/k"));
    ASSERT_TRUE(fs::create_directory(d + "/sub"));
    const std::vector<std::string> inputs = {"a.png",       "k/a.gra", "SND1.WAV", "SND2.WAV",  "o.arc", "INSTALL.R16",
                                             "ASCII16.FON", "pt.txt",  "pal.txt",  "trace.txt", "X.ARC"};
    for (const std::string& n : inputs) write_bytes(d + "/" + n, std::vector<uint8_t>(n.begin(), n.end()));
#ifndef _WIN32
    fs::create_symlink("o.arc", d + "/ol.arc");  // links made here are POSIX's
#endif
    fs::create_hard_link(d + "/a.png", d + "/hard.png");
    // An archive holding a member named as the archive itself.
    ASSERT_EQ(run_gamekit("arc pack " + d + "/sub/X.ARC " + d + "/X.ARC").status, 0);
    const std::vector<uint8_t> packed = read_bytes(d + "/sub/X.ARC");

    const std::string here = d.substr(d.rfind('/') + 1);
    const std::string commands[] = {
        "pi encode a.png a.png",
        "pi encode a.png hard.png",
        "pi decode k/a.gra ./../" + here + "/k/a.gra",
        "arc pack SND1.WAV SND1.WAV SND2.WAV",
#ifndef _WIN32
        "arc pack ol.arc o.arc",
#endif
        "arc extract sub/X.ARC sub",
        "r16 decode INSTALL.R16 ./INSTALL.R16",
        "r16 encode --palette pal.txt a.png pal.txt",
        "font preview ASCII16.FON ASCII16.FON",
        "pathtable pt.txt pt.txt",
        "vga-replay trace.txt --planes trace.txt",
    };
    for (const std::string& c : commands) {
        SCOPED_TRACE(c);
#ifdef _WIN32
        const std::string cd = "cd /d \"" + d + "\" && ";  // the command interpreter changes drives only so
#else
        const std::string cd = "cd " + d + " && ";
#endif
        RunResult r = testsupport::run_shell(cd + testsupport::bin("gamekit") + " " + c);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("(an output never replaces an input or another output)"), std::string::npos)
            << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
        for (const std::string& n : inputs)
            EXPECT_EQ(read_bytes(d + "/" + n), std::vector<uint8_t>(n.begin(), n.end())) << n << " kept";
        EXPECT_EQ(read_bytes(d + "/sub/X.ARC"), packed);
    }
}

#ifndef _WIN32
// Links made here are POSIX's.
// A command given a folder writes only inside it: a name there that is a
// link to a file outside is refused, and the file outside stays as it was.
TEST(KitOutputs, ACommandWritesOnlyInsideTheFolderItWasGiven) {
    testsupport::TempFolder tmp;
    const std::string d = tmp.path, game = d + "/game", outside = d + "/outside.txt";
    ASSERT_TRUE(fs::create_directory(game));
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    write_bytes(outside, kept);
    write_bytes(d + "/A.TXT", {'a'});
    ASSERT_EQ(run_gamekit("arc pack " + d + "/a.arc " + d + "/A.TXT").status, 0);
    struct Case {
        const char* link;  // in the game folder, to the file outside
        std::string command;
    } cases[] = {
        {"GAME.INI", "game-ini " + game + " --device 3"},
        {"A.TXT", "arc extract " + d + "/a.arc " + game},
        {"quen.fnt", "demo " + game + " --force"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string link = game + "/" + c.link;
        fs::create_symlink("../outside.txt", link);
        RunResult r = run_gamekit(c.command);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("cannot write " + link + ": it is a link to "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(", outside " + game), std::string::npos) << r.output;
        EXPECT_EQ(read_bytes(outside), kept);
        ASSERT_TRUE(fs::remove(link));
    }
}

#endif

}  // namespace
}  // namespace gamekit
