// SPDX-License-Identifier: GPL-2.0-or-later
#include "opening/file/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamekit/arc.h"
#include "opening/memory/memory.h"
#include "support/run_in_machine.h"

namespace opening {
namespace {

using testsupport::MachineTest;

// Byte i is seed + 7i + i/512, cut to 8 bits. The 7i part repeats after 256 bytes, so the i/512
// part is what tells one chunk from another: with seed 1, byte 0 is 1 but byte 16384 is 33. Data
// landing one 16K chunk off therefore fails a comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 9));
    return v;
}

// Copies in steps of 32768 and moves the pointer with huge_add, because a plain far offset has 16
// bits and cannot span a block over 64 KB. For n = 70000 the steps are 32768, 32768 and 4464.
std::vector<uint8_t> far_bytes(FarPtr p, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t done = 0; done < n; done += 0x8000)
        dos::far_read(v.data() + done, dos::huge_add(p, uint32_t(done)), std::min<size_t>(0x8000, n - done));
    return v;
}

// The path table loaded as start-up loads it: found, given a block, read whole.
void load_table() {
    // Callers set harddisk after this returns, so the table itself is looked up and read before
    // the floppy rules of a test apply.
    dos::find_t rec{};
    uint32_t size = gFindFirst("FILE.COM", &rec, dos::_A_NORMAL);
    // The block gets exactly the file's size. The table has no end mark of its own, so this size
    // is what bounds the walk in make_path.
    File_PathTbl = Farmalloc(size);
    EXPECT_EQ(gLoad("FILE.COM", File_PathTbl, size, nullptr), size);
}

// Each entry is name, NUL, value, NUL, packed with no padding and no closing mark: 0001_b.GRA with
// the value C takes 10 + 1 + 1 + 1 = 13 bytes.
std::vector<uint8_t> table_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<uint8_t> t;
    for (auto& [name, value] : entries) {
        t.insert(t.end(), name.begin(), name.end());
        t.push_back(0);
        t.insert(t.end(), value.begin(), value.end());
        t.push_back(0);
    }
    return t;
}

// ---- make_path ------------------------------------------------------------------------

struct PathCase {
    const char* what;
    int16_t harddisk;
    bool table;
    bool disk_in_b;  // the floppy in drive B: holds 0001_B.GRA
    const char* name;
    const char* dst;  // expected destination
    // 0 when a destination was made, otherwise the upper-cased first letter of the disk label, so
    // the value d2 gives D.
    uint8_t code;
    // make_path works on the caller's buffer: with harddisk 0 the name comes back in upper case,
    // except one that already carries a drive.
    const char* name_after;
};

using MakePathTest = MachineTest;

TEST_F(MakePathTest, Resolves) {
    const PathCase cases[] = {
        {"hard disk keeps the case", 1, true, false, "file.com", ".\\file.com", 0, "file.com"},
        {"floppy without a table", 0, false, false, "file.com", "FILE.COM", 0, "FILE.COM"},
        {"unlisted name", 0, true, false, "quen.fnt", "QUEN.FNT", 0, "QUEN.FNT"},
        {"directory prefix", 0, true, false, "0001_a.gra", ".\\0001_A.GRA", 0, "0001_A.GRA"},
        {"drive A prefix", 0, true, false, "logo.gra", "A:\\PIC\\LOGO.GRA", 0, "LOGO.GRA"},
        {"label, disk in B:", 0, true, true, "0001_B.gra", "b:0001_B.GRA", 0, "0001_B.GRA"},
        {"label, disk not in B:", 0, true, false, "0001_b.gra", "", 'C', "0001_B.GRA"},
        {"lower-case label", 0, true, false, "rogol2.gra", "", 'D', "ROGOL2.GRA"},
        {"first of two equal entries", 0, true, false, "twice.dat", "A:\\ONE\\TWICE.DAT", 0, "TWICE.DAT"},
        {"name with a drive", 0, true, false, "c:x.dat", "c:x.dat", 0, "c:x.dat"},
    };
    // Names are stored in mixed case to show that the lookup ignores case. A value is either a
    // path prefix, joined to the name as it stands, or a disk label such as C or d2, which sends
    // make_path to drive B:. The two TWICE.DAT entries differ in their values so the result shows
    // which one was taken.
    gamekit::write_bytes(at("FILE.COM"), table_bytes({{"0001_A.gra", ".\\"},
                                                      {"0001_b.GRA", "C"},
                                                      {"LOGO.GRA", "A:\\PIC\\"},
                                                      {"ROGOL2.GRA", "d2"},
                                                      {"TWICE.DAT", "A:\\ONE\\"},
                                                      {"twice.dat", ".\\"}}));
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        cfg.drive_b = floppy.path;
        // The cases share one floppy folder. Without this, the file written for the "disk in B:"
        // case would still be found by the next case, which expects the label letter.
        std::filesystem::remove(floppy.path + "/0001_b.gra");
        if (c.disk_in_b) gamekit::write_bytes(floppy.path + "/0001_b.gra", {1});
        run([&] {
            if (c.table) load_table();
            harddisk = c.harddisk;
            // The name needs a writable copy because make_path changes it, and dst starts empty so
            // that an expected "" means nothing was put there.
            char name[kNameMax], dst[kNameMax] = "";
            std::strcpy(name, c.name);
            EXPECT_EQ(make_path(name, dst), c.code);
            EXPECT_STREQ(dst, c.dst);
            EXPECT_STREQ(name, c.name_after);
        });
        expect_clean();
    }
}

// Here cfg.drive_b is not set, and the answer must be the same as for a drive without the disk:
// the label letter, with the destination left empty.
TEST_F(MakePathTest, NoDriveBMeansTheDiskIsNotThere) {
    gamekit::write_bytes(at("FILE.COM"), table_bytes({{"0001_B.GRA", "C"}}));
    run([] {
        load_table();
        harddisk = 0;
        char name[] = "0001_B.GRA", dst[kNameMax] = "";
        EXPECT_EQ(make_path(name, dst), 'C');
        EXPECT_STREQ(dst, "");
    });
    expect_clean();
}

// The walk stops at the registered size of the table's block: the bytes just
// after it (still inside the DOS block's last paragraph) would complete an
// entry for the name.
TEST_F(MakePathTest, WalkNeverPassesTheTable) {
    run([] {
        const char bytes[] = "ZZ.GRA\0.\\\0";  // 10 bytes and a terminator
        File_PathTbl = Farmalloc(9);           // ends before the value's NUL
        // Writes 11 bytes into a block registered as 9. Bytes 0 to 8 hold the name, its NUL and
        // the two characters of the value; the NUL that would complete the entry is byte 9.
        dos::far_write(File_PathTbl, bytes, sizeof bytes);
        harddisk = 0;
        char name[] = "zz.gra", dst[kNameMax] = "";
        EXPECT_EQ(make_path(name, dst), 0);
        // A walk that read byte 9 would accept the entry and give .\ZZ.GRA instead of the bare
        // name.
        EXPECT_STREQ(dst, "ZZ.GRA");
    });
    expect_clean();
}

// The index counts from 0, so LAST.DAT is the 1600th entry in the first round and is found, and
// the 1601st in the second, where the name comes back without a prefix.
TEST_F(MakePathTest, OnlyTheFirst1600EntriesCount) {
    for (int index : {1599, 1600}) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < index; ++i) entries.push_back({"F" + std::to_string(i) + ".DAT", ".\\"});
        entries.push_back({"LAST.DAT", "A:\\"});
        gamekit::write_bytes(at("FILE.COM"), table_bytes(entries));
        run([index] {
            load_table();
            harddisk = 0;
            char name[] = "last.dat", dst[kNameMax] = "";
            make_path(name, dst);
            EXPECT_STREQ(dst, index < 1600 ? "A:\\LAST.DAT" : "LAST.DAT") << index;
        });
        expect_clean();
    }
}

// A path that would not fit the 96-byte destination ends the program naming the file.
TEST_F(MakePathTest, OverlongPathsAreFatal) {
    // Static, so the lambda below can use it without a capture.
    static const std::string long_name(94, 'N');  // ".\" + 94 = 96 characters
    run([] {
        char name[128], dst[kNameMax] = "";
        std::strcpy(name, long_name.substr(0, 93).c_str());
        EXPECT_EQ(make_path(name, dst), 0);  // 95 characters fit
        EXPECT_EQ(std::strlen(dst), 95u);
        dst[0] = 0;
        std::strcpy(name, long_name.c_str());
        make_path(name, dst);
    });
    expect_fatal("\r\nCan't file open. [" + long_name + "]");

    // The same limit reached through the table: a 91-character prefix and the 5 characters of
    // X.GRA make 96, leaving no room for the NUL. The message shows the name alone, already in
    // upper case.
    gamekit::write_bytes(at("FILE.COM"), table_bytes({{"X.GRA", std::string(91, '.')}}));
    run([] {
        load_table();
        harddisk = 0;
        char name[] = "x.gra", dst[kNameMax] = "";
        make_path(name, dst);
    });
    expect_fatal("\r\nCan't file open. [X.GRA]");
}

// ---- archives ---------------------------------------------------------------------------

std::vector<uint16_t> g_reads;  // CX of every DOS read
// The INT 21h handler that was in place before hook_reads; count_reads passes each call on to it.
dos::FarPtr g_old21;
// AH = 3Fh is the DOS read call and CX the number of bytes asked for, so g_reads records requests,
// not what was delivered. Chaining afterwards lets DOS do the real work.
void count_reads(dos::IntFrame& f) {
    if (f.r.h.ah == 0x3F) g_reads.push_back(f.r.x.cx);
    dos::_chain_intr(g_old21, f);
}
// Must be paired with unhook_reads. A second call in between would save count_reads as its own
// predecessor, and the chain would then never reach DOS.
void hook_reads() {
    g_reads.clear();
    g_old21 = dos::_dos_getvect(0x21);
    dos::_dos_setvect(0x21, dos::isr_address(count_reads));
}
void unhook_reads() { dos::_dos_setvect(0x21, g_old21); }

struct ArchiveTest : MachineTest {
    // ASSERT_TRUE in a helper returns from the helper alone: if the build fails, the test is
    // marked as failed but carries on without the archive.
    void write_archive(const std::string& file, const std::vector<gamekit::ArcMember>& members) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(gamekit::arc_build(members, &bytes, &error)) << error;
        gamekit::write_bytes(at(file), bytes);
    }
};

// The archive name goes to open, read and close alike. The buffer holds exactly n bytes and the
// read asks for n, so a member of up to 16384 bytes adds a single entry to g_reads.
std::vector<uint8_t> read_member(const char* name, const char* arc, uint32_t n) {
    uint16_t h = gFopen(name, "r", arc);
    FarPtr buf = Farmalloc(n);
    EXPECT_EQ(gFread(buf, n, h, arc), n);
    gFclose(h, arc);
    std::vector<uint8_t> v = far_bytes(buf, n);
    Farfree(buf);
    return v;
}

TEST_F(ArchiveTest, MembersByNameAfterTheLastBackslash) {
    write_archive("DATA.ARC", {{"A.TXT", {'a', 'b', 'c'}}, {"ABCDEFGH.TXT", {'1', '2'}}, {"B.BIN", pattern(5000, 3)}});
    write_archive("MORE.ARC", {{"A.TXT", {'x', 'y', 'z'}}});
    run([] {
        hook_reads();
        EXPECT_EQ(read_member("SUB\\DIR\\a.txt", "data.arc", 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
        EXPECT_STREQ(ArcFname, "data.arc");                        // as the caller gave it
        // The directory request has a fixed size, 10240 bytes, which is 512 entries of 20 bytes,
        // however few members the archive has.
        EXPECT_EQ(g_reads, (std::vector<uint16_t>{4, 10240, 3}));  // header, directory, member
        g_reads.clear();
        // The same archive by another spelling: the directory is not read again.
        EXPECT_EQ(read_member("abcdefgh.txt", "DATA.ARC", 2), (std::vector<uint8_t>{'1', '2'}));
        EXPECT_EQ(read_member("b.bin", "Data.Arc", 5000), pattern(5000, 3));
        EXPECT_EQ(g_reads, (std::vector<uint16_t>{2, 5000}));
        uint16_t h = ArcHandle;
        EXPECT_NE(h, 0);
        g_reads.clear();
        // Another archive: the old one is closed, the new directory read.
        EXPECT_EQ(read_member("A.TXT", "MORE.ARC", 3), (std::vector<uint8_t>{'x', 'y', 'z'}));
        EXPECT_EQ(g_reads, (std::vector<uint16_t>{4, 10240, 3}));
        unhook_reads();
    });
    expect_clean();
    EXPECT_EQ(result.open_files, 1);  // the archive stays open until DOS closes it
}

// A hand-made directory: names filling all 12 bytes, stored in lower case,
// listed twice; a short archive leaves the rest of the directory free.
TEST_F(ArchiveTest, DirectoryEntriesAsStored) {
    // A 4-byte header and three 20-byte entries take 64 bytes, so member data starts at 64. Within
    // an entry the name is at 0 and the member's offset from the start of the file at 12; the rest
    // stays zero here.
    std::vector<uint8_t> arc(4 + 3 * 20, 0);
    auto entry = [&](int i, const char* name, int32_t adr) {
        // Copies no terminator. Shorter names end at the zeros already in the vector, while a
        // 12-character name runs straight into the offset field.
        std::memcpy(&arc[size_t(4 + i * 20)], name, std::strlen(name));
        std::memcpy(&arc[size_t(4 + i * 20 + 12)], &adr, 4);
    };
    entry(0, "TWELVECH.ARS", 64);  // no terminator: 12 bytes, then the offset
    entry(1, "dup.x", 66);
    entry(2, "DUP.X", 68);
    arc.resize(70);
    arc[64] = 'T', arc[65] = '2', arc[66] = 'D', arc[67] = '1', arc[68] = 'D', arc[69] = '2';
    gamekit::write_bytes(at("HAND.ARC"), arc);
    run([] {
        EXPECT_EQ(read_member("twelvech.ars", "HAND.ARC", 2), (std::vector<uint8_t>{'T', '2'}));
        // Both entries match when case is ignored, and the first wins: offset 66 holds D1, offset
        // 68 D2.
        EXPECT_EQ(read_member("DUP.X", "HAND.ARC", 2), (std::vector<uint8_t>{'D', '1'}));
        gFopen("TWELVECH.AR", "r", "HAND.ARC");  // a prefix is not the name
    });
    expect_fatal("\r\nCan't file open. [TWELVECH.AR]");
}

TEST_F(ArchiveTest, FatalOpens) {
    write_archive("DATA.ARC", {{"A.TXT", {'a'}}});
    struct Case {
        const char* what;
        void (*body)();
        std::string message;
    };
    const Case cases[] = {
        {"member missing", [] { gFopen("DIR\\NONE.TXT", "r", "DATA.ARC"); }, "\r\nCan't file open. [DIR\\NONE.TXT]"},
        {"empty member name", [] { gFopen("DIR\\", "r", "DATA.ARC"); }, "\r\nCan't file open. [DIR\\]"},
        {"archive missing", [] { gFopen("A.TXT", "r", "NONE.ARC"); }, "\r\nCan't file open. [.\\NONE.ARC]"},
        {"archive name too long", [] { gFopen("A.TXT", "r", std::string(96, 'Q').c_str()); },
         "\r\nCan't file open. [" + std::string(96, 'Q') + "]"},
        {"loose file missing", [] { gFopen("NONE.TXT", "r", nullptr); }, "\r\nCan't file open. [NONE.TXT]"},
        {"create in a missing folder", [] { gFopen("NODIR\\X.TXT", "w", nullptr); },
         "\r\nCan't file creat. [NODIR\\X.TXT]"},
        {"find-first of a missing file",
         [] {
             dos::find_t rec{};
             gFindFirst("NONE.*", &rec, 0);
         },
         "\r\nFile not found. [NONE.*]"},
        {"read of a closed handle", [] { gFread(Farmalloc(10), 10, 19, nullptr); }, "\r\nRead error. [19]"},
        {"write to a read-only handle",
         [] {
             uint16_t h = gFopen("DATA.ARC", "r", nullptr);
             gFwrite(Farmalloc(10), 10, h, nullptr);
         },
         "\r\nWrite error. [5]"},
        {"close of a closed handle", [] { gFclose(19, nullptr); }, "\r\nCan't file close. [19]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.body);
        expect_fatal(c.message);
    }
}

// ---- transfers --------------------------------------------------------------------------

using TransferTest = MachineTest;

TEST_F(TransferTest, ReadsGoInChunksOf16K) {
    gamekit::write_bytes(at("BIG.DAT"), pattern(70000, 1));
    gamekit::write_bytes(at("SMALL.DAT"), pattern(1000, 2));
    run([] {
        FarPtr buf = Farmalloc(70000);
        hook_reads();
        // One byte over two chunks gives 16384, 16384 and 1; exactly three chunks give 16384 three
        // times, with no empty request at the end.
        for (uint32_t n : {32769u, 49152u}) {
            g_reads.clear();
            EXPECT_EQ(gLoad("BIG.DAT", buf, n, nullptr), n);
            EXPECT_EQ(g_reads, (std::vector<uint16_t>{16384, 16384, uint16_t(n - 32768)})) << n;
        }
        // Across the 64 KB boundary of the block.
        EXPECT_EQ(gLoad("BIG.DAT", buf, 70000, nullptr), 70000u);
        EXPECT_EQ(far_bytes(buf, 70000), pattern(70000, 1));
        // Past the end: every chunk is still asked for, only what DOS gave counts.
        g_reads.clear();
        // 40000 splits into 16384, 16384 and 7232. The file ends inside the first chunk, so the
        // result is 1000.
        EXPECT_EQ(gLoad("SMALL.DAT", buf, 40000, nullptr), 1000u);
        EXPECT_EQ(g_reads, (std::vector<uint16_t>{16384, 16384, 7232}));
        EXPECT_EQ(far_bytes(buf, 1000), pattern(1000, 2));
        unhook_reads();
    });
    expect_clean();
    EXPECT_EQ(result.open_files, 0);
}

TEST_F(TransferTest, SaveLoadAndSizeRoundTrip) {
    run([] {
        FarPtr out = Farmalloc(70000), in = Farmalloc(70000);
        std::vector<uint8_t> data = pattern(70000, 9);
        for (size_t i = 0; i < data.size(); i += 0x8000)
            dos::far_write(dos::huge_add(out, uint32_t(i)), data.data() + i, std::min<size_t>(0x8000, data.size() - i));
        EXPECT_EQ(gSave("OUT.DAT", out, 70000, nullptr), 70000u);
        dos::find_t rec{};
        EXPECT_EQ(gFindFirst("OUT.DAT", &rec, 0), 70000u);
        EXPECT_EQ(gLoad("out.dat", in, 70000, nullptr), 70000u);
        EXPECT_EQ(far_bytes(in, 70000), data);
        // Mode "rw" opens an existing file for reading and writing.
        uint16_t h = gFopen("OUT.DAT", "rw", nullptr);
        // Writes back the three bytes that are already at the start of the file, so its contents
        // must not change. Had the open cut the file, the size check below would see 3 instead of
        // 70000.
        EXPECT_EQ(gFwrite(in, 3, h, nullptr), 3u);
        gFclose(h, nullptr);
        EXPECT_EQ(gFindFirst("OUT.DAT", &rec, 0), 70000u);
    });
    expect_clean();
    EXPECT_EQ(gamekit::read_bytes(at("OUT.DAT")), pattern(70000, 9));
}

TEST_F(TransferTest, MultiSaveStopsAtANullBuffer) {
    run([] {
        FarPtr a = Farmalloc(300), b = Farmalloc(20000), c = Farmalloc(10);
        dos::far_write(a, pattern(300, 1).data(), 300);
        dos::far_write(b, pattern(20000, 2).data(), 20000);
        // The null third entry ends the list, so c is never transferred although it is a valid
        // buffer.
        ACH list[4] = {{a, 300}, {b, 20000}, {FarPtr(), 10}, {c, 10}};
        // The result is 20000, the size of b, and not the sum 20300, so it cannot serve as the
        // length of the file.
        EXPECT_EQ(Multi_Save("MULTI.DAT", list, 4, nullptr), 20000u);
        // Clearing both buffers makes sure the comparisons below see what Multi_Load brought in,
        // not what was there before the save.
        dos::_fmemset(a, 0, 300);
        dos::_fmemset(b, 0, 20000);
        EXPECT_EQ(Multi_Load("MULTI.DAT", list, 4, nullptr), 20000u);
        EXPECT_EQ(far_bytes(a, 300), pattern(300, 1));
        EXPECT_EQ(far_bytes(b, 20000), pattern(20000, 2));
        // Starting at the null entry, the list is empty: the result is 0, yet the file is still
        // created, with no bytes in it.
        EXPECT_EQ(Multi_Save("EMPTY.DAT", list + 2, 2, nullptr), 0u);
    });
    expect_clean();
    // The buffers follow each other without any header or length between them, 20300 bytes in all,
    // so loading needs a list with the same sizes.
    std::vector<uint8_t> expect = pattern(300, 1), second = pattern(20000, 2);
    expect.insert(expect.end(), second.begin(), second.end());
    EXPECT_EQ(gamekit::read_bytes(at("MULTI.DAT")), expect);
    EXPECT_EQ(gamekit::read_bytes(at("EMPTY.DAT")).size(), 0u);
}

}  // namespace
}  // namespace opening
