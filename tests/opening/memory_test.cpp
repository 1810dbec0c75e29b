// SPDX-License-Identifier: GPL-2.0-or-later
#include "opening/memory/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/run_in_machine.h"

namespace opening {
namespace {

using testsupport::MachineTest;
using MemoryTest = MachineTest;

// Paragraphs DOS gave the block at seg, from its memory control block.
uint16_t dos_paragraphs(uint16_t seg) { return dos::peek(uint16_t(seg - 1), 3); }

// Segments in registry order, oldest entry first, so comparing the result checks the order of the
// entries as well as which blocks are present.
std::vector<uint16_t> live_segments() {
    std::vector<uint16_t> s;
    for (int i = 0; i < memblk_cnt; ++i) s.push_back(mem_tbl[i].memblk_ptr.seg);
    return s;
}

// Each list frees some of five blocks, and the survivors must close up without changing places:
// {4, 3} leaves blocks 0, 1, 2, while {2, 0, 4, 1} leaves only block 3.
TEST_F(MemoryTest, FreesInAnyOrderKeepAllocationOrder) {
    const std::vector<std::vector<int>> orders = {{4, 3}, {0, 2}, {1, 3, 0}, {2, 0, 4, 1}};
    for (const auto& order : orders) {
        run([&] {
            std::vector<uint16_t> segs;
            // Sizes run from 100 to 104, so a size identifies its block once entries have moved.
            for (uint32_t i = 0; i < 5; ++i) segs.push_back(Farmalloc(100 + i).seg);
            std::vector<uint16_t> expect;
            for (int i = 0; i < 5; ++i)
                if (std::find(order.begin(), order.end(), i) == order.end()) expect.push_back(segs[size_t(i)]);
            for (int i : order) Farfree(FarPtr(segs[size_t(i)], 0));
            EXPECT_EQ(live_segments(), expect);
            for (int i = 0; i < memblk_cnt; ++i) {
                // Recovers the block's original index from its segment. Size and segment must have
                // moved together: block 3 has to show 103 in whichever slot it ends up. An unknown
                // segment gives k = 5 and expects 105, which no block has.
                size_t k = size_t(std::find(segs.begin(), segs.end(), mem_tbl[i].memblk_ptr.seg) - segs.begin());
                EXPECT_EQ(mem_tbl[i].memblk_size, 100 + k);
            }
            FarfreeAll();
        });
        expect_clean();
        EXPECT_EQ(result.memory_blocks_left, 0);
    }
}

TEST_F(MemoryTest, SizesAsAskedParagraphsRoundedUp) {
    run([] {
        struct Case {
            uint32_t size;
            uint16_t paras;
        };
        // DOS counts paragraphs of 16 bytes, so 17 bytes need 2, and 70001 bytes need 4376 because
        // 4375 hold only 70000. A request for zero bytes still gets a segment and a registry
        // entry, with 0 paragraphs behind it.
        for (Case c : {Case{0, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{32000, 2000}, Case{70001, 4376}}) {
            SCOPED_TRACE(c.size);
            FarPtr p = Farmalloc(c.size);
            EXPECT_EQ(p.off, 0);
            EXPECT_NE(p.seg, 0);
            EXPECT_EQ(dos_paragraphs(p.seg), c.paras);
            // The registry keeps the byte count asked for, not the rounded size that DOS holds.
            EXPECT_EQ(sizeof_memblk(p), c.size);
        }
        EXPECT_EQ(memblk_cnt, 6);
    });
    expect_clean();
}

TEST_F(MemoryTest, SizeOfUnknownOrFreedBlockIsZero) {
    run([] {
        FarPtr a = Farmalloc(40);
        FarPtr b = Farmalloc(50);
        EXPECT_EQ(sizeof_memblk(FarPtr(a.seg, 1)), 0u);  // offset counts too
        EXPECT_EQ(sizeof_memblk(FarPtr(0x1234, 0)), 0u);
        Farfree(a);
        EXPECT_EQ(sizeof_memblk(a), 0u);
        EXPECT_EQ(sizeof_memblk(b), 50u);
        memblk_free(b);  // leaves the block with DOS, out of the registry
        EXPECT_EQ(memblk_cnt, 0);
        EXPECT_EQ(sizeof_memblk(b), 0u);
        memblk_free(FarPtr(0x1234, 0));  // not registered: nothing happens
        EXPECT_EQ(memblk_cnt, 0);
        // The registry has dropped b, so the block is given back to DOS by its segment.
        gFree(b.seg);
    });
    expect_clean();
}

std::vector<uint16_t> g_freed;
dos::FarPtr g_old21;
// Interrupt 21h function 49h frees the block whose segment is in ES. The handler notes that
// segment, then passes the call on so that DOS really frees it. It is a plain function without
// captures, hence the two globals it works with.
void record_frees(dos::IntFrame& f) {
    if (f.r.h.ah == 0x49) g_freed.push_back(f.s.es);
    dos::_chain_intr(g_old21, f);
}

TEST_F(MemoryTest, FreeAllGoesNewestFirstAndEndsEmpty) {
    run([] {
        FarfreeAll();  // empty: nothing to do
        EXPECT_EQ(memblk_cnt, 0);
        std::vector<uint16_t> segs;
        for (int i = 0; i < 4; ++i) segs.push_back(gAlloc(uint32_t(16 * (i + 1))));
        g_freed.clear();
        // The old vector must be stored before the hook goes in, because record_frees chains
        // through it. It is put back right after FarfreeAll, so g_freed holds the frees of that
        // one call.
        g_old21 = dos::_dos_getvect(0x21);
        dos::_dos_setvect(0x21, dos::isr_address(record_frees));
        FarfreeAll();
        dos::_dos_setvect(0x21, g_old21);
        EXPECT_EQ(g_freed, std::vector<uint16_t>(segs.rbegin(), segs.rend()));
        EXPECT_EQ(memblk_cnt, 0);
    });
    expect_clean();
    EXPECT_EQ(result.memory_blocks_left, 0);
}

TEST_F(MemoryTest, GraphicBufferTakesFourPlanes) {
    run([] {
        // The fields start out nonzero so that the zeros checked below must come from gGbhAlloc,
        // and the palette entry shows what it leaves alone.
        GBH g{};
        g.pal[3][1] = 9;
        g.sx = g.sy = 5;
        g.v_flg = 1;
        gGbhAlloc(&g, 80, 400);
        EXPECT_EQ(g.lx, 80);
        EXPECT_EQ(g.ly, 400);
        EXPECT_EQ(g.sx, 0);
        EXPECT_EQ(g.sy, 0);
        EXPECT_EQ(g.v_flg, 0);
        EXPECT_EQ(g.pal[3][1], 9);  // the palette stays
        ASSERT_EQ(memblk_cnt, 4);
        EXPECT_EQ(live_segments(), (std::vector<uint16_t>{g.pb, g.pr, g.pg, g.pe}));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(mem_tbl[i].memblk_size, 32000u);
        // A block from outside the buffer, taken after the planes, must survive gGbhFree and move
        // up to be the only entry.
        FarPtr other = Farmalloc(10);
        gGbhFree(&g);
        EXPECT_EQ(live_segments(), std::vector<uint16_t>{other.seg});
        Farfree(other);
    });
    expect_clean();
}

// Largest block DOS can still give, in paragraphs.
uint16_t largest() {
    // The request is meant to fail: the refusal is what leaves the largest size in
    // _gAlloc_largest.
    _gAlloc(0xFFFF);
    return _gAlloc_largest;
}

TEST_F(MemoryTest, RefusedAllocationIsFatalWithLargestFree) {
    static char expect[64];
    run([] {
        Farmalloc(1000);
        uint16_t free_paras = largest();
        std::snprintf(expect, sizeof expect, "\r\nOut of memory. [Free %04x]", free_paras);
        // One byte more than the free paragraphs hold. With 1000h free that is 65537 bytes, or
        // 1001h paragraphs. The message is composed beforehand because a fatal exit does not come
        // back here.
        Farmalloc(uint32_t(free_paras) * 16 + 1);
        ADD_FAILURE() << "not reached";
    });
    expect_fatal(expect);
}

// DOS counts a block in 16-bit paragraphs: a megabyte or more cannot be
// held, however the count would wrap, and nothing is registered for it.
TEST_F(MemoryTest, SizeBeyondSixteenBitParagraphsIsRefused) {
    static char expect[64];
    // FFFF1h rounds up to 10000h paragraphs, which is 0 in 16 bits; 10FFF0h gives 10FFFh, which
    // would be cut to FFFh. For the last two, adding 15 to round up already overflows 32 bits.
    for (uint32_t size : {0xFFFF1u, 0x100000u, 0x10FFF0u, 0xFFFFFFF1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        static uint32_t asked;
        asked = size;
        run([] {
            std::snprintf(expect, sizeof expect, "\r\nOut of memory. [Free %04x]", largest());
            Farmalloc(asked);
            ADD_FAILURE() << "not reached";
        });
        expect_fatal(expect);
        EXPECT_EQ(memblk_cnt, 0);
        EXPECT_EQ(result.memory_blocks_left, 0);
    }
}

TEST_F(MemoryTest, BlockBeyondTheRegistryIsRefusedLikeDos) {
    static char expect[64];
    run([] {
        // Empty blocks use up registry entries without using up memory, so the refusal below comes
        // from the full table although DOS could still give 16 bytes.
        for (int i = 0; i < kMemTblSize; ++i) Farmalloc(0);
        EXPECT_EQ(memblk_cnt, kMemTblSize);
        std::snprintf(expect, sizeof expect, "\r\nOut of memory. [Free %04x]", largest());
        Farmalloc(16);
        ADD_FAILURE() << "not reached";
    });
    expect_fatal(expect);
}

TEST_F(MemoryTest, FreeThatDosRefusesIsFatal) {
    static char expect[64];
    run([] {
        FarPtr p = Farmalloc(32);
        Farfree(p);
        std::snprintf(expect, sizeof expect, "\r\nCan't free memory. [Adr. %04x]", p.seg);
        Farfree(p);  // twice
        ADD_FAILURE() << "not reached";
    });
    expect_fatal(expect);
    // A segment that was never allocated ends the same way as a second free.
    run([] { gFree(0x9abc); });
    expect_fatal("\r\nCan't free memory. [Adr. 9abc]");
}

// ---- off-screen video memory --------------------------------------------------------

TEST_F(MemoryTest, VramBlocksStackFromA800AndSkipToE000) {
    run([] {
        GBH g{};
        // Planes lie 7D0h apart: A800h, AFD0h, B7A0h. The third ends at BF70h, and a fourth
        // starting there would run on to C740h.
        gGbhAlloc2(&g, 80, 400);  // 7D0h paragraphs a plane
        EXPECT_EQ(g.v_flg, 1);
        EXPECT_EQ(g.pb, 0xA800);
        EXPECT_EQ(g.pr, 0xAFD0);
        EXPECT_EQ(g.pg, 0xB7A0);
        EXPECT_EQ(g.pe, 0xE000);  // B7A0h + 7D0h would pass C000h
        EXPECT_EQ(Vram_blkcnt, 4);
        // Entry 0 stays blank and blocks start at entry 1, so Vram_blkcnt is also the index of the
        // newest block.
        EXPECT_EQ(Vram_memtbl[0].memblk_ptr, FarPtr());
        EXPECT_EQ(Vram_memtbl[4].memblk_size, 32000u);
        EXPECT_EQ(memblk_cnt, 0);  // nothing from DOS
        gGbhFree2(&g);
        EXPECT_EQ(Vram_blkcnt, 0);
        EXPECT_EQ(VramAlloc(16), 0xA800);  // the stack starts over
        // The 16 bytes before took one paragraph, hence A801h; these 8000h bytes take 800h
        // paragraphs, so the next block is at B001h. The frees below go newest first, the only
        // order accepted.
        EXPECT_EQ(VramAlloc(0x8000), 0xA801);
        EXPECT_EQ(VramAlloc(1), 0xB001);
        VramFree(0xB001);
        VramFree(0xA801);
        VramFree(0xA800);
    });
    expect_clean();
}

TEST_F(MemoryTest, VramFatalPaths) {
    struct Case {
        const char* what;
        void (*body)();
        const char* message;
    };
    const Case cases[] = {
        {"fifth plane",
         [] {
             GBH g{};
             gGbhAlloc2(&g, 80, 400);
             VramAlloc(32000);
         },
         "\r\nVram Empty. [Free e7d0]"},
        {"older block first",
         [] {
             uint16_t a = VramAlloc(100);
             VramAlloc(100);
             VramFree(a);
         },
         "\r\nIllegal Free Order. [Free a8000000]"},
        {"nothing taken", [] { Vram_blkfree(FarPtr(0xA800, 0)); }, "\r\nIllegal Free Order. [Free a8000000]"},
        {"offset differs",
         [] {
             VramAlloc(100);
             Vram_blkfree(FarPtr(0xA800, 0x10));
         },
         "\r\nIllegal Free Order. [Free a8000010]"},
        {"table full",
         [] {
             for (int i = 1; i < kMemTblSize; ++i) VramAlloc(0);
             VramAlloc(0);
         },
         "\r\nVram Empty. [Free a800]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.body);
        expect_fatal(c.message);
    }
}

}  // namespace
}  // namespace opening
