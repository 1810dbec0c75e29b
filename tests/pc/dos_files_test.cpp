// SPDX-License-Identifier: GPL-2.0-or-later
// Files on host folders: names, drives, escapes, find-first, handle errors.
#include <unistd.h>

#include <algorithm>

#include "support/dos_fixture.h"

namespace {

using namespace testsupport;
using DosFiles = DosTest;

TEST_F(DosFiles, NamesAreCaseBlindWithSlashesAndDriveLetters) {
    put("Data.Bin", "payload");
    put("Sub/Inner.Txt", "inner");
    run([] {
        for (const char* name :
             {"data.bin", "DATA.BIN", "c:\\DaTa.BiN", "C:/data.bin", "\\data.bin", ".\\DATA.BIN", "sub\\..\\data.bin"})
            EXPECT_EQ(read_all(name), "payload") << name;
        EXPECT_EQ(read_all("SUB\\inner.txt"), "inner");
        EXPECT_EQ(read_all("c:sub/INNER.TXT"), "inner");
    });
}

TEST_F(DosFiles, CreatedNamesAreUpperCaseUnlessACaseBlindMatchExists) {
    put("Keep.Me", "old");
    run([] {
        EXPECT_EQ(create_file("newfile.txt", "n"), 0u);
        EXPECT_EQ(create_file("keep.me", "new"), 0u);
        EXPECT_EQ(create_file("LongFileName.Text", "long"), 0u);
        // The name is cut to 8.3 on the way in, as DOS cuts it.
        EXPECT_EQ(read_all("longfilenameXYZ.texture"), "long");
    });
    EXPECT_EQ(get("NEWFILE.TXT"), "n");
    EXPECT_EQ(get("Keep.Me"), "new");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Keep.Me"), 1) << "the old spelling, and no other";
    EXPECT_EQ(std::count(names.begin(), names.end(), "KEEP.ME"), 0);
    EXPECT_EQ(get("LONGFILE.TEX"), "long");
}

// Files that the host creates, removes or renames between two opens are seen
// at the next open, also right after the folder changed (in the same tick of
// the clock that stamps the folder's changes).
TEST_F(DosFiles, HostChangesBetweenOpensAreSeen) {
    for (int i = 0; i < 5; ++i) put("F" + std::to_string(i) + ".DAT", "x");
    run([this] {
        // Each round removes what it made, so the next one starts from the same five files with a
        // fresh number in the name.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            std::string name = "new" + std::to_string(round) + ".dat";
            // This miss makes DOS look through the folder before the host adds the file. The read
            // that follows must not be answered from that earlier look. Error 2 is "file not
            // found".
            EXPECT_EQ(open_error(name), 2u);
            put("New" + std::to_string(round) + ".Dat", "a");  // at once after the listing
            EXPECT_EQ(read_all(name), "a");
            fs::remove(data / ("New" + std::to_string(round) + ".Dat"));
            EXPECT_EQ(open_error(name), 2u);
            // The DOS name returns under another host spelling, for example new0.dat after
            // New0.Dat, so a remembered host spelling would lead to a file that is gone.
            put(name, "b");
            EXPECT_EQ(read_all(name), "b");
            // A rename has to show on both sides: the old name is missing and the new one opens.
            fs::rename(data / name, data / "MOVED.DAT");
            EXPECT_EQ(open_error(name), 2u);
            EXPECT_EQ(read_all("moved.dat"), "b");
            fs::remove(data / "MOVED.DAT");
        }
    });
}

// The folder's listing is made again whenever the folder changed: a name
// the host adds beside another spelling of it is the one DOS takes, as the
// exact spelling wins.
TEST_F(DosFiles, ASpellingAddedOnTheHostWinsAtOnce) {
    put("t.bat", "lower");
    put("OTHER.DAT", "x");
    run([this] {
        EXPECT_EQ(read_all("T.BAT"), "lower");
        put("T.BAT", "upper");
        EXPECT_EQ(read_all("t.bat"), "upper");
        dos::find_t f;
        ASSERT_EQ(dos::_dos_findfirst("T.BAT", 0, &f), 0u);
        EXPECT_EQ(f.size, 5u);
    });
}

#ifndef _WIN32
// Several spellings of one name are there only in a case-sensitive folder.
// Host names that differ only in case are one DOS name: the exact spelling
// wins, then the one that sorts first, and a search shows the name once. A
// folder of many names lists each of them, in order.
TEST_F(DosFiles, SpellingsOfOneNameAreOneEntryInACrowdedFolder) {
    put("mIx.dat", "second");
    put("Mix.dat", "first");
    put("mix.DAT", "third");
    std::vector<std::string> crowd;
    for (int i = 0; i < 1500; ++i) crowd.push_back("N" + std::to_string(100000 + (i * 7919) % 1500) + ".DAT");
    for (const std::string& n : crowd) put(n, n);
    run([this, &crowd] {
        EXPECT_EQ(read_all("MIX.DAT"), "first");
        dos::find_t f;
        std::vector<std::string> seen;
        for (unsigned e = dos::_dos_findfirst("*.DAT", 0, &f); !e; e = dos::_dos_findnext(&f)) seen.push_back(f.name);
        std::sort(crowd.begin(), crowd.end());
        crowd.insert(crowd.begin(), "MIX.DAT");
        EXPECT_EQ(seen, crowd);
        for (int i : {0, 1, 777, 1500}) EXPECT_EQ(read_all(crowd[i]), i ? crowd[i] : "first");
        put("MIX.DAT", "exact");
        EXPECT_EQ(read_all("mix.dat"), "exact");
        ASSERT_EQ(dos::_dos_findfirst("MIX.DAT", 0, &f), 0u);
        EXPECT_EQ(f.size, 5u);
        EXPECT_EQ(dos::_dos_findnext(&f), 0x12u);
    });
}

#endif

// When the host itself fails (here: out of file descriptors), the program
// gets DOS's error, a note says what the host could not do, and the run
// counts it, so that a program that goes on regardless is not taken as done.
TEST_F(DosFiles, HostFailuresAreNotedAndCounted) {
    put("A.DAT", "a");
    put("SUB/B.DAT", "b");
    pc::ProgramResult r = run([] {
        std::vector<int> held;
        // Duplicating stderr until the host refuses uses up the descriptors of the whole process.
        // They have to be closed again before the last read, which needs one.
        for (int fd; (fd = ::dup(2)) >= 0;) held.push_back(fd);
        // Out of descriptors, neither the folders nor the file can be read.
        EXPECT_NE(open_error("a.dat"), 0u);
        EXPECT_NE(open_error("sub\\b.dat"), 0u);
        for (int fd : held) ::close(fd);
        EXPECT_EQ(read_all("a.dat"), "a");
    });
    // The program itself ends normally after the failed opens, so its status alone would not
    // reveal them. The fault count does.
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(m->dos().files().host_faults(), 2);
    size_t notes = 0;
    for (const std::string& n : m->console().notes()) notes += n.find("Too many open files") != std::string::npos;
    // Two opens failed for the same host reason, but just one note carries that text.
    EXPECT_EQ(notes, 1u);
    EXPECT_TRUE(has_note("the host could not"));
}

// A name that the folder's last listing holds is opened straight away; when
// the host has since made it something else, DOS's rules still decide.
TEST_F(DosFiles, AListedNameThatChangedOnTheHostKeepsDosRules) {
    std::ofstream(tmp / "secret.txt") << "outside";
    struct Case {
        const char* name;  // on the host; opened in lower case
        std::function<void(const fs::path&)> change;
        unsigned read_err, write_err;
    } cases[] = {
        {"GONE.DAT", [](const fs::path& p) { fs::remove(p); }, 2, 2},
        {"DIR.DAT", [](const fs::path& p) { fs::remove(p), fs::create_directory(p); }, 5, 5},
        {"RO.DAT", [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read); }, 0, 5},
#ifndef _WIN32
        // Links made here and FIFOs are POSIX's.
        {"LINK.DAT", [this](const fs::path& p) { fs::remove(p), fs::create_symlink(tmp / "secret.txt", p); }, 5, 5},
        {"PIPE.DAT", [](const fs::path& p) { fs::remove(p), ::mkfifo(p.c_str(), 0644); }, 2, 2},
#endif
    };
    for (const Case& c : cases) put(c.name, "x");
    run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string name = c.name;
            for (char& ch : name) ch = char(std::tolower(ch));
            EXPECT_EQ(read_all(name), "x");  // now in the listing
            c.change(data / c.name);
            EXPECT_EQ(open_error(name), c.read_err);
            int h = -1;
            unsigned e = dos::_dos_open(name.c_str(), dos::O_RDWR, &h);
            if (!e) dos::_dos_close(h);
            EXPECT_EQ(e, c.write_err);
        }
    });
    EXPECT_EQ(slurp(tmp / "secret.txt"), "outside");
}

TEST_F(DosFiles, HostNamesThatAreNot83AreNotSeen) {
    put("verylongname.txt", "x");
    put("two.dots.txt", "x");
    put("sp ace.txt", "x");
    run([] {
        EXPECT_EQ(open_error("verylongname.txt"), 2u);  // DOS looks for VERYLONG.TXT
        EXPECT_EQ(open_error("two.dots.txt"), 2u);
        dos::find_t f;
        // The folder holds three files, but a long base, a second dot or a space keeps each of
        // them out of a wildcard search too.
        EXPECT_EQ(dos::_dos_findfirst("*.*", 0, &f), 0x12u);
    });
}

TEST_F(DosFiles, BadNamesGiveDosErrors) {
    run([] {
        struct Case {
            std::string path;
            unsigned open, create;
        } cases[] = {
            {"a.b.c", 2, 3},        {"a*b", 2, 3},
            {"bad\x81name", 2, 3},  {"bad\xff\\x", 3, 3},
            {"sp ace", 2, 3},       {"", 3, 3},
            {"dir\\\\x", 3, 3},     {std::string(200, 'A'), 3, 3},
            {"NOSUCH\\FILE", 3, 3}, {"A:\\X", 0x0F, 0x0F},
            {"Q:X", 0x0F, 0x0F},    {"1:X", 0x0F, 0x0F},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(open_error(c.path), c.open) << c.path;
            int h;
            EXPECT_EQ(dos::_dos_creat(c.path.c_str(), 0, &h), c.create) << c.path;
        }
    });
    EXPECT_TRUE(fs::is_empty(data));
}

TEST_F(DosFiles, PathArgumentWithoutEndIsRefused) {
    run([] {
        dos::FarPtr p = dos::data_alloc(300);
        // The 300 bytes hold no zero, so the open call (3Dh) finds no end of the path within them
        // and has to answer 3.
        dos::_fmemset(p, 'A', 300);
        dos::REGS r{};
        r.h.ah = 0x3D;
        dos::SREGS s;
        // Loading the current segments first keeps the other registers valid when only DS is
        // pointed at the block.
        dos::segread(&s);
        s.ds = p.seg;
        r.x.dx = p.off;
        r = int21(r, &s);
        EXPECT_TRUE(r.x.cflag);
        EXPECT_EQ(r.x.ax, 3);
    });
}

TEST_F(DosFiles, DotDotStopsAtTheRoot) {
    std::ofstream(tmp / "SECRET.TXT") << "outside";
    fs::create_directory(data / "SUB");
    run([] {
        for (const char* p : {"..\\SECRET.TXT", "\\..\\..\\secret.txt", "sub\\..\\..\\SECRET.TXT", "C:..\\secret.txt"})
            EXPECT_EQ(open_error(p), 2u) << p;
        EXPECT_EQ(create_file("..\\..\\ESCAPE.TXT", "e"), 0u);
        dos::REGS r = path_call(0x3B, 0, "SUB");
        EXPECT_FALSE(r.x.cflag);
        EXPECT_EQ(create_file("..\\..\\..\\UP.TXT", "u"), 0u);
        EXPECT_EQ(create_file("HERE.TXT", "h"), 0u);
        path_call(0x3B, 0, "\\");
    });
    EXPECT_EQ(slurp(tmp / "SECRET.TXT"), "outside");
    EXPECT_FALSE(fs::exists(tmp / "ESCAPE.TXT"));
    EXPECT_EQ(get("ESCAPE.TXT"), "e");
    EXPECT_EQ(get("UP.TXT"), "u");
    EXPECT_EQ(get("SUB/HERE.TXT"), "h");
}

#ifndef _WIN32
// Links made here are POSIX's.
TEST_F(DosFiles, SymlinksLeadingOutsideAreRefused) {
    std::ofstream(tmp / "secret.txt") << "outside";
    fs::create_directory(tmp / "outdir");
    std::ofstream(tmp / "outdir" / "f.txt") << "outside";
    fs::create_symlink(tmp / "secret.txt", data / "LINK.TXT");
    fs::create_symlink(tmp / "outdir", data / "LINKDIR");
    put("REAL.TXT", "inside");
    fs::create_symlink(data / "REAL.TXT", data / "ALIAS.TXT");
    run([] {
        EXPECT_EQ(open_error("link.txt"), 5u);
        EXPECT_EQ(open_error("linkdir\\f.txt"), 3u);
        int h;
        EXPECT_EQ(dos::_dos_creat("link.txt", 0, &h), 5u);
        EXPECT_EQ(dos::_dos_creat("linkdir\\new.txt", 0, &h), 3u);
        EXPECT_EQ(dos::remove("link.txt"), -1);
        EXPECT_NE(path_call(0x3B, 0, "linkdir").x.cflag, 0);
        dos::find_t f;
        unsigned e = dos::_dos_findfirst("*.*", dos::_A_SUBDIR, &f);
        std::string seen;
        for (; !e; e = dos::_dos_findnext(&f)) seen += std::string(f.name) + " ";
        EXPECT_EQ(seen, "ALIAS.TXT REAL.TXT ");
        EXPECT_EQ(read_all("alias.txt"), "inside");  // a link within the folder is fine
    });
    EXPECT_EQ(slurp(tmp / "secret.txt"), "outside");
    EXPECT_FALSE(fs::exists(tmp / "outdir" / "NEW.TXT"));
}

#endif

TEST_F(DosFiles, DriveBIsAnOptionalFolder) {
    run([] {
        // Without a folder, B: is a known drive that is not ready (15h), unlike a drive that does
        // not exist, which gives 0Fh.
        EXPECT_EQ(open_error("B:\\DISK.TXT"), 0x15u);
        dos::find_t f;
        EXPECT_EQ(dos::_dos_findfirst("B:*.*", 0, &f), 0x15u);
    });
    fs::create_directory(tmp / "floppy");
    std::ofstream(tmp / "floppy" / "disk.txt") << "floppy";
    // The folder is set before booting again, so the second run sees the drive.
    cfg.drive_b = (tmp / "floppy").string();
    boot();
    run([] {
        EXPECT_EQ(read_all("b:disk.txt"), "floppy");
        dos::find_t f;
        ASSERT_EQ(dos::_dos_findfirst("B:DISK.TXT", 0, &f), 0u);
        EXPECT_STREQ(f.name, "DISK.TXT");
        dos::REGS r{};
        // Function 19h returns the current drive and 0Eh selects one, both counting from A: as 0,
        // so B: is 1 and C: is 2.
        r.h.ah = 0x19;
        EXPECT_EQ(int21(r).h.al, 2);  // C:
        r.h.ah = 0x0E;
        r.h.dl = 1;
        int21(r);
        r.h.ah = 0x19;
        EXPECT_EQ(int21(r).h.al, 1);
        // The name has no drive letter, so finding the file proves that B: is now the default.
        EXPECT_EQ(read_all("DISK.TXT"), "floppy");
        r.h.ah = 0x0E;
        r.h.dl = 0;  // A: does not exist: the drive stays
        int21(r);
        r.h.ah = 0x19;
        EXPECT_EQ(int21(r).h.al, 1);
    });
}

TEST_F(DosFiles, CurrentDirectory) {
    fs::create_directories(data / "Game" / "Save");
    run([] {
        dos::FarPtr buf = dos::data_alloc(64);
        // Function 47h numbers drives differently from 19h: 0 is the current drive, 1 is A: and 3
        // is C:. The path comes back at DS:SI. An error is returned as its code in angle brackets,
        // which cannot be confused with a path.
        auto cwd = [&](uint8_t drive) {
            dos::REGS r{};
            r.h.ah = 0x47;
            r.h.dl = drive;
            dos::SREGS s;
            dos::segread(&s);
            s.ds = buf.seg;
            r.x.si = buf.off;
            r = int21(r, &s);
            char out[64];
            dos::far_strcpy_in(out, sizeof out, buf);
            return r.x.cflag ? "<" + std::to_string(r.x.ax) + ">" : std::string(out);
        };
        EXPECT_EQ(cwd(0), "");
        EXPECT_FALSE(path_call(0x3B, 0, "game\\save").x.cflag);
        // The answer has no drive and no leading backslash, and is in upper case although the host
        // folders are Game and Save. The root is therefore an empty string.
        EXPECT_EQ(cwd(0), "GAME\\SAVE");
        EXPECT_EQ(cwd(3), "GAME\\SAVE");
        EXPECT_EQ(cwd(1), "<15>");  // A:
        EXPECT_EQ(create_file("SLOT.DAT", "s"), 0u);
        EXPECT_FALSE(path_call(0x3B, 0, "..").x.cflag);
        EXPECT_EQ(cwd(0), "GAME");
        // A failed change must leave the current directory as it was.
        dos::REGS r = path_call(0x3B, 0, "nope");
        EXPECT_TRUE(r.x.cflag);
        EXPECT_EQ(r.x.ax, 3);
        EXPECT_EQ(cwd(0), "GAME");
    });
    EXPECT_EQ(get("Game/Save/SLOT.DAT"), "s");
}

TEST_F(DosFiles, FindFirstRecordWildcardsAndEnd) {
    // 70000 does not fit in 16 bits; a size cut to one word would read 4464.
    put("BIG.DAT", std::string(70000, 'x'));
    put("a.txt", "1");
    put("b.txt", "22");
    put("c.doc", "333");
    put("NOEXT", "4");
    fs::create_directory(data / "SUB");
    run([] {
        // The search runs to its end and the final error is appended, so one string checks names,
        // order and the reason for stopping: 18 is "no more files" and 3 is "path not found".
        auto names = [](const char* pat, unsigned attr) {
            dos::find_t f;
            std::string seen;
            unsigned e = dos::_dos_findfirst(pat, attr, &f);
            for (; !e; e = dos::_dos_findnext(&f)) seen += std::string(f.name) + " ";
            return seen + "<" + std::to_string(e) + ">";
        };
        EXPECT_EQ(names("*.*", 0), "A.TXT B.TXT BIG.DAT C.DOC NOEXT <18>");
        // The attribute adds directories to the ordinary files; it does not limit the search to
        // them.
        EXPECT_EQ(names("*.*", dos::_A_SUBDIR), "A.TXT B.TXT BIG.DAT C.DOC NOEXT SUB <18>");
        EXPECT_EQ(names("*.txt", 0), "A.TXT B.TXT <18>");
        // One ? stands for a single character, so BIG and NOEXT do not match.
        EXPECT_EQ(names("?.*", 0), "A.TXT B.TXT C.DOC <18>");
        EXPECT_EQ(names("B*", 0), "<18>");  // "*" alone means no extension
        EXPECT_EQ(names("*", 0), "NOEXT <18>");
        EXPECT_EQ(names("NOEXT.*", 0), "NOEXT <18>");
        EXPECT_EQ(names("*.XYZ", 0), "<18>");
        // The folder is empty on the host, yet a subdirectory has its two dot entries, which the
        // root listing above lacks. They are directories, so they vanish when the attribute is not
        // given.
        EXPECT_EQ(names("SUB\\*.*", dos::_A_SUBDIR), ". .. <18>");
        EXPECT_EQ(names("SUB\\*.*", 0), "<18>");
        EXPECT_EQ(names("NOPE\\*.*", 0), "<3>");
        // A name without wildcards: that entry alone, under the same rules.
        EXPECT_EQ(names("b.txt", 0), "B.TXT <18>");
        EXPECT_EQ(names("gone.txt", 0), "<18>");
        EXPECT_EQ(names("SUB", 0), "<18>");
        EXPECT_EQ(names("SUB", dos::_A_SUBDIR), "SUB <18>");
        // A device is found in every directory that exists: "if exist SUB\NUL".
        EXPECT_EQ(names("NUL", 0), "NUL <18>");
        EXPECT_EQ(names("sub\\nul", 0), "NUL <18>");
        EXPECT_EQ(names("nul:", 0), "NUL <18>");
        EXPECT_EQ(names("NOPE\\NUL", 0), "<3>");

        // The record as DOS leaves it in the DTA (here the default one at PSP:0080h).
        dos::REGS r{};
        // Function 2Fh returns the address of the DTA in ES:BX, so the segment registers have to
        // be passed to get ES back.
        r.h.ah = 0x2F;
        dos::SREGS s;
        dos::segread(&s);
        r = int21(r, &s);
        dos::FarPtr dta(s.es, r.x.bx);
        EXPECT_EQ(dta, dos::FarPtr(psp(), 0x80));
        r = path_call(0x4E, 0, "big.dat", 0);
        ASSERT_FALSE(r.x.cflag);
        // Within the record the attribute is at 15h, the 32-bit size at 1Ah and the name at 1Eh.
        EXPECT_EQ(dos::peekb(dta.seg, dta.off + 0x15), dos::_A_ARCH);
        EXPECT_EQ(dos::peekl(dta.seg, dta.off + 0x1A), 70000u);
        // Eight letters, a dot, three letters and the closing zero make 13 bytes.
        char name[13];
        dos::far_strcpy_in(name, sizeof name, dta + 0x1E);
        EXPECT_STREQ(name, "BIG.DAT");
        // A DTA of the program's own choosing.
        dos::FarPtr mine = dos::data_alloc(43);
        r = dos::REGS{};
        // Function 1Ah moves the DTA to DS:DX. The block needs 43 bytes, as the name starts at 30
        // and takes 13.
        r.h.ah = 0x1A;
        s.ds = mine.seg;
        r.x.dx = mine.off;
        int21(r, &s);
        r = path_call(0x4E, 0, "*.DOC", 0);
        ASSERT_FALSE(r.x.cflag);
        dos::far_strcpy_in(name, sizeof name, mine + 0x1E);
        EXPECT_STREQ(name, "C.DOC");
        EXPECT_EQ(dos::peekl(mine.seg, mine.off + 0x1A), 3u);
        r = dos::REGS{};
        // Find-next (4Fh) is given no pattern: it goes on from the record in the current DTA.
        // C.DOC was the only match, so the search ends.
        r.h.ah = 0x4F;
        r = int21(r);
        EXPECT_TRUE(r.x.cflag);
        EXPECT_EQ(r.x.ax, 0x12);
        // A record that is not ours ends the search.
        dos::_fmemset(mine, 0x5A, 43);
        r = dos::REGS{};
        r.h.ah = 0x4F;
        EXPECT_EQ(int21(r).x.ax, 0x12);
    });
}

TEST_F(DosFiles, HandleErrors) {
    put("RO.TXT", "read only");
    fs::permissions(data / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    put("F.TXT", "0123456789");
    fs::create_directory(data / "DIR");
    run([] {
        dos::FarPtr buf = dos::data_alloc(16);
        unsigned done;
        // None of these handles is open: 5 is the first one a program would get, 19 is the last of
        // its twenty, and the others lie beyond the table. All must give 6, "invalid handle".
        for (int bad : {5, 19, 20, 99, 0xFFFF}) {
            EXPECT_EQ(dos::_dos_read(bad, buf, 1, &done), 6u) << bad;
            EXPECT_EQ(dos::_dos_write(bad, buf, 1, &done), 6u) << bad;
            EXPECT_EQ(dos::_dos_close(bad), 6u) << bad;
            EXPECT_EQ(dos::_dos_seek(bad, 0, 0, nullptr), 6u) << bad;
        }
        int h;
        EXPECT_EQ(dos::_dos_open("RO.TXT", dos::O_RDWR, &h), 5u);
        // A create would empty an existing file, so a read-only one has to be refused before that;
        // its text is checked at the end.
        EXPECT_EQ(dos::_dos_creat("RO.TXT", 0, &h), 5u);
        EXPECT_EQ(dos::remove("RO.TXT"), -1);
        EXPECT_EQ(dos::_dos_open("DIR", dos::O_RDONLY, &h), 5u);
        EXPECT_EQ(dos::_dos_creat("DIR", 0, &h), 5u);
        EXPECT_EQ(dos::remove("DIR"), -1);
        // The access modes are 0 to 2, so 3 gives 0Ch, "invalid access".
        EXPECT_EQ(dos::_dos_open("F.TXT", 3, &h), 0x0Cu);
        EXPECT_EQ(dos::_dos_open("MISSING.TXT", 0, &h), 2u);

        ASSERT_EQ(dos::_dos_open("F.TXT", dos::O_RDONLY, &h), 0u);
        EXPECT_EQ(h, 5);
        EXPECT_EQ(dos::_dos_write(h, buf, 1, &done), 5u);
        unsigned long pos;
        // The origin is 0 for the start, 1 for the current position and 2 for the end; 3 is
        // refused with 1, "invalid function".
        EXPECT_EQ(dos::_dos_seek(h, 0, 3, &pos), 1u);
        // Three back from the end of ten bytes is position 7, so a read of 16 gets three bytes.
        // The read after it succeeds with none, which is how DOS tells the end of a file.
        EXPECT_EQ(dos::_dos_seek(h, -3, 2, &pos), 0u);
        EXPECT_EQ(pos, 7u);
        EXPECT_EQ(dos::_dos_read(h, buf, 16, &done), 0u);
        EXPECT_EQ(done, 3u);
        EXPECT_EQ(dos::_dos_read(h, buf, 16, &done), 0u);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(dos::_dos_seek(h, 0x12345, 0, &pos), 0u);
        EXPECT_EQ(pos, 0x12345u);  // DX:AX beyond 64 KB
        EXPECT_EQ(dos::_dos_seek(h, -1, 0, &pos), 0u);
        EXPECT_EQ(pos, 0xFFFFFFFFu);  // DOS positions are unsigned
        EXPECT_EQ(dos::_dos_close(h), 0u);
        // The first close freed the handle, so closing it again is an error.
        EXPECT_EQ(dos::_dos_close(h), 6u);

        ASSERT_EQ(dos::_dos_open("F.TXT", dos::O_WRONLY, &h), 0u);
        EXPECT_EQ(dos::_dos_read(h, buf, 1, &done), 5u);
        // The write of zero bytes ends the file at the current position, so moving to 4 first
        // leaves 0123 of the ten digits.
        dos::_dos_seek(h, 4, 0, &pos);
        EXPECT_EQ(dos::_dos_write(h, buf, 0, &done), 0u);  // nothing written: cut here
        dos::_dos_close(h);
    });
    EXPECT_EQ(get("F.TXT"), "0123");
    EXPECT_EQ(get("RO.TXT"), "read only");
}

TEST_F(DosFiles, TwentyHandlesPerProgram) {
    put("F.TXT", "f");
    run([] {
        std::vector<int> handles;
        int h;
        while (dos::_dos_open("F.TXT", 0, &h) == 0) handles.push_back(h);
        EXPECT_EQ(handles.size(), 15u);  // 0-4 are the standard devices
        EXPECT_EQ(dos::_dos_open("F.TXT", 0, &h), 4u);
        // The missing handle has to be noticed before the host file is made, as NEW.TXT must not
        // exist afterwards.
        EXPECT_EQ(dos::_dos_creat("NEW.TXT", 0, &h), 4u);
        EXPECT_EQ(dos::_dos_close(3), 0u);  // a standard handle can be given up for a file
        EXPECT_EQ(dos::_dos_open("F.TXT", 0, &h), 0u);
        // An open takes the lowest free handle, so the 3 just closed comes back although 5 to 19
        // are in use.
        EXPECT_EQ(h, 3);
        for (int k : handles) dos::_dos_close(k);
        dos::_dos_close(h);
    });
    EXPECT_FALSE(host_has("NEW.TXT"));
}

TEST_F(DosFiles, DeleteAndAttributes) {
    put("GONE.TXT", "x");
    put("RO.TXT", "x");
    fs::permissions(data / "RO.TXT", fs::perms::owner_read);
    fs::create_directory(data / "DIR");
    run([] {
        // Function 43h with AL = 0 returns the attributes in CX. Errors are made negative, so that
        // -2 and 2 cannot be mixed up.
        auto attr = [](const char* p) {
            dos::REGS r = path_call(0x43, 0, p);
            return r.x.cflag ? -int(r.x.ax) : int(r.x.cx);
        };
        EXPECT_EQ(attr("gone.txt"), 0x20);
        // 21h is the archive bit 20h together with the read-only bit 1, which follows from the
        // host's missing write permission.
        EXPECT_EQ(attr("ro.txt"), 0x21);
        EXPECT_EQ(attr("dir"), 0x10);
        EXPECT_EQ(attr("none"), -2);
        EXPECT_EQ(attr("none\\x"), -3);
        EXPECT_EQ(dos::remove("gone.txt"), 0);
        EXPECT_EQ(attr("gone.txt"), -2);
        // The library's remove only tells that it failed, so function 41h is called directly to
        // see the code.
        dos::REGS r = path_call(0x41, 0, "gone.txt");
        EXPECT_TRUE(r.x.cflag);
        EXPECT_EQ(r.x.ax, 2);
    });
    EXPECT_FALSE(host_has("GONE.TXT"));
}

TEST_F(DosFiles, DevicesNulConAuxPrn) {
    run([] {
        int h;
        ASSERT_EQ(dos::_dos_open("NUL", dos::O_RDWR, &h), 0u);
        dos::FarPtr buf = far_str("to the console");
        unsigned done = 0;
        EXPECT_EQ(dos::_dos_write(h, buf, 6, &done), 0u);
        // NUL reports every byte as written, and a read from it gives none, as at the end of a
        // file.
        EXPECT_EQ(done, 6u);
        EXPECT_EQ(dos::_dos_read(h, buf, 6, &done), 0u);
        EXPECT_EQ(done, 0u);
        dos::_dos_close(h);
        // A device is known by its base name, whatever the extension or directory. There is no SUB
        // here, but sub\.. cancels out.
        ASSERT_EQ(dos::_dos_creat("sub\\..\\con.txt", 0, &h), 0u);
        dos::_dos_write(h, buf, 14, &done);
        dos::_dos_close(h);
        dos::_dos_write(4, buf, 3, &done);  // PRN swallows it
        dos::_dos_write(1, buf, 3, &done);
    });
    // The 14 characters written through con.txt are followed by the three from handle 1; those
    // sent to NUL and PRN do not appear.
    EXPECT_EQ(m->console().raw(), "to the consoleto ");
    EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
