// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h services besides files and memory: version, vectors, clock,
// console, unknown functions.
#include "support/dos_fixture.h"

namespace {

using namespace testsupport;
using DosServices = DosTest;

// Never called here: only its address is needed, as a value to put in a vector.
void handler(dos::IntFrame&) {}

TEST_F(DosServices, VersionVectorsAndUnknownFunctions) {
    run([] {
        dos::REGS r{};
        r.h.ah = 0x30;
        r = int21(r);
        EXPECT_EQ(r.h.al, 5);
        EXPECT_EQ(r.h.ah, 0);
        dos::FarPtr mine = dos::isr_address(handler);
        dos::FarPtr old = dos::_dos_getvect(0x70);
        dos::_dos_setvect(0x70, mine);
        EXPECT_EQ(pc::Machine::current().vector(0x70), mine);
        EXPECT_EQ(dos::_dos_getvect(0x70), mine);
        dos::_dos_setvect(0x70, old);
        // Each of these, 00h too, must fail with carry set and AX 1. The marker values show that
        // BX, CX and DX come back untouched, and r is rebuilt every round so that no earlier
        // result can pass for a new one.
        for (uint8_t ah : {0x00, 0x2B, 0x5A, 0x6C, 0xEE, 0xFF}) {
            r = dos::REGS{};
            r.h.ah = ah;
            r.x.bx = 0x1111;
            r.x.cx = 0x2222;
            r.x.dx = 0x3333;
            r = int21(r);
            EXPECT_TRUE(r.x.cflag) << int(ah);
            EXPECT_EQ(r.x.ax, 1) << int(ah);
            EXPECT_EQ(r.x.bx, 0x1111);
            EXPECT_EQ(r.x.cx, 0x2222);
            EXPECT_EQ(r.x.dx, 0x3333);
        }
    });
}

TEST_F(DosServices, DateAndTimeFollowTheVirtualClock) {
    run([] {
        pc::Machine& mc = pc::Machine::current();
        long t0 = dos::time(nullptr);
        // 788918400 is the start of 1 January 1995 (UTC) in Unix time; machine time is added to it
        // in whole seconds.
        EXPECT_EQ(t0, 788918400 + mc.now() / pc::kSecond);
        // 86400 + 3600 + 60 + 1 = 90061 seconds, given in milliseconds. The clock calls below must
        // then show 2 January, 01:01:01.
        dos::delay(90061000);  // a day, an hour, a minute and a second
        dos::REGS r{};
        r.h.ah = 0x2A;
        r = int21(r);
        EXPECT_EQ(r.x.cx, 1995);
        EXPECT_EQ(r.h.dh, 1);
        EXPECT_EQ(r.h.dl, 2);
        EXPECT_EQ(r.h.al, 1);  // Monday
        r.h.ah = 0x2C;
        r = int21(r);
        EXPECT_EQ(r.h.ch, 1);
        EXPECT_EQ(r.h.cl, 1);
        EXPECT_EQ(r.h.dh, 1);
        long t1;
        dos::time(&t1);
        EXPECT_EQ(t1 - t0, 90061);
    });
}

TEST_F(DosServices, ConsoleOutput) {
    run([] {
        dos::REGS r{};
        r.h.ah = 0x02;
        r.h.dl = 'A';
        int21(r);
        r.h.ah = 0x06;
        r.h.dl = 'B';
        int21(r);
        // Function 09h prints from DS:DX up to the dollar sign, so DS has to be set to the
        // string's own segment.
        dos::FarPtr s = far_str("dollar$not this");
        dos::SREGS sr;
        dos::segread(&sr);
        sr.ds = s.seg;
        r = dos::REGS{};
        r.h.ah = 0x09;
        r.x.dx = s.off;
        int21(r, &sr);
        unsigned done;
        dos::_dos_write(2, far_str("err"), 3, &done);
        EXPECT_EQ(done, 3u);
    });
    EXPECT_EQ(m->console().raw(), "ABdollarerr");
}

TEST_F(DosServices, KeyboardThroughInt16) {
    keyboard();
    run([] {
        EXPECT_EQ(dos::kbhit(), 0);
        dos::REGS r{};
        // With DL = FFh function 06h reads instead of writing. It does not wait: with no key there
        // it sets the zero flag and returns AL 0.
        r.h.ah = 0x06;
        r.h.dl = 0xFF;
        r = int21(r);
        EXPECT_EQ(r.h.al, 0);
        EXPECT_TRUE(r.x.flags & dos::FLAG_ZERO);
        // The high byte is the scan code, the low byte the character. A low byte of 00h or E0h
        // makes getch() return 0 first and the scan code next: 48h is 72, 50h is 80.
        keys() = {0x1C0D, 0x4800, 0x50E0, 0x3062};  // Enter, Up, grey Down, 'b'
        EXPECT_EQ(dos::kbhit(), 1);
        EXPECT_EQ(dos::getch(), 13);
        EXPECT_EQ(dos::getch(), 0);
        EXPECT_EQ(dos::kbhit(), 1);  // the scan code is still to come
        EXPECT_EQ(dos::getch(), 72);
        EXPECT_EQ(dos::getch(), 0);
        EXPECT_EQ(dos::getch(), 80);
        r.h.ah = 0x01;
        EXPECT_EQ(int21(r).h.al, 'b');  // with echo
        // Handle 0 reads a line, with echo and backspace.
        keys() = {0x1E61, 0x0E08, 0x3062, 0x1C0D};
        // The keys are a, Backspace, b, Enter. Backspace takes the "a" out of the line, and Enter
        // is stored as CR LF, so three bytes arrive.
        dos::FarPtr buf = dos::data_alloc(8);
        unsigned got = 0;
        EXPECT_EQ(dos::_dos_read(0, buf, 8, &got), 0u);
        char line[8];
        dos::far_read(line, buf, got);
        EXPECT_EQ(std::string(line, got), "b\r\n");
    });
    // The first "b" is the echo of function 01h. The rest is the line read: "a", its erasure as
    // backspace, space, backspace, then "b" and CR LF.
    EXPECT_EQ(m->console().raw(), "ba\b \bb\r\n");
}

}  // namespace
