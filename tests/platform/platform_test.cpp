// SPDX-License-Identifier: GPL-2.0-or-later
// The platform layer as the rest of the tree relies on it, on whichever
// system the tests are built for: bytes come back as written, a file is
// known by its identity, a replacement leaves nothing beside it, names
// outside ASCII survive, the code pages convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/calendar.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "support/temp_folder.h"

namespace {

using platform::FileKind;

std::string read_all(const std::string& path) {
    int fd = platform::open_file(path, platform::kRead);
    EXPECT_GE(fd, 0) << path;
    std::string out;
    char buf[7];  // small reads: each must return exactly what is there
    for (long long n; fd >= 0 && (n = platform::read_file(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    if (fd >= 0) platform::close_file(fd);
    return out;
}

bool write_all(const std::string& path, const std::string& bytes, unsigned flags) {
    int fd = platform::open_file(path, platform::kWrite | platform::kCreate | flags);
    if (fd < 0) return false;
    bool ok = platform::write_file(fd, bytes.data(), bytes.size()) == (long long)bytes.size();
    return platform::close_file(fd) && ok;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    EXPECT_TRUE(platform::list_folder(dir, &names)) << dir;
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes a text mode would change or stop at (end of file 1Ah, CR LF,
// a lone LF, NUL) go through a handle and a stream as they are.
TEST(PlatformFiles, BytesComeBackAsWritten) {
    testsupport::TempFolder dir;
    const char raw[] = "INSTALL\x1A\r\n\n\0\x1A\xFF tail";
    const std::string bytes(raw, sizeof raw - 1);
    const std::string path = dir.at("bytes.bin");
    ASSERT_TRUE(write_all(path, bytes, platform::kTruncate));
    EXPECT_EQ(read_all(path), bytes);
    EXPECT_EQ(platform::file_info(path).size, int64_t(bytes.size()));

    std::FILE* f = platform::open_stream(path, "r");
    ASSERT_NE(f, nullptr);
    std::string streamed;
    for (int c; (c = std::fgetc(f)) != EOF;) streamed += char(c);
    std::fclose(f);
    EXPECT_EQ(streamed, bytes);

    int fd = platform::open_file(path, platform::kReadWrite);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::seek_file(fd, 0, SEEK_END), (long long)bytes.size());
    EXPECT_TRUE(platform::truncate_file(fd, 8));
    EXPECT_EQ(platform::file_info(fd).size, 8);
    platform::close_file(fd);
    EXPECT_EQ(read_all(path), bytes.substr(0, 8));
}

// Two spellings of one file are one file; two files with the same bytes are two.
TEST(PlatformFiles, AFileIsKnownByItsIdentityNotItsName) {
    testsupport::TempFolder dir;
    const std::string a = dir.put("a.txt", "same"), b = dir.put("b.txt", "same");
    const platform::FileInfo ia = platform::file_info(a), ib = platform::file_info(b);
    ASSERT_EQ(ia.kind, FileKind::kRegular);
    EXPECT_NE(ia.id, ib.id);
    EXPECT_EQ(platform::file_info(dir.path + "/./a.txt").id, ia.id);
    int fd = platform::open_file(a, platform::kRead);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::file_info(fd).id, ia.id);
    platform::close_file(fd);
    EXPECT_EQ(platform::file_info(dir.path).kind, FileKind::kFolder);
    EXPECT_EQ(platform::file_info(dir.at("none")).kind, FileKind::kMissing);
    EXPECT_FALSE(platform::exists(dir.at("none")));
}

// Replacing an existing file, and creating exclusively, leave exactly the
// files meant: no temporary beside them, nothing overwritten by accident.
TEST(PlatformFiles, AReplacementLeavesOnlyTheNewFile) {
    testsupport::TempFolder dir;
    const std::string target = dir.put("GAME.INI", "old");
    std::string temp;
    int fd = platform::make_temporary(target + ".tmp.", &temp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temp.rfind(target + ".tmp.", 0), 0u);
    EXPECT_EQ(platform::write_file(fd, "new", 3), 3);
    EXPECT_TRUE(platform::sync_file(fd));
    platform::close_file(fd);
    std::string other;
    int fd2 = platform::make_temporary(target + ".tmp.", &other);
    ASSERT_GE(fd2, 0);
    platform::close_file(fd2);
    EXPECT_NE(other, temp);
    EXPECT_TRUE(platform::remove_file(other));

    ASSERT_TRUE(platform::replace_file(temp, target));
    EXPECT_EQ(read_all(target), "new");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"GAME.INI"});
    // An exclusive creation over it fails and keeps it.
    EXPECT_FALSE(write_all(target, "lost", platform::kExclusive));
    EXPECT_EQ(read_all(target), "new");
}

// A folder and a file named in Japanese are made, listed, opened and
// resolved under their own names.
TEST(PlatformFiles, NamesOutsideAsciiSurvive) {
    testsupport::TempFolder dir;
    const std::string folder = dir.at("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");  // ゲーム
    ASSERT_TRUE(platform::make_folder(folder));
    EXPECT_TRUE(platform::is_folder(folder));
    ASSERT_TRUE(write_all(folder + "/\xE8\xA8\xAD\xE5\xAE\x9A.TXT", "x", platform::kTruncate));  // 設定.TXT
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"\xE8\xA8\xAD\xE5\xAE\x9A.TXT"});
    const std::string real = platform::resolved_path(folder);
    ASSERT_FALSE(real.empty());
    EXPECT_NE(real.find("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"), std::string::npos) << real;
    EXPECT_TRUE(platform::path_inside(platform::resolved_path(folder + "/\xE8\xA8\xAD\xE5\xAE\x9A.TXT"), real));
    EXPECT_EQ(platform::utf8(platform::utf8_path(folder)), folder);
}

TEST(PlatformFiles, PathInsideAFolder) {
    struct Case {
        const char *path, *folder;
        bool inside;
    };
    // clang-format off
    const Case cases[] = {
        {"/a/b/c.cue", "/a/b", true},
        {"/a/b", "/a/b", false},          // the folder itself is not below it
        {"/a/bc/d", "/a/b", false},       // a name that only starts the same
        {"/a/b/c", "/", true},
        {"", "/a", false},
        {"/a/b", "", false},
#ifdef _WIN32
        {"C:\\Game\\cd\\track.wav", "C:\\Game", true},
        {"C:\\Game/cd/track.wav", "C:\\Game", true},
        {"C:\\Gamex\\track.wav", "C:\\Game", false},
        {"C:\\track.wav", "C:\\", true},
#else
        {"/a/b\\c", "/a/b", false},       // a backslash is part of a name here
#endif
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(platform::path_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(PlatformFiles, TheFolderOfAPath) {
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/disc.cue", "/a/b"}, {"/disc.cue", "/"}, {"disc.cue", "."}, {"cd/disc.cue", "cd"},
#ifdef _WIN32
        {"C:\\Games\\vor2\\disc.cue", "C:\\Games\\vor2"}, {"C:\\disc.cue", "C:\\"}, {"C:\\Games/cd/disc.cue", "C:\\Games/cd"},
#else
        {"/a/b\\disc.cue", "/a"},  // a backslash is part of a name here
#endif
    };
    // clang-format on
    for (const auto& [path, folder] : cases) EXPECT_EQ(platform::folder_of(path), folder) << path;
}

TEST(PlatformText, CodePagesConvertBothWays) {
    using platform::Encoding;
    struct Case {
        Encoding from, to;
        std::string in, out;  // out "" where the conversion must fail
    };
    const Case cases[] = {
        {Encoding::kCp932, Encoding::kUtf8, "\x83\x51\x81\x5B\x83\x80", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"},
        {Encoding::kCp932, Encoding::kUtf8, "\xB1", "\xEF\xBD\xB1"},  // half-width katakana A
        {Encoding::kCp932, Encoding::kUtf32le, "\x88\x9F", std::string("\x9C\x4E\x00\x00", 4)},  // 亜 U+4E9C
        {Encoding::kUtf8, Encoding::kBig5, "\xE4\xB8\xAD", "\xA4\xA4"},                          // 中
        {Encoding::kBig5, Encoding::kUtf32le, "\xA4\xA4", std::string("\x2D\x4E\x00\x00", 4)},
        {Encoding::kCp932, Encoding::kUtf8, "\x81", ""},         // a lead byte cut short
        {Encoding::kUtf8, Encoding::kBig5, "\xE0\xB8\x81", ""},  // Thai ko kai has no Big5 code
        {Encoding::kUtf8, Encoding::kCp932, "\xFF", ""},         // not UTF-8
    };
    for (const Case& c : cases) {
        platform::TextConverter cv(c.from, c.to);
        ASSERT_TRUE(cv.ok());
        std::string out;
        EXPECT_EQ(cv.convert(c.in, &out), !c.out.empty()) << c.in;
        if (!c.out.empty()) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST(PlatformTime, UtcDatesRoundTrip) {
    for (std::time_t t : {std::time_t(0), std::time_t(951782400) /* 2000-02-29 */, std::time_t(4102444799)}) {
        const std::tm tm = platform::utc_time(t);
        EXPECT_EQ(platform::utc_seconds(tm), t);
    }
    const std::tm leap = platform::utc_time(951782400);
    EXPECT_EQ(leap.tm_year, 100);
    EXPECT_EQ(leap.tm_mon, 1);
    EXPECT_EQ(leap.tm_mday, 29);
}

TEST(PlatformProcess, ProgramNamesAreShownWithoutFolderOrSuffix) {
    EXPECT_EQ(platform::program_name("/usr/games/vor2-setup"), "vor2-setup");
    EXPECT_EQ(platform::program_name("vor2-kit"), "vor2-kit");
    EXPECT_EQ(platform::program_name(nullptr), "program");
#ifdef _WIN32
    EXPECT_EQ(platform::program_name("C:\\Games\\vor2\\vor2-setup.exe"), "vor2-setup");
    EXPECT_EQ(platform::program_name("vor2-opening.EXE"), "vor2-opening");
#endif
    EXPECT_FALSE(platform::own_folder().empty());
    EXPECT_TRUE(platform::is_program(platform::own_folder() + "/" + platform::program_file("platform_tests")));
}

}  // namespace
