// SPDX-License-Identifier: GPL-2.0-or-later
// The swap file around a child command: every far block out to
// "TC0000.SWP" and back to DOS, then taken again at the same segments with
// the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "opening/memory/memory.h"
#include "support/run_in_machine.h"

namespace opening {
namespace {

using testsupport::MachineTest;
using SwapTest = MachineTest;

// Paragraphs of the largest block DOS could still give.
uint16_t largest_free() {
    uint16_t seg = 0;
    dos::_dos_allocmem(0xFFFF, &seg);
    return seg;
}

struct Block {
    FarPtr ptr;
    uint32_t size;
    std::vector<uint8_t> bytes;
};

// Blocks of the given sizes, each filled with its own pattern.
std::vector<Block> make_blocks(std::initializer_list<uint32_t> sizes) {
    std::vector<Block> blocks;
    int n = 0;
    for (uint32_t size : sizes) {
        Block b{Farmalloc(size), size, {}};
        for (uint32_t i = 0; i < size; ++i) b.bytes.push_back(uint8_t(i * 7 + n * 50 + 1));
        dos::far_write(b.ptr, b.bytes.data(), size);
        blocks.push_back(b);
        ++n;
    }
    return blocks;
}

std::vector<uint8_t> bytes_at(FarPtr p, uint32_t n) {
    std::vector<uint8_t> v(n);
    dos::far_read(v.data(), p, n);
    return v;
}

void expect_back(const std::vector<Block>& blocks) {
    ASSERT_EQ(memblk_cnt, blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mem_tbl[i].memblk_ptr, blocks[i].ptr) << "same segment, same order";
        EXPECT_EQ(sizeof_memblk(blocks[i].ptr), blocks[i].size);
        EXPECT_EQ(bytes_at(blocks[i].ptr, blocks[i].size), blocks[i].bytes);
    }
}

TEST_F(SwapTest, NoBlocksMakeAnEmptyFileAndTakeNothing) {
    run([] {
        uint16_t free_before = largest_free();
        process_call("command nul /c SND_DRV.BAT 1 /msg");
        EXPECT_EQ(memblk_cnt, 0);
        EXPECT_EQ(memblk_cnt_bk, 0);
        EXPECT_EQ(largest_free(), free_before);
    });
    expect_clean();
    ASSERT_TRUE(gamekit::exists(at("TC0000.SWP")));
    EXPECT_TRUE(gamekit::read_bytes(at("TC0000.SWP")).empty());
    EXPECT_EQ(result.memory_blocks_left, 0);
}

TEST_F(SwapTest, BlocksComeBackWithTheirBytesSizesAndSegments) {
    std::vector<uint8_t> expect_file;
    run([&] {
        uint16_t free_at_start = largest_free();
        std::vector<Block> blocks = make_blocks({4, 300, 100});
        for (const Block& b : blocks) expect_file.insert(expect_file.end(), b.bytes.begin(), b.bytes.end());

        swap_out();
        EXPECT_EQ(memblk_cnt, 0) << "the registry is empty while the child runs";
        EXPECT_EQ(memblk_cnt_bk, 3);
        EXPECT_EQ(largest_free(), free_at_start) << "every block went back to DOS";
        for (const Block& b : blocks) dos::_fmemset(b.ptr, 0xEE, b.size);  // the child uses that memory
        swap_in();
        expect_back(blocks);

        // The same through process_call.
        process_call("command nul /c SND_DRV.BAT 2 /msg");
        expect_back(blocks);
        FarfreeAll();
    });
    expect_clean();
    EXPECT_EQ(gamekit::read_bytes(at("TC0000.SWP")), expect_file);
}

// What the child may leave behind: memory it did not give back, a swap
// file it removed.
TEST_F(SwapTest, FailuresToComeBackAreFatal) {
    struct Case {
        const char* what;
        void (*child)();
        const char* message;
    } cases[] = {
        {"memory kept",
         [] {
             uint16_t s;
             dos::_dos_allocmem(largest_free(), &s);
         },
         "\r\nOut of memory. [Free 0000]"},
        {"swap file gone", [] { dos::remove("TC0000.SWP"); }, "\r\nCan't file open. [TC0000.SWP]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run([&c] {
            make_blocks({4, 300, 100});
            swap_out();
            c.child();
            swap_in();
            ADD_FAILURE() << "swap_in returned";
        });
        expect_fatal(c.message);
    }
}

}  // namespace
}  // namespace opening
