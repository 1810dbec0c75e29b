// The real-mode address space: 1 MB of RAM (conventional memory, the BIOS
// data area, text memory at B8000h), the VGA window at A0000h-AFFFFh, and
// the off-screen store that backs the segments A800h-B7FFh and E000h-E7FFh
// (B800h-BFFFh too while the adapter is not mapping text memory there).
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
    static constexpr uint32_t kOffscreenLowBase = 0xA8000;   // segments A800h-BFFFh
    static constexpr uint32_t kOffscreenLowSize = 0x18000;
    static constexpr uint32_t kOffscreenHighBase = 0xE0000;  // segments E000h-E7FFh
    static constexpr uint32_t kOffscreenHighSize = 0x8000;

    Memory();
    void attach_vga(Vga* vga) { vga_ = vga; }
    // Set by the adapter: true while it maps text memory at B8000h (mode 3).
    void set_text_mapped(bool on) { text_mapped_ = on; }

    uint8_t read8(uint16_t seg, uint16_t off) {
        uint32_t lin = ((uint32_t(seg) << 4) + off) & 0xFFFFF;
        if (lin < kVgaBase) return ram_[lin];
        return read8_slow(seg, lin);
    }
    void write8(uint16_t seg, uint16_t off, uint8_t v) {
        uint32_t lin = ((uint32_t(seg) << 4) + off) & 0xFFFFF;
        if (lin < kVgaBase) {
            ram_[lin] = v;
            return;
        }
        write8_slow(seg, lin, v);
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
    uint8_t* offscreen_low() { return offscreen_low_; }
    uint8_t* offscreen_high() { return offscreen_high_; }
    // Where segment:offset lands when it is plain RAM or off-screen store, or
    // null when it is the VGA window or nothing.
    uint8_t* direct(uint16_t seg, uint16_t off);

private:
    uint8_t read8_slow(uint16_t seg, uint32_t lin);
    void write8_slow(uint16_t seg, uint32_t lin, uint8_t v);
    uint8_t* offscreen_at(uint16_t seg, uint32_t lin);

    Vga* vga_ = nullptr;
    bool text_mapped_ = true;
    alignas(64) uint8_t ram_[kRamSize];
    uint8_t offscreen_low_[kOffscreenLowSize];
    uint8_t offscreen_high_[kOffscreenHighSize];
};

// The address space of the machine that is running now.
extern Memory* g_memory;

}  // namespace pc
