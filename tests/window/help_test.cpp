// SPDX-License-Identifier: GPL-2.0-or-later
// What each program's --help tells a player: its purpose, its own DOS
// arguments, the host keys and where the settings file is; and the manual
// pages that cmake --install puts in place say the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// Runs the programs' --help and the installed manual pages through the shell and searches the text
// for what a player needs. output_of is the base of it all: it collects a command's standard
// output to the end and then stores the exit status, or -1 if the command did not exit normally.
// Error output is caught only where the command itself says 2>&1. The help test goes through
// help(), while the manual test first installs the pages under a prefix of its own and then
// formats them with groff.
std::string output_of(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string help(const std::string& program, int* status) {
    return output_of("env XDG_CONFIG_HOME=/tmp/where-settings-live " + testsupport::bin(program) + " --help 2>&1",
                     status);
}

TEST(Help, EachProgramSaysWhatItIsItsDosArgumentsTheKeysAndTheSettingsFile) {
    struct Case {
        const char* program;
        std::vector<const char*> own;  // its purpose and DOS arguments
    } cases[] = {
        {"opening", {"The game's timed opening", "/F ", "/M ", "/Sn or /Oxxxxxn", "device code 4 or 5"}},
        {"setup", {"The game's sound set-up", "GAME.INI and PLAY.BAT", "takes no DOS arguments"}},
        {"play", {"Runs the game folder's PLAY.BAT", "%1-%9"}},
    };
    for (const Case& c : cases) {
        int status = -1;
        std::string out = help(c.program, &status);
        EXPECT_EQ(status, 0) << c.program;
        EXPECT_EQ(out.rfind("usage: " + testsupport::installed_name(c.program) + " ", 0), 0u) << out;
        for (const char* text : c.own) EXPECT_NE(out.find(text), std::string::npos) << c.program << ": " << text;
        for (const char* text : {"Alt+Enter", "PrintScreen", "Pause", "--scaling integer|fit", "--windowed",
                                 "Settings file: /tmp/where-settings-live/vor2/window.conf\n"})
            EXPECT_NE(out.find(text), std::string::npos) << c.program << ": " << text;
        // -h is --help, not a DOS argument that starts the game; -V the version.
        int short_status = -1;
        EXPECT_EQ(output_of("env XDG_CONFIG_HOME=/tmp/where-settings-live " + testsupport::bin(c.program) + " -h 2>&1",
                            &short_status),
                  out);
        EXPECT_EQ(short_status, 0);
        for (const char* version : {" -V", " --version"})
            EXPECT_EQ(output_of(testsupport::bin(c.program) + version + " 2>&1", &status),
                      testsupport::installed_name(c.program) + " 0.1.0\n")
                << c.program << version;
    }
    // The kit the same way.
    int status = -1;
    for (const char* version : {" -V", " --version"})
        EXPECT_EQ(output_of(testsupport::bin("gamekit") + version + " 2>&1", &status), "vor2-kit 0.1.0\n") << version;
    std::string kit = output_of(testsupport::bin("gamekit") + " -h 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(kit.find("-V, --version"), std::string::npos) << kit;
}

TEST(ManualPages, InstalledForEachProgramAndSayingWhatHelpSays) {
    std::string prefix = testing::TempDir() + "man-install." + std::to_string(getpid());
    int status = -1;
    std::string out =
        output_of("cmake --install " + std::string(BIN_DIR) + "/.. --component man --prefix " + prefix, &status);
    ASSERT_EQ(status, 0) << out;
    for (const char* program : {"setup", "opening", "play"}) {
        std::string page = prefix + "/share/man/man6/" + testsupport::installed_name(program) + ".6.gz";
        // No groff warning with every warning on; the text on long lines, so
        // that no wrap or hyphen splits what is looked for.
        std::string warnings = output_of("zcat " + page + " | groff -man -Tutf8 -ww -z 2>&1", &status);
        EXPECT_EQ(status, 0) << page;
        EXPECT_EQ(warnings, "") << page;
        std::string text = output_of("zcat " + page + " | groff -man -Tutf8 -rLL=1000n | col -b", &status);
        for (const char* want : {"NAME", "OPTIONS", "Alt+Enter", "PrintScreen", "Pause", "--scaling integer|fit",
                                 "vor2/window.conf", "--verbose", "--record-scale", "EXIT STATUS",
                                 "0 when the window was closed", "GAME FOLDER", "$VOR2_DATA", "$XDG_DATA_DIRS"})
            EXPECT_NE(text.find(want), std::string::npos) << program << ": " << want;
    }
    std::string opening = output_of(
        "zcat " + prefix + "/share/man/man6/vor2-opening.6.gz | groff -man -Tutf8 -rLL=1000n | col -b", &status);
    for (const char* want : {"/F", "/M", "/Sn", "device code 4 or 5"})
        EXPECT_NE(opening.find(want), std::string::npos) << want;
    // The kit's page, in section 1, names each of its commands.
    const std::string kit = prefix + "/share/man/man1/vor2-kit.1.gz";
    EXPECT_EQ(output_of("zcat " + kit + " | groff -man -Tutf8 -ww -z 2>&1", &status), "") << kit;
    EXPECT_EQ(status, 0) << kit;
    std::string text = output_of("zcat " + kit + " | groff -man -Tutf8 -rLL=1000n | col -b", &status);
    for (const char* want :
         {"demo DIR", "game-ini DIR", "font preview FILE OUT.png", "--kind", "icon SIZE OUT.png", "pi encode",
          "r16 encode", "arc pack", "pathtable IN.txt", "vga-replay TRACE", "EXIT STATUS"})
        EXPECT_NE(text.find(want), std::string::npos) << "vor2-kit: " << want;
}

}  // namespace
