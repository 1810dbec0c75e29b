// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/memory.h"

#include "pc/vga.h"

namespace pc {

Memory* g_memory = nullptr;

Memory::Memory() {
    std::memset(ram_, 0, sizeof ram_);
    // Nothing answers between the adapter's memory and the BIOS: open bus.
    std::memset(ram_ + kRomBase, 0xFF, 0xF0000 - kRomBase);
}

uint8_t* Memory::direct(uint16_t seg, uint16_t off) {
    uint32_t lin = ((uint32_t(seg) << 4) + off) & 0xFFFFF;
    if (lin < kVgaBase || lin >= kRomBase || in_text(lin)) return ram_ + lin;
    return nullptr;
}

// A0000h-AFFFFh is the adapter's window; B0000h-BFFFFh answers only as text
// memory (B8000h on) in the text mode; ROM and the BIOS read as they are.
uint8_t Memory::read8_slow(uint32_t lin) {
    if (in_window(lin)) return vga_ ? vga_->mem_read(lin - kVgaBase) : 0xFF;
    if (lin < kRomBase && !in_text(lin)) return 0xFF;
    return ram_[lin];
}

void Memory::write8_slow(uint32_t lin, uint8_t v) {
    if (in_window(lin)) {
        if (vga_) vga_->mem_write(lin - kVgaBase, v);
        return;
    }
    if (in_text(lin)) {
        ram_[lin] = v;
        if (vga_) vga_->text_touched();
    }
    // B0000h-B7FFFh (no monochrome adapter), unmapped text memory, the
    // adapter ROM, empty space and the BIOS take nothing.
}

void Memory::read_block(dos::FarPtr src, void* dst, size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    uint16_t off = src.off;
    while (n) {
        size_t run = std::min<size_t>(n, 0x10000u - off);
        uint32_t lin = ((uint32_t(src.seg) << 4) + off) & 0xFFFFF;
        if (lin + run <= kVgaBase) {
            std::memcpy(d, ram_ + lin, run);
        } else {
            for (size_t i = 0; i < run; ++i) d[i] = read8(src.seg, uint16_t(off + i));
        }
        d += run;
        n -= run;
        off = uint16_t(off + run);
    }
}

void Memory::write_block(dos::FarPtr dst, const void* src, size_t n) {
    auto* s = static_cast<const uint8_t*>(src);
    uint16_t off = dst.off;
    while (n) {
        size_t run = std::min<size_t>(n, 0x10000u - off);
        uint32_t lin = ((uint32_t(dst.seg) << 4) + off) & 0xFFFFF;
        if (lin + run <= kVgaBase) {
            std::memcpy(ram_ + lin, s, run);
        } else if (vga_ && in_window(lin) && in_window(uint32_t(lin + run - 1))) {
            vga_->mem_write_block(lin - kVgaBase, s, run);  // all in the VGA window
        } else {
            for (size_t i = 0; i < run; ++i) write8(dst.seg, uint16_t(off + i), s[i]);
        }
        s += run;
        n -= run;
        off = uint16_t(off + run);
    }
}

void Memory::copy_block(dos::FarPtr dst, dos::FarPtr src, size_t n) {
    // Byte by byte in ascending order, as a string move does; in plain RAM
    // without a wrap that is a memmove, unless the target starts inside the
    // source (then each byte copied is read again further on).
    uint32_t d = ((uint32_t(dst.seg) << 4) + dst.off) & 0xFFFFF, s = ((uint32_t(src.seg) << 4) + src.off) & 0xFFFFF;
    bool plain = dst.off + n <= 0x10000u && src.off + n <= 0x10000u && d + n <= kVgaBase && s + n <= kVgaBase;
    if (plain && (d <= s || d >= s + n)) {
        std::memmove(ram_ + d, ram_ + s, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) write8(dst.seg, uint16_t(dst.off + i), read8(src.seg, uint16_t(src.off + i)));
}

void Memory::fill_block(dos::FarPtr dst, uint8_t v, size_t n) {
    uint16_t off = dst.off;
    while (n) {
        size_t run = std::min<size_t>(n, 0x10000u - off);
        uint32_t lin = ((uint32_t(dst.seg) << 4) + off) & 0xFFFFF;
        if (lin + run <= kVgaBase) std::memset(ram_ + lin, v, run);
        else
            for (size_t i = 0; i < run; ++i) write8(dst.seg, uint16_t(off + i), v);
        n -= run;
        off = uint16_t(off + run);
    }
}

}  // namespace pc
