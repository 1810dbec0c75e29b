// SPDX-License-Identifier: GPL-2.0-or-later
// What cmake --install puts in place and what the Debian package holds, as
// a desktop and a player meet them: the desktop entries and the metainfo
// pass their validators, the icon is there at every size, and the unpacked
// package's programs run on a demo folder that its own kit makes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/host_test_util.h"
#include "support/report_json.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

using Shell = testsupport::RunResult;
Shell sh(const std::string& cmd) { return testsupport::run_shell(cmd); }

const std::string kBuild = std::string(BIN_DIR) + "/..";

// A PNG's width and height from its header, or 0 x 0.
std::pair<int, int> png_size(const std::string& path) {
    std::string b = testsupport::read_text(path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return int(uint8_t(b[at])) << 24 | int(uint8_t(b[at + 1])) << 16 | int(uint8_t(b[at + 2])) << 8 |
               uint8_t(b[at + 3]);
    };
    return {be32(16), be32(20)};
}

TEST(Install, DesktopEntriesMetainfoIconsAndManualPagesPassTheirChecks) {
    const std::string prefix = testsupport::scratch("install") + "/usr";
    Shell r = sh("cmake --install " + kBuild + " --prefix " + prefix);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* program : {"games/vor2-setup", "games/vor2-opening", "games/vor2-play", "games/vor2-kit"})
        EXPECT_TRUE(fs::exists(prefix + "/" + program)) << program;
    for (const char* page : {"man6/vor2-setup.6", "man6/vor2-opening.6", "man6/vor2-play.6", "man1/vor2-kit.1"})
        EXPECT_TRUE(fs::exists(prefix + "/share/man/" + page + ".gz")) << page;
    const std::string apps = prefix + "/share/applications/";
    for (const char* entry : {"org.vor2.vor2.desktop", "org.vor2.vor2.setup.desktop"}) {
        r = sh("desktop-file-validate " + apps + entry);
        EXPECT_EQ(r.status, 0) << entry << ": " << r.output;
        EXPECT_EQ(r.output, "") << entry;  // not even a hint
    }
    EXPECT_NE(testsupport::read_text(apps + "org.vor2.vor2.desktop").find("\nExec=vor2-play\n"), std::string::npos);
    EXPECT_NE(testsupport::read_text(apps + "org.vor2.vor2.setup.desktop").find("\nExec=vor2-setup\n"),
              std::string::npos);
    const std::string metainfo = prefix + "/share/metainfo/org.vor2.vor2.metainfo.xml";
    r = sh("appstreamcli validate --no-net " + metainfo);
    EXPECT_EQ(r.status, 0) << r.output;
    // Its id is the game's desktop entry's; its screenshots the build's own.
    const std::string info = testsupport::read_text(metainfo);
    EXPECT_NE(info.find("<id>org.vor2.vor2</id>"), std::string::npos);
    EXPECT_NE(info.find("<launchable type=\"desktop-id\">org.vor2.vor2.desktop</launchable>"), std::string::npos);
    for (const char* tag : {"<url type=\"homepage\">", "<developer id=", "/screenshots/setup.png</image>",
                            "/screenshots/opening.png</image>"})
        EXPECT_NE(info.find(tag), std::string::npos) << tag;
    for (const char* shot : {"setup", "opening"})
        EXPECT_EQ(png_size(kBuild + "/screenshots/" + shot + ".png"), std::make_pair(640, 480)) << shot;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string png =
            prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vor2.png";
        EXPECT_EQ(png_size(png), std::make_pair(size, size)) << png;
    }
    const std::string svg = testsupport::read_text(prefix + "/share/icons/hicolor/scalable/apps/vor2.svg");
    EXPECT_NE(svg.find("<svg "), std::string::npos);
}

TEST(Install, TheDebianPackageUnpackedRunsOnTheDemoFolderItsKitMakes) {
    const std::string dir = testsupport::scratch("package");
    Shell r = sh("cd " + kBuild + " && cpack -G DEB -B " + dir + "/out");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string found;
    for (const auto& e : fs::directory_iterator(dir + "/out"))
        if (e.path().extension() == ".deb") found = e.path().string();
    ASSERT_NE(found, "") << r.output;
    // Its dependencies come from the programs' shared libraries.
    r = sh("dpkg-deb -f " + found + " Depends");
    EXPECT_EQ(r.status, 0);
    for (const char* lib : {"libsdl2-2.0-0", "libsndfile1", "libsamplerate0", "libpng16-16", "libc6"})
        EXPECT_NE(r.output.find(lib), std::string::npos) << lib << " in " << r.output;
    ASSERT_EQ(sh("dpkg-deb -x " + found + " " + dir + "/root").status, 0);
    // Debian's own checks: no error and no warning.
    r = sh("lintian --allow-root --fail-on error,warning " + found);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("E: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("W: "), std::string::npos) << r.output;

    // The unpacked programs, headless, on a demo folder where they look for one.
    const std::string bin = dir + "/root/usr/games/", home = dir + "/home", game = home + "/data/vor2/game";
    const std::string env = "cd " + dir + " && env -u VOR2_DATA HOME=" + home + " XDG_DATA_HOME=" + home +
                            "/data XDG_CONFIG_HOME=" + home + "/config ";
    r = sh(env + bin + "vor2-kit demo " + game);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ofstream(dir + "/keys.txt") << "1s key Up\n1.5s key Enter\n2s key Enter\n2.5s key Enter\n3s key Enter\n";
    r = sh(env + bin + "vor2-setup --headless --input " + dir + "/keys.txt --limit 60s");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("the game folder: " + game), std::string::npos) << r.output;
    std::string ini = testsupport::read_text(game + "/GAME.INI");
    ASSERT_GE(ini.size(), 2u);
    EXPECT_EQ(ini[0], 3) << "SOUND BLASTER";
    EXPECT_TRUE(fs::exists(game + "/PLAY.BAT"));
    r = sh(env + bin + "vor2-play --headless --limit 45s --report " + dir + "/report.json");
    EXPECT_EQ(r.status, 0) << r.output;  // PLAY.BAT ends by itself after the opening
    EXPECT_NE(r.output.find("the disc in the CD-ROM drive: " + game + "/cd/disc.cue"), std::string::npos) << r.output;
    // The opening ran its whole length (about 39 s) before PLAY.BAT went on.
    const testsupport::Json report = testsupport::read_report(dir + "/report.json");
    EXPECT_EQ(report["ended"], "program exit") << report;
    EXPECT_GE(testsupport::report_number(report, "machine_ms"), 39000) << report;
    EXPECT_LT(testsupport::report_number(report, "machine_ms"), 40000) << report;
}

}  // namespace
