// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamekit/arc.h"
#include "gamekit/pathtable.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// Checks two gamekit commands, the one for archives and the one for path tables, from both ends.
// Some tests run the built program on files in a scratch folder and compare exit status, output
// and resulting bytes; others call the builders directly with tables of bad input. A refusal is
// checked by a fragment of its message, so that input turned down for another reason does not
// pass.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// gtest builds the fixture anew for each test, so no test sees another's files.
struct ArcCommandTest : ::testing::Test {
    testsupport::TempFolder dir;
    std::string at(const std::string& n) const { return dir.path + "/" + n; }
};

TEST_F(ArcCommandTest, PackListExtractRoundTrip) {
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
    write_bytes(at("a.txt"), bytes("alpha"));
    write_bytes(at("ABCDEFGH.GRA"), big);
    write_bytes(at("EMPTY"), {});
    RunResult r =
        run_gamekit("arc pack " + at("OUT.ARC") + " " + at("a.txt") + " " + at("ABCDEFGH.GRA") + " " + at("EMPTY"));
    ASSERT_EQ(r.status, 0) << r.output;

    // The layout: header, directory, data back to back in argument order.
    std::vector<uint8_t> arc = read_bytes(at("OUT.ARC"));
    ASSERT_EQ(arc.size(), kArcDataStart + 5 + big.size());
    auto entry = [&](int i) { return arc.data() + 4 + i * kArcEntryBytes; };
    auto num = [](const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(0)), 6), std::string("A.TXT\0", 6));
    EXPECT_EQ(num(entry(0) + 12), kArcDataStart);
    EXPECT_EQ(num(entry(0) + 16), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(1)), 12), "ABCDEFGH.GRA");  // no terminator
    EXPECT_EQ(num(entry(1) + 12), kArcDataStart + 5);
    EXPECT_EQ(num(entry(2) + 16), 0u);
    EXPECT_EQ(entry(3)[0], 0);  // free

    r = run_gamekit("arc list " + at("OUT.ARC"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "A.TXT                 5\nABCDEFGH.GRA      70000\nEMPTY                 0\n");

    std::filesystem::create_directory(at("x"));
    r = run_gamekit("arc extract " + at("OUT.ARC") + " " + at("x"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(at("x/A.TXT")), bytes("alpha"));
    EXPECT_EQ(read_bytes(at("x/ABCDEFGH.GRA")), big);
    EXPECT_TRUE(exists(at("x/EMPTY")));

    std::filesystem::create_directory(at("y"));
    r = run_gamekit("arc extract " + at("OUT.ARC") + " " + at("y") + " a.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(at("y/A.TXT")), bytes("alpha"));
    EXPECT_FALSE(exists(at("y/ABCDEFGH.GRA")));
    r = run_gamekit("arc extract " + at("OUT.ARC") + " " + at("y") + " NONE.TXT");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no member 'NONE.TXT'"), std::string::npos) << r.output;
}

TEST(ArcBuild, RefusesWhatTheDirectoryCannotHold) {
    std::vector<ArcMember> many(513);
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "M" + std::to_string(i);
    // Each case breaks one rule. ABCDEFGHI.TXT has 13 characters, one too many for the field,
    // while ABCDEFGHI.TX fits in 12 and fails only on the part before the dot. The last pair is
    // equal once case is ignored.
    const struct {
        std::vector<ArcMember> members;
        const char* says;
    } cases[] = {
        {{{"ABCDEFGHI.TXT", {}}}, "13th name character"},
        {many, "513th member"},
        {{{"ABCDEFGHI.TX", {}}}, "more than 8 characters before the dot"},
        {{{"A.TEXT", {}}}, "more than 3 characters after the dot"},
        {{{"A B.TXT", {}}}, "the character ' '"},
        {{{"A.B.C", {}}}, "more than one dot"},
        {{{".TXT", {}}}, "no name before the dot"},
        {{{"A.TXT", {}}, {"a.txt", {}}}, "given twice"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(arc_build(c.members, &out, &error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // One member fewer shows that the limit is exactly 512, not merely somewhere below 513.
    many.pop_back();
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(arc_build(many, &out, &error)) << error;  // 512 fit
}

TEST_F(ArcCommandTest, RefusalsWriteNothing) {
    write_bytes(at("ABCDEFGHI.TXT"), bytes("x"));
    write_bytes(at("OLD.ARC"), bytes("old"));
    RunResult r = run_gamekit("arc pack " + at("OLD.ARC") + " " + at("ABCDEFGHI.TXT"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("13th name character"), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(at("OLD.ARC")), bytes("old"));                              // untouched
    // Two files are the ones written above, so a partial archive left behind would raise the
    // count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);  // no temporary left

    // A file too short for a directory, and one whose entry points outside it.
    r = run_gamekit("arc list " + at("OLD.ARC"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("too short"), std::string::npos) << r.output;
    // An image of exactly header and directory, all entries free, passes the length check, so that
    // the entry itself is what gets refused.
    std::vector<uint8_t> arc(kArcDataStart, 0);
    std::memcpy(&arc[4], "X.DAT", 5);
    // Byte 16 is 4 + 12, the low byte of the first entry's data offset.
    arc[16] = 0xFF, arc[17] = 0xFF;  // data at 65535, past the end
    write_bytes(at("BAD.ARC"), arc);
    std::filesystem::create_directory(at("out"));
    r = run_gamekit("arc extract " + at("BAD.ARC") + " " + at("out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("outside the file"), std::string::npos) << r.output;
    // A stored name that is not a DOS name is never made into a host path.
    std::memcpy(&arc[4], "../EVIL\0\0\0\0\0", 12);
    arc[16] = 0;
    write_bytes(at("BAD.ARC"), arc);
    r = run_gamekit("arc extract " + at("BAD.ARC") + " " + at("out"));
    EXPECT_EQ(r.status, 1);
    // Seen from the folder out, the stored name leads to EVIL beside it, so that place is checked
    // as well as the folder.
    EXPECT_FALSE(exists(at("EVIL")));
    EXPECT_TRUE(std::filesystem::is_empty(at("out")));
}

// ---- path table --------------------------------------------------------------------------

TEST_F(ArcCommandTest, PathTableFromText) {
    // The text mixes CRLF and LF line ends, a comment, an empty line, leading blanks and several
    // spaces between name and value. Once the C++ escapes are read, the first value is a dot with
    // two backslashes, of which the table keeps one; the single ones in the last value stay as
    // they are.
    write_bytes(at("table.txt"), bytes("# floppy set\r\n"
                                       "0001_A.gra .\\\\\r\n"
                                       "\n"
                                       "  0001_B.gra   C\n"
                                       "LOGO.GRA A:\\PIC\\\n"));
    RunResult r = run_gamekit("pathtable " + at("table.txt") + " " + at("FILE.COM"));
    ASSERT_EQ(r.status, 0) << r.output;
    // Names and values alternate, each ended by a NUL. The literal is split after each NUL because
    // the digits of a following 0001 would otherwise join the octal escape.
    static const char expect[] =
        "0001_A.gra\0.\\\0"
        "0001_B.gra\0C\0"
        "LOGO.GRA\0A:\\PIC\\";  // and its NUL
    // sizeof counts the literal's own terminator, which serves as the last value's NUL.
    EXPECT_EQ(read_bytes(at("FILE.COM")), bytes(std::string(expect, sizeof expect)));

    // A table without entries is valid and gives an empty file, not a refusal.
    write_bytes(at("none.txt"), bytes("# nothing on floppies\n"));
    r = run_gamekit("pathtable " + at("none.txt") + " " + at("EMPTY.COM"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(exists(at("EMPTY.COM")));
    EXPECT_EQ(read_bytes(at("EMPTY.COM")).size(), 0u);
}

TEST(PathTableBuild, Refusals) {
    std::string many;
    // Counting from 0 to 1600 inclusive makes 1601 lines, so the refusal falls on the last one.
    for (int i = 0; i <= 1600; ++i) many += "F" + std::to_string(i) + ".DAT .\\\n";
    // Line numbers count comment lines too, as the second case shows. The 91 x's alone stay under
    // 95; together with the five characters of A.GRA they make 96.
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"0001_A.gra\n", "line 1: '0001_A.gra' has no value"},
        {"# c\nLONGNAMEX.GRA .\\\n", "line 2: 'LONGNAMEX.GRA' is not a DOS file name"},
        {"A.GRA .\\ extra\n", "text after the value"},
        {"A.GRA .\\\na.gra C\n", "line 2: 'a.gra' is listed twice"},
        {"A.GRA " + std::string(91, 'x') + "\n", "longer than 95 characters"},
        {many, "line 1601: more than 1600 entries"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(pathtable_build(c.text, &out, &error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(ArcCommandTest, PathTableRefusalWritesNothing) {
    // The first line is good and the second bad, so a writer that put out entries as it read them
    // would leave a file behind.
    write_bytes(at("table.txt"), bytes("A.GRA .\\\nB.GRA\n"));
    RunResult r = run_gamekit("pathtable " + at("table.txt") + " " + at("FILE.COM"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("table.txt line 2: 'B.GRA' has no value"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(at("FILE.COM")));
}

}  // namespace
}  // namespace gamekit
