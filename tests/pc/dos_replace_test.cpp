// SPDX-License-Identifier: GPL-2.0-or-later
// Created files are whole or not there: written beside the old file and put
// in its place at the last close or the program's end; a short write (a full
// disk, here a file size limit) or a stopped run leaves the old file as it
// was. Device names are devices, never host files.
#include "pc/temporaries.h"
#include "support/dos_fixture.h"
#include "support/file_size_limit.h"

namespace {

using namespace testsupport;
using DosReplace = DosTest;

const std::string kOld = "@echo off\r\nLOGO.EXE\r\nVOR^2.EXE\r\nRZ.EXE\r\n";  // 43 bytes

unsigned write_str(int h, const std::string& s) {
    unsigned done = 0;
    dos::_dos_write(h, far_str(s), unsigned(s.size()), &done);
    return done;
}

// Names in the data folder, hidden ones too.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(DosReplace, ACreatedFileIsPutInPlaceWholeOrNotAtAll) {
    struct Case {
        const char* what;
        bool old_file;
        std::function<void()> body;  // writes PLAY.BAT
        const char* want;            // null: the old file (or none) is left
        bool stopped = false;        // the run is stopped inside the program
    } cases[] = {
        {"written and closed", true,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
             write_str(h, "new");
             dos::_dos_close(h);
         },
         "new"},
        {"new file, written and closed", false,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("play.bat", 0, &h), 0u);
             write_str(h, "new");
             dos::_dos_close(h);
         },
         "new"},
        {"left open: put in place when the program ends", true,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
             write_str(h, "new");
         },
         "new"},
        {"created and closed at once: empty", true,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
             dos::_dos_close(h);
         },
         ""},
#ifndef _WIN32
        {"a write falls short on a full disk", true,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
             FileSizeLimit full(8);
             EXPECT_EQ(write_str(h, "a longer batch file"), 8u) << "DOS writes what fits";
             dos::_dos_close(h);
         },
         nullptr},
        {"full disk, no old file: none is made", false,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
             FileSizeLimit full(0);
             EXPECT_EQ(write_str(h, "x"), 0u);
             dos::_dos_close(h);
         },
         nullptr},
#endif
        {"the run is stopped while it writes", true,
         [] {
             int h;
             ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
             write_str(h, "half");
             pc::Machine::current().stop("killed", 143);
             write_str(h, " of it");
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directory(data);
        boot();
        if (c.old_file) put("PLAY.BAT", kOld);
        if (c.stopped) {
            EXPECT_THROW(run(c.body), pc::RunStopped);
        } else {
            run(c.body);
        }
        std::vector<std::string> want_names;
        if (c.want || c.old_file) want_names.push_back("PLAY.BAT");
        EXPECT_EQ(listing(data), want_names) << "nothing beside it is left";
        if (c.want) {
            EXPECT_EQ(get("PLAY.BAT"), c.want);
        } else if (c.old_file) {
            EXPECT_EQ(get("PLAY.BAT"), kOld);
        }
        EXPECT_EQ(has_note("PLAY.BAT was not written"), !c.want);
        EXPECT_EQ(has_note("the run stopped before the program closed it"), c.stopped);
        if (!c.want && !c.stopped) {
            EXPECT_TRUE(has_note(c.old_file ? "the old file is kept" : "no file was made"));
        }
        m.reset();
        EXPECT_EQ(listing(data), want_names) << "the machine's end changes nothing";
    }
}

// A file opened for writing and rewritten in place (as the set-up does with
// GAME.INI) is whole or old too: the host file keeps the old bytes until
// the last handle closes, then holds the new ones; a short write or a run
// stopped meanwhile leaves the old file.
TEST_F(DosReplace, AFileRewrittenInPlaceIsWholeOrOld) {
    const std::string old = "AABBCCDD";
    struct Case {
        const char* what;
        std::function<void(const fs::path& ini)> body;
        const char* want;  // null: the old file is left
        bool stopped = false;
    } cases[] = {
        {"a word changed and closed",
         [&](const fs::path& ini) {
             int h;
             ASSERT_EQ(dos::_dos_open("GAME.INI", 2, &h), 0u);
             unsigned long pos;
             dos::_dos_seek(h, 2, 0, &pos);
             write_str(h, "xy");
             EXPECT_EQ(read_text(ini.string()), old) << "the host file is old until the close";
             dos::_dos_close(h);
         },
         "AAxyCCDD"},
#ifndef _WIN32
        {"a write falls short on a full disk",
         [](const fs::path&) {
             int h;
             ASSERT_EQ(dos::_dos_open("GAME.INI", 1, &h), 0u);
             unsigned long pos;
             dos::_dos_seek(h, 4, 0, &pos);
             FileSizeLimit full(8);
             EXPECT_EQ(write_str(h, "longer"), 4u) << "DOS writes what fits";
             dos::_dos_close(h);
         },
         nullptr},
#endif
        {"the run is stopped while it writes",
         [](const fs::path&) {
             int h;
             ASSERT_EQ(dos::_dos_open("GAME.INI", 2, &h), 0u);
             write_str(h, "half");
             pc::Machine::current().stop("killed", 143);
             write_str(h, " of it");
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directory(data);
        boot();
        put("GAME.INI", old);
        if (c.stopped) {
            EXPECT_THROW(run([&] { c.body(data / "GAME.INI"); }), pc::RunStopped);
        } else {
            run([&] { c.body(data / "GAME.INI"); });
        }
        EXPECT_EQ(listing(data), std::vector<std::string>{"GAME.INI"}) << "nothing beside it is left";
        EXPECT_EQ(get("GAME.INI"), c.want ? c.want : old);
        EXPECT_EQ(has_note("GAME.INI was not written"), !c.want);
        m.reset();
    }
}

// Handles on the name while it is being written see what DOS would show:
// the new contents, from a second open or a second create.
TEST_F(DosReplace, OtherHandlesOfTheFileSeeWhatWasWritten) {
    put("GAME.INI", "old contents");
    fs::permissions(data / "GAME.INI", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    run([&] {
        int w, r, w2;
        ASSERT_EQ(dos::_dos_creat("GAME.INI", 0, &w), 0u);
        EXPECT_EQ(read_all("GAME.INI"), "") << "truncated at the create";
        write_str(w, "new");
        EXPECT_EQ(read_all("game.ini"), "new");
        ASSERT_EQ(dos::_dos_open("GAME.INI", dos::O_RDWR, &r), 0u);
        dos::REGS dup{};
        dup.h.ah = 0x45;
        dup.x.bx = uint16_t(w);
        dup = int21(dup);
        ASSERT_FALSE(dup.x.cflag);
        int d = dup.x.ax;
        dos::_dos_close(w);
        EXPECT_EQ(get("GAME.INI"), "old contents") << "not in place while handles remain";
        dos::_dos_close(d);
        EXPECT_EQ(get("GAME.INI"), "old contents") << "the read-write handle is open on it too";
        dos::_dos_close(r);
        EXPECT_EQ(get("GAME.INI"), "new");
        // A second create while the first is open starts the file over.
        ASSERT_EQ(dos::_dos_creat("NEW.TXT", 0, &w), 0u);
        write_str(w, "first");
        EXPECT_EQ(open_error("NEW.TXT"), 0u) << "a created file can be opened at once";
        ASSERT_EQ(dos::_dos_creat("NEW.TXT", 0, &w2), 0u);
        write_str(w2, "2nd");
        dos::_dos_close(w2);
        dos::_dos_close(w);
    });
    EXPECT_EQ(get("NEW.TXT"), "2nd");
#ifndef _WIN32
    // Permission bits for the group are POSIX's.
    EXPECT_EQ((fs::status(data / "GAME.INI").permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the new file keeps the old one's permissions";
#endif
    EXPECT_EQ(listing(data), (std::vector<std::string>{"GAME.INI", "NEW.TXT"}));
}

// The file being written lies beside the old one under a name that DOS
// never shows.
TEST_F(DosReplace, TemporaryFilesAreHiddenFromPrograms) {
    put("PLAY.BAT", kOld);
    run([&] {
        int h;
        ASSERT_EQ(dos::_dos_creat("PLAY.BAT", 0, &h), 0u);
        // The program's view of the folder: only PLAY.BAT, at its old size.
        std::vector<std::string> host = listing(data);
        ASSERT_EQ(host.size(), 2u);
        EXPECT_EQ(host[0].rfind(".PLAY.BAT.", 0), 0u) << host[0];
        dos::find_t f{};
        ASSERT_EQ(dos::_dos_findfirst("*.*", 0, &f), 0u);
        EXPECT_STREQ(f.name, "PLAY.BAT");
        EXPECT_NE(dos::_dos_findnext(&f), 0u);
        write_str(h, "new");
        dos::_dos_close(h);
    });
    EXPECT_EQ(get("PLAY.BAT"), "new");
}

// A run ended at once (a third signal) removes the temporaries of the
// files being created too: what the signal handler removes is registered
// while the file is open, and only then.
TEST_F(DosReplace, AnEndAtOnceLeavesNoTemporaryOfACreatedFile) {
    put("GAME.INI", kOld);
    run([&] {
        int h;
        ASSERT_EQ(dos::_dos_creat("GAME.INI", 0, &h), 0u);
        write_str(h, "half");
        ASSERT_EQ(listing(data).size(), 2u);
        pc::remove_temporaries_now();
#ifdef _WIN32
        // Windows takes the name of a file still open away when its last
        // handle closes, as the end of the process closes them.
        dos::_dos_close(h);
        EXPECT_EQ(listing(data), std::vector<std::string>{"GAME.INI"});
#else
        EXPECT_EQ(listing(data), std::vector<std::string>{"GAME.INI"});
        dos::_dos_close(h);
#endif
        ASSERT_EQ(dos::_dos_creat("GAME.INI", 0, &h), 0u);
        write_str(h, "new");
        dos::_dos_close(h);
    });
    EXPECT_EQ(get("GAME.INI"), "new");
    pc::remove_temporaries_now();  // nothing of the finished file is registered
    EXPECT_EQ(get("GAME.INI"), "new");
}

TEST_F(DosReplace, DeviceNamesAreDevicesNeverFiles) {
    // clang-format off
    struct Case {
        const char* name;
        bool takes_writes;  // NUL: yes; ports with nothing behind them fail
    } cases[] = {
        {"NUL", true}, {"nul.txt", true}, {"SUB\\NUL", true},
        {"AUX", false}, {"PRN", false}, {"prn.dat", false}, {"COM1", false}, {"COM2", false},
        {"COM3", false}, {"com4.log", false}, {"LPT1", false}, {"LPT2", false}, {"LPT3", false},
        {"CLOCK$", false}, {"clock$.x", false},
    };
    // clang-format on
    fs::create_directory(data / "SUB");
    run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (bool create : {false, true}) {
                int h = -1;
                unsigned err = create ? dos::_dos_creat(c.name, 0, &h) : dos::_dos_open(c.name, dos::O_RDWR, &h);
                ASSERT_EQ(err, 0u) << "a device always opens";
                unsigned done = 99;
                dos::FarPtr buf = far_str("bytes");
                unsigned werr = dos::_dos_write(h, buf, 5, &done);
                unsigned rerr = dos::_dos_read(h, buf, 5, &done);
                if (c.takes_writes) {
                    EXPECT_EQ(werr, 0u);
                    EXPECT_EQ(rerr, 0u);
                    EXPECT_EQ(done, 0u) << "NUL reads as empty";
                } else {
                    EXPECT_EQ(werr, 0x53u) << "write fault, failed";
                    EXPECT_EQ(rerr, 0x53u) << "read fault, failed";
                }
                dos::_dos_close(h);
            }
        }
        unsigned done = 0;
        EXPECT_EQ(dos::_dos_write(4, far_str("x"), 1, &done), 0x53u) << "standard printer: no printer";
    });
    EXPECT_EQ(listing(data), std::vector<std::string>{"SUB"});
    EXPECT_TRUE(fs::is_empty(data / "SUB"));
}

}  // namespace
