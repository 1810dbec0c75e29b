// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes from outside (folder and file names, archive members, lines of a
// script or a table) reach the terminal only as text: each message that
// quotes one, in the programs and the kit, shows an ESC as "^[" and never
// sends it, so a name cannot re-title the terminal or hide what it says.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamekit/arc.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

#ifndef _WIN32
// Control characters in file names are POSIX's: Windows refuses them.
TEST(OutsideBytes, EveryMessageShowsAnEscInANameAsText) {
    testsupport::TempFolder tmp;
    const std::string d = tmp.path;
    const std::string esc = "e\x1b]0;T\x07x";  // a terminal's "set the title" sequence
    const std::string folder = d + "/" + esc;  // empty: the programs find nothing in it
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    write_bytes(d + "/keys.txt", std::vector<uint8_t>{'1', 's', ' ', 'k', 'e', 'y', ' ', 0x1b, '\n'});
    const std::string sheet = "FILE \"T" + esc + ".WAV\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    write_bytes(d + "/disc.cue", std::vector<uint8_t>(sheet.begin(), sheet.end()));
    const std::string table = "A" + esc + " .\\\n";
    write_bytes(d + "/pt.txt", std::vector<uint8_t>(table.begin(), table.end()));
    // An archive whose one (empty) member has the sequence for a name.
    std::vector<uint8_t> arc(kArcDataStart, 0);
    std::memcpy(&arc[4], esc.data(), esc.size());
    arc[16] = uint8_t(kArcDataStart & 0xFF), arc[17] = uint8_t(kArcDataStart >> 8);
    write_bytes(d + "/m.arc", arc);

    const std::string q = "'" + folder + "'";
    const std::string cases[] = {
        // The hint after the program's own message, and the one before any run.
        testsupport::bin("opening") + " --headless --data " + q,
        testsupport::bin("play") + " --headless --data " + q,
        testsupport::bin("opening") + " --headless --data " + d + " --report " + q + "/x/r.json",
        testsupport::bin("opening") + " --headless --data " + d + " --input " + d + "/keys.txt",
        testsupport::bin("opening") + " --headless --data " + d + " --cd " + d + "/disc.cue",
        testsupport::bin("gamekit") + " arc list " + d + "/m.arc",
        testsupport::bin("gamekit") + " arc extract " + d + "/m.arc " + d,
        testsupport::bin("gamekit") + " pathtable " + d + "/pt.txt " + d + "/FILE.COM",
        testsupport::bin("gamekit") + " game-ini " + q,
        testsupport::bin("gamekit") + " pi decode " + q + ".gra " + d + "/a.png",
        testsupport::bin("gamekit") + " '" + esc + "'",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        RunResult r = testsupport::run_shell(c + " </dev/null");
        EXPECT_GE(r.status, 0) << "ended by itself";
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\x07'), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("^[]0;T^Gx"), std::string::npos) << r.output;
    }
}

#endif

}  // namespace
}  // namespace gamekit
