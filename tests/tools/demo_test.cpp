// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/demo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "gamekit/paint.h"
#include "gamekit/setup_fonts.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// Checks the paint helpers directly, and the demo and game-ini commands by running the built
// program and looking at exit status, output and files. The demo runs cover a new folder, one that
// cannot be made and one already in use; the new one is compared with the demo folder of the
// build. In these tests status 1 goes with a folder or file that cannot be used and 2 with wrong
// arguments. The steps within a test build on each other, as later runs work on the files that
// earlier ones left.
TEST(Paint, BayerMatrixIsAPermutationAndRampsAverageRight) {
    std::set<float> levels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) levels.insert(paint::bayer(x, y));
    EXPECT_EQ(levels.size(), 64u);
    EXPECT_EQ(paint::bayer(3, 5), paint::bayer(11, 13));  // tiles the plane
    const paint::Ramp ramp = {1, 2, 3};
    for (float t : {0.f, 0.1f, 0.25f, 0.5f, 0.8f, 1.f}) {
        float sum = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) sum += float(paint::ramp_colour(ramp, t, x, y) - 1);
        // The sum holds 64 ramp positions from 0 to 2, so dividing by 64 and by 2 brings it back
        // to the scale of t. For t = 0.25 a sum of 32 is exact: 32 / 64 / 2 = 0.25. The tolerance
        // of 1/64 allows the sum to be off by 2.
        EXPECT_NEAR(sum / 64 / 2, t, 1.f / 64) << t;
    }
}

TEST(Paint, PolygonFillsPixelCentresInside) {
    paint::Canvas c(10, 10);
    paint::fill_polygon(c, {{2, 3}, {6, 3}, {6, 5}, {2, 5}}, 7);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(c.at(x, y), (x >= 2 && x < 6 && y >= 3 && y < 5) ? 7 : 0) << x << "," << y;
}

// A fresh run (into a folder that is not there yet) against the build's
// demo folder: every file the same, byte for byte.
TEST(Demo, WritesTheSameFilesEveryRun) {
    testsupport::TempFolder a;
    const std::string fresh = a.path + "/data";
    auto r = run_gamekit("demo " + fresh);
    ASSERT_EQ(r.status, 0) << r.output;
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(DEMO_DIR)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = std::filesystem::relative(e.path(), DEMO_DIR).string();
        SCOPED_TRACE(rel);
        auto one = read_bytes(fresh + "/" + rel);
        EXPECT_EQ(one, read_bytes(e.path().string()));
        ++files;
    }
    for (const char* name : {"INSTALL.R16", "INSTALL.BIN", "ASCII16.FON", "GAME.INI", "0001_A.gra", "ROGOL2.gra"})
        EXPECT_TRUE(exists(fresh + "/" + name)) << name;
    EXPECT_GT(files, 20);
    const std::string b = DEMO_DIR;
    EXPECT_EQ(read_bytes(b + "/GAME.INI"), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0})) << "the CD music";
    EXPECT_EQ(read_bytes(b + "/ASCII16.FON").size(), kAscii16Bytes);
    auto bin = read_bytes(b + "/INSTALL.BIN");
    ASSERT_GE(bin.size(), 31u);
    EXPECT_EQ(bin[21], 5);  // the five characters of the device menu's title

    auto pic_file = read_bytes(b + "/INSTALL.R16");
    IndexedPicture pic;
    std::string error;
    ASSERT_TRUE(decode_r16(pic_file.data(), pic_file.size(), &pic, nullptr, &error)) << error;
    // The menu colours are distinct from black and from each other.
    std::set<uint32_t> menu;
    for (int i : {0, 2, 3, 6, 7, 9, 10, 14, 15})
        menu.insert(pic.colours[i].r << 16 | pic.colours[i].g << 8 | pic.colours[i].b);
    EXPECT_EQ(menu.size(), 9u);
}

TEST(Demo, RefusesAFolderItCannotMake) {
    testsupport::TempFolder dir;
    // A plain file stands where a parent folder would have to be, so making the folder fails
    // whatever rights the user running the test has.
    write_bytes(dir.path + "/file", {1});
    auto r = run_gamekit("demo " + dir.path + "/file/sub");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot create"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace gamekit

namespace gamekit {
namespace {

TEST(Demo, RefusesAFolderThatIsNotEmptyUnlessForcedAndSaysWhatItWrote) {
    testsupport::TempFolder dir;
    write_bytes(dir.path + "/GAME.INI", {3, 0, 0x20, 2, 5, 0, 1, 0});  // a player's Sound Blaster settings
    auto r = run_gamekit("demo " + dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("is not empty"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--force"), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(dir.path + "/GAME.INI"), (std::vector<uint8_t>{3, 0, 0x20, 2, 5, 0, 1, 0}));
    EXPECT_FALSE(exists(dir.path + "/INSTALL.R16"));

    r = run_gamekit("demo --force " + dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir.path + "/GAME.INI"), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0}));
    // Each part on a line of its own with the files it wrote, the disc's included.
    for (const char* line : {"settings", "GAME.INI", "INSTALL.R16", "0001_A.gra", "cd/disc.cue", "SND_DRV.BAT"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in:\n" << r.output;
}

// The demo's launcher is the one the set-up writes for a device without a
// music driver (NONE, and the CD music's code 4), byte for byte, so that the
// folder plays at once and after a set-up alike.
TEST(Demo, ItsPlayBatIsTheOneTheSetUpWritesWithoutAMusicDriver) {
    testsupport::TempFolder dir;
    const std::string data = dir.path + "/data";
    ASSERT_EQ(run_gamekit("demo " + data).status, 0);
    const std::vector<uint8_t> made = read_bytes(data + "/PLAY.BAT");
    std::filesystem::remove(data + "/PLAY.BAT");
    write_bytes(dir.path + "/keys.txt", {'1', 's', ' ', 'k', 'e', 'y', ' ', 'E', 'n', 't', 'e', 'r', '\n'});
    auto r = testsupport::run_program("setup",
                                      "--headless --limit 60s --data " + data + " --input " + dir.path + "/keys.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(data + "/GAME.INI")[0], 0) << "NONE";
    EXPECT_EQ(read_bytes(data + "/PLAY.BAT"), made);
}

// The settings command: what it shows, what it keeps and what it refuses.
TEST(GameIni, ShowsAndSetsFieldsKeepingEveryOtherByte) {
    testsupport::TempFolder dir;
    const std::vector<uint8_t> held = {3, 0, 0x20, 2, 5, 0, 1, 0, 'x', 'y'};
    write_bytes(dir.path + "/game.ini", held);  // DOS names: any case
    auto r = run_gamekit("game-ini " + dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* text : {"device  3  SOUND BLASTER", "port    220h", "irq     5", "dma     1"})
        EXPECT_NE(r.output.find(text), std::string::npos) << text << " in:\n" << r.output;
    EXPECT_EQ(read_bytes(dir.path + "/game.ini"), held);

    r = run_gamekit("game-ini " + dir.path + " --device 4 --dma 3");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("the opening plays the CD music"), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(dir.path + "/game.ini"), (std::vector<uint8_t>{4, 0, 0x20, 2, 5, 0, 3, 0, 'x', 'y'}));
    EXPECT_FALSE(exists(dir.path + "/GAME.INI.tmp"));

    const struct {
        std::string args;
        int status;
        const char* message;
    } bad[] = {
        {"--device 6", 2, "--device takes one of 0, 1, 2, 3, 4, 5"},
        {"--port 250", 2, "--port takes one of 210, 220, 230, 240"},
        {"--irq 5x", 2, "--irq takes one of 2, 5, 7"},
        {"--dma", 2, "--dma takes one of"},
        {"--colour 1", 2, "unexpected '--colour'"},
    };
    for (const auto& b : bad) {
        r = run_gamekit("game-ini " + dir.path + " " + b.args);
        EXPECT_EQ(r.status, b.status) << b.args;
        EXPECT_NE(r.output.find(b.message), std::string::npos) << r.output;
    }
    EXPECT_EQ(read_bytes(dir.path + "/game.ini"), (std::vector<uint8_t>{4, 0, 0x20, 2, 5, 0, 3, 0, 'x', 'y'}));

    // A file of 0 or 1 bytes is there: its size is said, and each field missing from it.
    for (size_t size : {0, 1}) {
        testsupport::TempFolder short_one;
        write_bytes(short_one.path + "/GAME.INI", std::vector<uint8_t>(size, 3));
        r = run_gamekit("game-ini " + short_one.path);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("GAME.INI (" + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                                ", of the 8 the set-up writes):\n  device  (not in the file)"),
                  std::string::npos)
            << r.output;
    }

    // No file: said so; setting a field makes one as a fresh installation has it.
    testsupport::TempFolder empty;
    r = run_gamekit("game-ini " + empty.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not there"), std::string::npos) << r.output;
    ASSERT_EQ(run_gamekit("game-ini " + empty.path + " --device 5").status, 0);
    EXPECT_EQ(read_bytes(empty.path + "/GAME.INI"), (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(run_gamekit("game-ini " + empty.path + "/none").status, 1);
}

}  // namespace
}  // namespace gamekit
