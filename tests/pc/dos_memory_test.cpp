// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS memory arena: first fit, merging, refusals, a broken chain, the top.
#include "support/dos_fixture.h"

namespace {

using namespace testsupport;
using DosMemory = DosTest;

uint16_t alloc(unsigned paras) {
    uint16_t seg = 0;
    EXPECT_EQ(dos::_dos_allocmem(paras, &seg), 0u) << paras;
    return seg;
}

uint16_t largest() {
    uint16_t seg = 0;
    EXPECT_EQ(dos::_dos_allocmem(0xFFFF, &seg), 8u);
    return seg;
}

// The chain as it stands in RAM, from the program's own block: "M owner size ..."
std::string chain_from(uint16_t mcb) {
    std::string out;
    for (int guard = 0; guard < 64; ++guard) {
        char sig = char(dos::peekb(mcb, 0));
        out += std::string(1, sig) + std::to_string(dos::peek(mcb, 1) != 0) + ":" + std::to_string(dos::peek(mcb, 3)) +
               " ";
        if (sig != 'M') break;
        mcb = uint16_t(mcb + 1 + dos::peek(mcb, 3));
    }
    return out;
}

TEST_F(DosMemory, ProgramBlockAndTopOfMemory) {
    run([] {
        uint16_t p = psp();
        EXPECT_EQ(p, 0x0800);
        EXPECT_EQ(dos::peekb(p - 1, 0), 'M');
        EXPECT_EQ(dos::peek(p - 1, 1), p);      // a program owns its own block
        EXPECT_EQ(dos::peek(p - 1, 3), 0x410);  // PSP and a 16 KB data segment
        EXPECT_EQ(pc::Machine::current().program()->ds, p + 0x10);
        EXPECT_EQ(largest(), 560 * 64);
        EXPECT_EQ(chain_from(p - 1), "M1:1040 Z0:35840 ");
    });
    cfg.mem_kb = 100;
    boot();
    run([] { EXPECT_EQ(largest(), 100 * 64); });
    cfg.mem_kb = 5000;  // more than fits below A000h
    boot();
    EXPECT_TRUE(has_note("does not fit below A000h"));
    run([] {
        uint16_t top = uint16_t(psp() + 0x410 + 1 + largest());
        EXPECT_LE(top, 0xA000);
        EXPECT_GT(top, 0xA000 - 64);
    });
}

TEST_F(DosMemory, FirstFitMergingAndLargestOnRefusal) {
    run([] {
        uint16_t base = largest();
        uint16_t a = alloc(0x100), b = alloc(0x200), c = alloc(0x100);
        EXPECT_EQ(b, a + 0x101);
        EXPECT_EQ(c, b + 0x201);
        EXPECT_EQ(dos::_dos_freemem(b), 0u);
        EXPECT_EQ(alloc(0x80), b);  // the first hole that fits
        uint16_t d = alloc(0x180);  // 1 more than is left of it
        EXPECT_EQ(d, c + 0x101);
        EXPECT_EQ(dos::_dos_freemem(b), 0u);
        EXPECT_EQ(dos::_dos_freemem(a), 0u);  // merges with the hole after it
        EXPECT_EQ(alloc(0x301), a);           // a + hole = 0x100 + 1 + 0x200
        dos::_dos_freemem(a);
        EXPECT_EQ(dos::_dos_freemem(c), 0u);
        EXPECT_EQ(dos::_dos_freemem(d), 0u);  // merges with both sides and the top
        EXPECT_EQ(largest(), base);
        uint16_t seg = 0;
        EXPECT_EQ(dos::_dos_allocmem(base + 1, &seg), 8u);
        EXPECT_EQ(seg, base);
        EXPECT_EQ(alloc(base), a);  // exactly all of it
        EXPECT_EQ(dos::_dos_allocmem(1, &seg), 8u);
        EXPECT_EQ(seg, 0);
        dos::_dos_freemem(a);
    });
}

TEST_F(DosMemory, ZeroParagraphsAndFarHeap) {
    run([] {
        uint16_t z = alloc(0);
        uint16_t next = alloc(1);
        EXPECT_EQ(next, z + 1);  // a block of nothing still has its header
        dos::FarPtr f = dos::farmalloc(17);
        EXPECT_EQ(f, dos::FarPtr(next + 2, 0));
        EXPECT_EQ(dos::peek(f.seg - 1, 3), 2);
        EXPECT_TRUE(dos::farmalloc(0x100000).is_null());
        EXPECT_TRUE(dos::farmalloc(600u * 1024).is_null());
        dos::farfree(f);
        dos::farfree(dos::FarPtr());  // null is nothing to free
        EXPECT_EQ(dos::_dos_freemem(next), 0u);
        EXPECT_EQ(dos::_dos_freemem(z), 0u);
    });
}

TEST_F(DosMemory, BadBlockAddresses) {
    run([] {
        uint16_t a = alloc(0x10);
        for (uint16_t bad :
             {uint16_t(0), uint16_t(1), uint16_t(a + 1), uint16_t(0x9FFF), uint16_t(0xB800), uint16_t(0xFFFF)}) {
            EXPECT_EQ(dos::_dos_freemem(bad), 9u) << bad;
            dos::REGS r{};
            r.h.ah = 0x4A;
            r.x.bx = 1;
            dos::SREGS s;
            dos::segread(&s);
            s.es = bad;
            EXPECT_EQ(int21(r, &s).x.ax, 9) << bad;
        }
        EXPECT_EQ(dos::_dos_freemem(a), 0u);
        EXPECT_EQ(dos::_dos_freemem(a), 9u);  // twice
    });
}

TEST_F(DosMemory, Resize) {
    run([] {
        auto resize = [](uint16_t seg, uint16_t paras, uint16_t& bx) {
            dos::REGS r{};
            r.h.ah = 0x4A;
            r.x.bx = paras;
            dos::SREGS s;
            dos::segread(&s);
            s.es = seg;
            r = int21(r, &s);
            bx = r.x.bx;
            return r.x.cflag ? r.x.ax : 0;
        };
        uint16_t a = alloc(0x100), b = alloc(0x100), c = alloc(0x100);
        uint16_t bx;
        dos::_dos_freemem(b);
        EXPECT_EQ(resize(a, 0x150, bx), 0);  // grows into the hole
        EXPECT_EQ(resize(a, 0x300, bx), 8);
        EXPECT_EQ(bx, 0x201);  // all the hole there was
        EXPECT_EQ(resize(a, 0x201, bx), 0);
        EXPECT_EQ(resize(a, 0x80, bx), 0);  // shrinks: the rest is free again
        EXPECT_EQ(alloc(0x180), a + 0x81);
        EXPECT_EQ(dos::_dos_freemem(c), 0u);
        EXPECT_EQ(resize(c, 1, bx), 9);
    });
}

TEST_F(DosMemory, BrokenChainAnswersSevenAndNeverCrashes) {
    pc::ProgramResult r = run([] {
        uint16_t a = alloc(0x10);
        uint16_t b = alloc(0x10);
        dos::pokeb(b - 1, 0, 'X');  // someone wrote over the header
        uint16_t seg;
        EXPECT_EQ(dos::_dos_allocmem(1, &seg), 7u);
        EXPECT_EQ(dos::_dos_freemem(a), 7u);
        EXPECT_EQ(dos::_dos_freemem(b), 7u);
        EXPECT_TRUE(dos::farmalloc(16).is_null());
        dos::pokeb(b - 1, 0, 'M');
        dos::poke(b - 1, 3, 0xF000);  // a size that runs past the top
        EXPECT_EQ(dos::_dos_allocmem(1, &seg), 7u);
        dos::REGS q{};
        q.h.ah = 0x4A;
        q.x.bx = 1;
        dos::SREGS s;
        dos::segread(&s);
        s.es = a;
        EXPECT_EQ(int21(q, &s).x.ax, 7);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_note("memory control blocks destroyed"));
}

// The same requests on the same free memory give the same segments, also
// after a child program that returned everything it took.
int child_allocates(int, char**) {
    uint16_t seg;
    for (unsigned n : {0x40u, 0x1000u, 0x7u}) dos::_dos_allocmem(n, &seg);
    dos::farmalloc(5000);
    return 0;  // leaves them to DOS
}

TEST_F(DosMemory, AllocationIsDeterministicAroundAChild) {
    pc::ProgramResult child;
    run([&] {
        std::vector<uint16_t> first, again;
        for (unsigned n : {0x100u, 0x20u, 0x333u}) first.push_back(alloc(n));
        for (uint16_t s : first) dos::_dos_freemem(s);
        uint16_t before = largest();
        child = pc::Machine::current().run_program("CHILD", child_allocates, {});
        EXPECT_EQ(largest(), before);
        for (unsigned n : {0x100u, 0x20u, 0x333u}) again.push_back(alloc(n));
        EXPECT_EQ(again, first);
    });
    EXPECT_EQ(child.memory_blocks_left, 4);
}

}  // namespace
