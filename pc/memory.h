// SPDX-License-Identifier: GPL-2.0-or-later
// The real-mode address space: 1 MB of RAM (conventional memory, the BIOS
// data area, text memory at B8000h) and the VGA window at A0000h-AFFFFh.
// An address is its linear value, whatever the segment: AA3E:0008 and
// A000:A3E8 are the same byte of the window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pc/dos_types.h"

namespace pc {

class Vga;

class Memory {
public:
    static constexpr uint32_t kRamSize = 0x100000;
    static constexpr uint32_t kVgaBase = 0xA0000;
    static constexpr uint32_t kTextBase = 0xB8000;
    static constexpr uint32_t kRomBase = 0xC0000;  // nothing writable from here up

    Memory();
    void attach_vga(Vga* vga) { vga_ = vga; }
    // Set by the adapter: true while it maps text memory at B8000h (mode 3);
    // otherwise nothing answers there.
    void set_text_mapped(bool on) { text_mapped_ = on; }

    uint8_t read8(uint16_t seg, uint16_t off) {
        uint32_t lin = ((uint32_t(seg) << 4) + off) & 0xFFFFF;
        if (lin < kVgaBase) return ram_[lin];
        return read8_slow(lin);
    }
    void write8(uint16_t seg, uint16_t off, uint8_t v) {
        uint32_t lin = ((uint32_t(seg) << 4) + off) & 0xFFFFF;
        if (lin < kVgaBase) {
            ram_[lin] = v;
            return;
        }
        write8_slow(lin, v);
    }
    uint16_t read16(uint16_t seg, uint16_t off) {
        return uint16_t(read8(seg, off) | (read8(seg, uint16_t(off + 1)) << 8));
    }
    void write16(uint16_t seg, uint16_t off, uint16_t v) {
        write8(seg, off, uint8_t(v));
        write8(seg, uint16_t(off + 1), uint8_t(v >> 8));
    }
    uint32_t read32(uint16_t seg, uint16_t off) {
        return read16(seg, off) | (uint32_t(read16(seg, uint16_t(off + 2))) << 16);
    }
    void write32(uint16_t seg, uint16_t off, uint32_t v) {
        write16(seg, off, uint16_t(v));
        write16(seg, uint16_t(off + 2), uint16_t(v >> 16));
    }

    // Byte blocks between the address space and native memory. The offset
    // wraps inside the segment, as a far pointer's does.
    void read_block(dos::FarPtr src, void* dst, size_t n);
    void write_block(dos::FarPtr dst, const void* src, size_t n);
    void copy_block(dos::FarPtr dst, dos::FarPtr src, size_t n);
    void fill_block(dos::FarPtr dst, uint8_t v, size_t n);

    // Direct access for the machine's own devices and for tests.
    uint8_t* ram() { return ram_; }
    // Where n bytes from p lie in RAM below the adapter's window as one run
    // (the offset does not wrap), else null: there a block write is a copy.
    uint8_t* ram_run(dos::FarPtr p, size_t n) {
        uint32_t lin = (uint32_t(p.seg) << 4) + p.off;
        return p.off + n <= 0x10000u && lin + n <= kVgaBase ? ram_ + lin : nullptr;
    }
    // Where segment:offset lands when it is plain RAM, or null when it is
    // the VGA window or nothing.
    uint8_t* direct(uint16_t seg, uint16_t off);

private:
    uint8_t read8_slow(uint32_t lin);
    void write8_slow(uint32_t lin, uint8_t v);
    bool in_window(uint32_t lin) const { return lin >= kVgaBase && lin < kVgaBase + 0x10000; }
    bool in_text(uint32_t lin) const { return text_mapped_ && lin >= kTextBase && lin < kRomBase; }

    Vga* vga_ = nullptr;
    bool text_mapped_ = true;
    alignas(64) uint8_t ram_[kRamSize];
};

// The address space of the machine that is running now.
extern Memory* g_memory;

}  // namespace pc
