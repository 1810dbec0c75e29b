// SPDX-License-Identifier: GPL-2.0-or-later
// Programs as DOS sees them: PSP, handles, DTA, what an ended program left.
#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#endif

#include "support/dos_fixture.h"

namespace {

using namespace testsupport;
using DosProgram = DosTest;

int open_fds() {
    int n = 0;
#ifdef _WIN32
    // The C runtime's descriptors, over which host files are opened (the
    // process's handles count the system's own too).
    for (int fd = 0; fd < 2048; ++fd) n += _get_osfhandle(fd) != -1;
#else
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
#endif
    return n;
}

TEST_F(DosProgram, PspCommandTailAndHandleTable) {
    run(
        [] {
            uint16_t p = psp();
            EXPECT_EQ(dos::peek(p, 0), 0x20CD);  // INT 20h
            EXPECT_EQ(dos::peek(p, 2), p + 0x410);
            EXPECT_EQ(dos::peek(p, 0x16), pc::Dos::kDosPsp);
            EXPECT_EQ(dos::peekb(p, 0x80), 8);
            char tail[9];
            dos::far_read(tail, dos::FarPtr(p, 0x81), 9);
            EXPECT_EQ(std::string(tail, 9), " -S12 /f\r");
            const uint8_t std_table[5] = {1, 1, 1, 0, 2};
            for (int h = 0; h < 20; ++h) EXPECT_EQ(dos::peekb(p, 0x18 + h), h < 5 ? std_table[h] : 0xFF) << h;
            dos::REGS r{};
            r.h.ah = 0x62;
            EXPECT_EQ(int21(r).x.bx, p);
        },
        {"-S12", "/f"});
}

TEST_F(DosProgram, EndCountsWhatWasLeftAndTakesItBack) {
    put("A.TXT", "a");
    int fds_before = open_fds();
    uint16_t free_before = 0;
    run([&] {
        uint16_t seg;
        // A request this large cannot be met, so the call fails and stores the size of the largest
        // free block instead.
        dos::_dos_allocmem(0xFFFF, &free_before);
        int h;
        ASSERT_EQ(dos::_dos_open("A.TXT", 0, &h), 0u);
        dos::_dos_close(h);
        dos::_dos_allocmem(0x10, &seg);
        dos::_dos_freemem(seg);
    });
    pc::ProgramResult r = run([] {
        uint16_t seg;
        dos::_dos_allocmem(0x10, &seg);
        // farmalloc() takes a DOS block as well; with the one above that makes the two blocks
        // counted below.
        dos::farmalloc(1000);
        int h;
        dos::_dos_open("A.TXT", 0, &h);
        dos::_dos_creat("B.TXT", 0, &h);
        dos::_dos_close(1);  // standard handles do not count
    });
    EXPECT_EQ(r.memory_blocks_left, 2);
    EXPECT_EQ(r.open_files, 2);
    EXPECT_TRUE(has_note("T ended with 2 memory block(s) and 2 file(s) left"));
    EXPECT_EQ(open_fds(), fds_before);
    // A third program finds the same largest block as the first did, so what the second left has
    // gone back to DOS.
    run([&] {
        uint16_t now;
        dos::_dos_allocmem(0xFFFF, &now);
        EXPECT_EQ(now, free_before);
    });
}

pc::ProgramResult g_child;
// Runs while the parent holds A.TXT as handle 5. It leaves its own handle open, which is the 1 in
// g_child.open_files, and returns argc, so its status is 3: the program name, "x" and "y".
int child_main(int argc, char** argv) {
    int h;
    EXPECT_EQ(dos::_dos_close(5), 6u);  // the parent's file is not the child's
    EXPECT_EQ(dos::_dos_open("A.TXT", 0, &h), 0u);
    EXPECT_EQ(h, 5);
    EXPECT_NE(psp(), 0x0800);
    EXPECT_EQ(dos::peek(psp(), 0x16), 0x0800);
    return argc;
}

TEST_F(DosProgram, NestedProgramsHaveTheirOwnBlockAndHandles) {
    put("A.TXT", "a");
    pc::ProgramResult parent = run([] {
        int h;
        ASSERT_EQ(dos::_dos_open("A.TXT", 0, &h), 0u);
        g_child = pc::Machine::current().run_program("CHILD", child_main, {"x", "y"});
        EXPECT_EQ(psp(), 0x0800);
        unsigned done;
        dos::FarPtr buf = dos::data_alloc(4);
        EXPECT_EQ(dos::_dos_read(h, buf, 4, &done), 0u);  // still the parent's
        EXPECT_EQ(done, 1u);
        dos::_dos_close(h);
    });
    EXPECT_EQ(g_child.status, 3);
    EXPECT_EQ(g_child.open_files, 1);
    EXPECT_EQ(parent.open_files, 0);
}

int never_runs(int, char**) {
    ADD_FAILURE() << "started without memory";
    return 0;
}

TEST_F(DosProgram, NoMemoryForAChild) {
    cfg.mem_kb = 8;
    boot();
    pc::ProgramResult child;
    pc::ProgramResult parent = run([&] {
        // A failed start comes back as status 255 and does not throw, so the parent goes on under
        // its own PSP.
        child = pc::Machine::current().run_program("BIG", never_runs, {});
        EXPECT_EQ(psp(), 0x0800);
    });
    EXPECT_EQ(child.status, 255);
    EXPECT_EQ(parent.status, 0);
    EXPECT_TRUE(has_note("not enough memory to run BIG"));
}

TEST_F(DosProgram, TerminateCtrlBreakAndDta) {
    pc::ProgramResult r = run([] {
        uint8_t st = 9;
        EXPECT_EQ(dos::_dos_getcbrk(&st), 0u);
        EXPECT_EQ(st, 0);
        dos::_dos_setcbrk(1);
        dos::_dos_getcbrk(&st);
        EXPECT_EQ(st, 1);
        // This value dates from the program's start, so the change just made does not show in it.
        EXPECT_EQ(pc::Machine::current().program()->ctrl_break_at_start, 0);
        dos::REGS q{};
        // AH 4Ch ends the program and AL, here 2Ah, becomes its status.
        q.x.ax = 0x4C2A;
        int21(q);
        ADD_FAILURE() << "4Ch returned";
    });
    EXPECT_EQ(r.status, 0x2A);
    EXPECT_TRUE(m->interrupts_enabled());
    run([] {
        EXPECT_EQ(pc::Machine::current().program()->ctrl_break_at_start, 1);  // DOS keeps it
        dos::_dos_setcbrk(0);
    });
}

}  // namespace
