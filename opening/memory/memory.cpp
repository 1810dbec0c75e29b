// SPDX-License-Identifier: GPL-2.0-or-later
// The registry of far blocks, graphic buffers on them, and the stack of
// off-screen video memory blocks.
#include "opening/memory/memory.h"

namespace opening {

MBH mem_tbl[kMemTblSize];
uint16_t memblk_cnt;
MBH Vram_memtbl[kMemTblSize];
uint16_t Vram_blkcnt;

// The values above as the program is loaded.
void reset_memory() { fresh(mem_tbl, memblk_cnt, Vram_memtbl, Vram_blkcnt); }

namespace {

uint16_t paragraphs(uint32_t size) { return uint16_t((size + 15) / 16); }

// DOS counts paragraphs in 16 bits: a larger request is one it cannot hold.
bool fits_dos(uint32_t size) { return (uint64_t(size) + 15) / 16 <= 0xFFFF; }

// Newest live entry that holds ptr, or -1.
int find_block(FarPtr ptr) {
    for (int i = memblk_cnt - 1; i >= 0; --i)
        if (mem_tbl[i].memblk_ptr == ptr) return i;
    return -1;
}

// Largest block DOS could still give: no conventional memory reaches
// FFFFh paragraphs, so this request is always refused.
uint16_t largest_free() {
    _gAlloc(0xFFFF);
    return _gAlloc_largest;
}

}  // namespace

// A full registry, or a size whose paragraph count does not fit in 16 bits
// (a megabyte or more), is refused as DOS refuses a block it cannot give.
FarPtr Farmalloc(uint32_t size) {
    uint16_t seg = 0;
    bool asked = memblk_cnt < kMemTblSize && fits_dos(size);
    if (asked) seg = _gAlloc(paragraphs(size));
    if (seg == 0) {
        uint16_t free_paras = asked ? _gAlloc_largest : largest_free();
        fatal_exit("\r\nOut of memory. [Free %04x]", free_paras);
    }
    mem_tbl[memblk_cnt++] = MBH{FarPtr(seg, 0), size};
    return FarPtr(seg, 0);
}

void Farfree(FarPtr ptr) {
    if (_gFree(ptr.seg) == 0xFFFF) fatal_exit("\r\nCan't free memory. [Adr. %04x]", ptr.seg);
    memblk_free(ptr);
}

void FarfreeAll() {
    while (memblk_cnt > 0) Farfree(mem_tbl[memblk_cnt - 1].memblk_ptr);
}

// Removes the entry and closes the gap, keeping allocation order.
void memblk_free(FarPtr ptr) {
    int i = find_block(ptr);
    if (i < 0) return;
    for (int j = i; j + 1 < memblk_cnt; ++j) mem_tbl[j] = mem_tbl[j + 1];
    --memblk_cnt;
}

uint32_t sizeof_memblk(FarPtr ptr) {
    int i = find_block(ptr);
    return i < 0 ? 0 : mem_tbl[i].memblk_size;
}

uint16_t gAlloc(uint32_t size) { return Farmalloc(size).seg; }
void gFree(uint16_t seg) { Farfree(FarPtr(seg, 0)); }

// The header of a new graphic buffer; its palette is left as it was. One
// plane must fit in a segment: the plane size is a 16-bit product.
static uint16_t gbh_header(GBH* g, uint16_t lx, uint16_t ly, int16_t v_flg) {
    g->lx = lx;
    g->ly = ly;
    g->sx = g->sy = 0;
    g->v_flg = v_flg;
    return uint16_t(lx * ly);
}

void gGbhAlloc(GBH* g, uint16_t lx, uint16_t ly) {
    uint16_t plane = gbh_header(g, lx, ly, 0);
    g->pb = gAlloc(plane);
    g->pr = gAlloc(plane);
    g->pg = gAlloc(plane);
    g->pe = gAlloc(plane);
}

void gGbhFree(GBH* g) {
    gFree(g->pb);
    gFree(g->pr);
    gFree(g->pg);
    gFree(g->pe);
}

// ---- off-screen video memory: A800h-C000h, then E000h-E800h, a stack ----------

namespace {
constexpr uint32_t kVramLow = 0xA800, kVramLowEnd = 0xC000;
constexpr uint32_t kVramHigh = 0xE000, kVramHighEnd = 0xE800;

// The bytes of those segments, kept here: on this adapter the addresses are
// not video memory. Each range has a segment's worth beyond its end, so
// that every offset from a segment inside it has a byte of its own.
uint8_t vram_low[(kVramLowEnd - kVramLow) * 16 + 0x10000];
uint8_t vram_high[(kVramHighEnd - kVramHigh) * 16 + 0x10000];

uint8_t* vram_byte(uint16_t seg, uint16_t off) {
    if (seg >= kVramLow && seg < kVramLowEnd) return vram_low + ((seg - kVramLow) << 4) + off;
    if (seg >= kVramHigh && seg < kVramHighEnd) return vram_high + ((seg - kVramHigh) << 4) + off;
    return nullptr;
}
}  // namespace

uint8_t plane_peekb(uint16_t seg, uint16_t off) {
    const uint8_t* p = vram_byte(seg, off);
    return p ? *p : dos::peekb(seg, off);
}

void plane_pokeb(uint16_t seg, uint16_t off, uint8_t v) {
    if (uint8_t* p = vram_byte(seg, off)) *p = v;
    else dos::pokeb(seg, off, v);
}

// Little-endian, the offset wrapping inside the segment as a far pointer's.
uint32_t plane_peekl(uint16_t seg, uint16_t off) {
    if (!vram_byte(seg, off)) return dos::peekl(seg, off);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | *vram_byte(seg, uint16_t(off + i));
    return v;
}

void plane_pokel(uint16_t seg, uint16_t off, uint32_t v) {
    if (!vram_byte(seg, off)) return dos::pokel(seg, off, v);
    for (int i = 0; i < 4; ++i, v >>= 8) *vram_byte(seg, uint16_t(off + i)) = uint8_t(v);
}

void plane_write(FarPtr dst, const void* src, size_t n) {
    if (!vram_byte(dst.seg, dst.off)) return dos::far_write(dst, src, n);
    const auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; ++i) *vram_byte(dst.seg, uint16_t(dst.off + i)) = s[i];
}

uint8_t* plane_bytes(uint16_t seg, uint32_t n) {
    if (uint8_t* p = vram_byte(seg, 0)) return p;  // a segment's worth is there from any segment in range
    return pc::g_memory->ram_run(FarPtr(seg, 0), n);
}

// Blocks lie back to back from A800h; one that would cross C000h moves to
// E000h. Entry 0 of the table is never used.
uint16_t VramAlloc(uint16_t size) {
    const MBH& top = Vram_memtbl[Vram_blkcnt];
    uint32_t start = top.memblk_ptr.seg == 0 ? kVramLow : top.memblk_ptr.seg + paragraphs(top.memblk_size);
    uint32_t end = start + paragraphs(size);
    if (start < kVramHigh && end > kVramLowEnd) {
        start = kVramHigh;
        end = start + paragraphs(size);
    }
    if (start > kVramHighEnd || end > kVramHighEnd || Vram_blkcnt + 1 >= kMemTblSize)
        fatal_exit("\r\nVram Empty. [Free %04x]", unsigned(start));
    Vram_memtbl[++Vram_blkcnt] = MBH{FarPtr(uint16_t(start), 0), size};
    return uint16_t(start);
}

void VramFree(uint16_t seg) { Vram_blkfree(FarPtr(seg, 0)); }

void Vram_blkfree(FarPtr ptr) {
    if (Vram_blkcnt == 0 || Vram_memtbl[Vram_blkcnt].memblk_ptr != ptr)
        fatal_exit("\r\nIllegal Free Order. [Free %08x]", unsigned(ptr.value()));
    Vram_memtbl[Vram_blkcnt].memblk_ptr = FarPtr();
    --Vram_blkcnt;
}

void gGbhAlloc2(GBH* g, uint16_t lx, uint16_t ly) {
    uint16_t plane = gbh_header(g, lx, ly, 1);
    g->pb = VramAlloc(plane);
    g->pr = VramAlloc(plane);
    g->pg = VramAlloc(plane);
    g->pe = VramAlloc(plane);
}

// Newest first, the reverse of allocation.
void gGbhFree2(GBH* g) {
    VramFree(g->pe);
    VramFree(g->pg);
    VramFree(g->pr);
    VramFree(g->pb);
}

}  // namespace opening
