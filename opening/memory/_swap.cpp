// SPDX-License-Identifier: GPL-2.0-or-later
// Running a child command: every far block goes to the swap file and back
// to DOS first, and is taken again and read back afterwards. The same
// requests in the same order on the same free memory give the same
// segments, so the pointers other modules hold stay good.
#include "opening/file/file.h"
#include "opening/memory/memory.h"

namespace opening {

ACH SwList[kMemTblSize];
uint16_t memblk_cnt_bk;

// The values above as the program is loaded.
void reset_swap() { fresh(SwList, memblk_cnt_bk); }

namespace {
constexpr const char* kSwapFile = "TC0000.SWP";
}  // namespace

// The blocks back to back in table order, no header.
void swap_out() {
    for (int i = 0; i < memblk_cnt; ++i) SwList[i] = ACH{mem_tbl[i].memblk_ptr, mem_tbl[i].memblk_size};
    Multi_Save(kSwapFile, SwList, memblk_cnt, nullptr);
    memblk_cnt_bk = memblk_cnt;
    FarfreeAll();
}

void swap_in() {
    for (int i = 0; i < memblk_cnt_bk; ++i) SwList[i].buf = Farmalloc(SwList[i].size);
    Multi_Load(kSwapFile, SwList, memblk_cnt, nullptr);
}

// The command's own result is not looked at.
void process_call(const char* command) {
    swap_out();
    dos::system(command);
    swap_in();
}

}  // namespace opening
