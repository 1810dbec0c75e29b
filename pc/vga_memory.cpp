// SPDX-License-Identifier: GPL-2.0-or-later
// Video memory: four 64 KB planes behind the A0000h window, the four latches,
// the graphics controller's write modes 0-3 and read modes 0-1.
#include <algorithm>
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_ports.h"

namespace pc {

using namespace vga;

namespace {
// Four plane bits (bit k = plane k) as a word with byte k all ones.
constexpr uint32_t expand(uint8_t bits) {
    uint32_t b = bits & 0x0Fu;
    return ((b | b << 7 | b << 14 | b << 21) & 0x01010101u) * 0xFFu;
}
static_assert(expand(0x5) == 0x00FF00FFu && expand(0xA) == 0xFF00FF00u && expand(0xFF) == 0xFFFFFFFFu);
constexpr uint32_t spread(uint8_t v) { return v * 0x01010101u; }
uint8_t rotate_right(uint8_t v, int n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }
}  // namespace

// Register 3 bits 4-3: how written data meets the latches.
static uint32_t apply_function(uint32_t data, uint32_t latch, uint8_t fn) {
    switch (fn & 3) {
        case 1: return data & latch;
        case 2: return data | latch;
        case 3: return data ^ latch;
        default: return data;
    }
}

// The map mask as a byte mask; the short path needs write mode 0, no rotate
// or function, no set/reset and an open bit mask.
void Vga::update_write_path() {
    update_map_mask();
    fast_write_ = window_decoded() && (gc_[kGcMode] & kGcWriteModeBits) == 0 && gc_[kGcDataRotate] == 0 &&
                  (gc_[kGcEnableSetReset] & 0x0F) == 0 && gc_[kGcBitMask] == 0xFF;
}

// What each plane would receive from a CPU write of v, before the map mask.
uint32_t Vga::write_data(uint8_t v) const {
    uint8_t fn = uint8_t(gc_[kGcDataRotate] >> kGcFunctionShift);
    int rot = gc_[kGcDataRotate] & kGcRotateBits;
    uint32_t data, mask;
    switch (gc_[kGcMode] & kGcWriteModeBits) {
        case 0: {  // rotated CPU byte, or set/reset where enabled
            uint32_t esr = expand(gc_[kGcEnableSetReset] & 0x0F);
            data = (spread(rotate_right(v, rot)) & ~esr) | (expand(gc_[kGcSetReset]) & esr);
            mask = spread(gc_[kGcBitMask]);
            break;
        }
        case 1:  // the latches as they are
            return latch_;
        case 2:  // bit k of the CPU byte fills plane k
            data = expand(v & 0x0F);
            mask = spread(gc_[kGcBitMask]);
            break;
        default:  // set/reset colour, the rotated CPU byte ANDed into the bit mask
            data = expand(gc_[kGcSetReset]);
            mask = spread(uint8_t(rotate_right(v, rot) & gc_[kGcBitMask]));
            break;
    }
    data = apply_function(data, latch_, fn);
    return (data & mask) | (latch_ & ~mask);
}

// Read mode 0: the plane of Read Map Select; read mode 1: a set bit where the
// pixel's colour matches Colour Compare in the planes of Colour Don't Care.
uint8_t Vga::read_data(uint32_t planes) const {
    if (!(gc_[kGcMode] & kGcReadMode1)) return uint8_t(planes >> (8 * (gc_[kGcReadMapSelect] & 3)));
    uint32_t diff = (planes ^ expand(gc_[kGcColourCompare] & 0x0F)) & expand(gc_[kGcColourDontCare] & 0x0F);
    uint8_t any = uint8_t(diff | diff >> 8 | diff >> 16 | diff >> 24);
    return uint8_t(~any);
}

uint8_t Vga::mem_read(uint32_t offset) {
    if (!window_decoded()) return 0xFF;
    latch_ = word_at(offset & 0xFFFF);
    return read_data(latch_);
}

void Vga::mem_write(uint32_t offset, uint8_t v) {
    uint32_t at = offset & 0xFFFF;
    if (fast_write_) {
        uint8_t* p = planes_.data() + at;
        if (one_plane_ >= 0) {
            p[size_t(one_plane_) * kPlaneSize] = v;
        } else {
            uint8_t mask = seq_[kSeqMapMask];
            if (mask & 1) p[0] = v;
            if (mask & 2) p[kPlaneSize] = v;
            if (mask & 4) p[2 * kPlaneSize] = v;
            if (mask & 8) p[3 * kPlaneSize] = v;
        }
    } else {
        if (!window_decoded()) return;
        put_word(at, (word_at(at) & ~map_mask32_) | (write_data(v) & map_mask32_));
    }
    ++generation_;
}

void Vga::mem_write_block(uint32_t offset, const uint8_t* v, size_t n) {
    if (!fast_write_) {
        for (size_t i = 0; i < n; ++i) mem_write(uint32_t(offset + i), v[i]);
        return;
    }
    if (!n) return;
    // Plain writes: the bytes go as they are into each plane of the map mask.
    uint8_t mask = seq_[kSeqMapMask];
    while (n) {
        uint32_t at = offset & 0xFFFF;
        size_t run = std::min<size_t>(n, kPlaneSize - at);
        for (int k = 0; k < 4; ++k)
            if (mask & (1 << k)) std::memcpy(plane(k) + at, v, run);
        offset += uint32_t(run);
        v += run;
        n -= run;
    }
    ++generation_;
}

uint8_t Vga::plane_byte(int plane_index, uint16_t off) const { return plane(plane_index & 3)[off]; }

void Vga::set_plane_byte(int plane_index, uint16_t off, uint8_t v) {
    plane(plane_index & 3)[off] = v;
    ++generation_;
}

}  // namespace pc
