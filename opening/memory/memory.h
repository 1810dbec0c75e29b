// SPDX-License-Identifier: GPL-2.0-or-later
// Far memory blocks from DOS with their registry, graphic buffers, and the
// off-screen video memory stack.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

constexpr int kMemTblSize = 512;
extern MBH mem_tbl[kMemTblSize];
extern uint16_t memblk_cnt;

// Low level: DOS 48h/49h. _gAlloc gives 0 when DOS refuses; then
// _gAlloc_largest holds the largest block DOS could still give (paragraphs).
uint16_t _gAlloc(uint16_t PARA);
extern uint16_t _gAlloc_largest;
uint16_t _gFree(uint16_t seg);  // 0xFFFF when DOS reports an error

FarPtr Farmalloc(uint32_t size);
void Farfree(FarPtr ptr);
void FarfreeAll();
void memblk_free(FarPtr ptr);
uint32_t sizeof_memblk(FarPtr ptr);
uint16_t gAlloc(uint32_t size);
void gFree(uint16_t seg);
void gGbhAlloc(GBH* g, uint16_t lx, uint16_t ly);
void gGbhFree(GBH* g);

// Off-screen video memory: A800h-C000h and E000h-E800h, strictly a stack.
extern MBH Vram_memtbl[kMemTblSize];
extern uint16_t Vram_blkcnt;
uint16_t VramAlloc(uint16_t size);
void VramFree(uint16_t seg);
void Vram_blkfree(FarPtr ptr);
void gGbhAlloc2(GBH* g, uint16_t lx, uint16_t ly);
void gGbhFree2(GBH* g);

// Plane bytes of a graphic buffer at seg:off, for every routine that takes
// one: a segment that VramAlloc hands out names the library's own store of
// off-screen memory, any other segment far memory.
uint8_t plane_peekb(uint16_t seg, uint16_t off);
void plane_pokeb(uint16_t seg, uint16_t off, uint8_t v);
uint32_t plane_peekl(uint16_t seg, uint16_t off);
void plane_pokel(uint16_t seg, uint16_t off, uint32_t v);
void plane_write(FarPtr dst, const void* src, size_t n);
// The native bytes of seg:0 to seg:n - 1 (n up to 64 KB) when plane_write
// there is a plain copy (DOS memory, the library's own video memory), else
// null (the adapter's window, the ROM, a wrap at 1 MB).
uint8_t* plane_bytes(uint16_t seg, uint32_t n);

// Child commands: the far blocks wait in "TC0000.SWP" while the command runs.
extern ACH SwList[kMemTblSize];
extern uint16_t memblk_cnt_bk;
void swap_out();
void swap_in();
void process_call(const char* command);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_memory();
void reset_swap();
void reset_memsub();

}  // namespace opening
