// Video memory: four 64 KB planes behind the A0000h window, the four latches,
// the graphics controller's write modes 0-3 and read modes 0-1.
#include "pc/vga.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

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

// The map mask (seq_[2]) as a byte mask; the short path needs write mode 0
// (gc_[5]), no rotate or function (gc_[3]), no set/reset (gc_[1]) and an
// open bit mask (gc_[8]).
void Vga::update_write_path() {
    update_map_mask();
    fast_write_ = window_decoded() && (gc_[5] & 3) == 0 && gc_[3] == 0 && (gc_[1] & 0x0F) == 0 &&
                  gc_[8] == 0xFF;
}

// What each plane would receive from a CPU write of v, before the map mask.
uint32_t Vga::write_data(uint8_t v) const {
    uint8_t fn = uint8_t(gc_[3] >> 3);  // data rotate: the logical function
    int rot = gc_[3] & 7;               //   and the rotate count
    uint32_t data, mask;
    switch (gc_[5] & 3) {  // graphics mode: the write mode
        case 0: {  // rotated CPU byte, or set/reset where enabled
            uint32_t esr = expand(gc_[1] & 0x0F);
            data = (spread(rotate_right(v, rot)) & ~esr) | (expand(gc_[0]) & esr);
            mask = spread(gc_[8]);
            break;
        }
        case 1:  // the latches as they are
            return latch_;
        case 2:  // bit k of the CPU byte fills plane k
            data = expand(v & 0x0F);
            mask = spread(gc_[8]);
            break;
        default:  // set/reset colour, the rotated CPU byte ANDed into the bit mask
            data = expand(gc_[0]);
            mask = spread(uint8_t(rotate_right(v, rot) & gc_[8]));
            break;
    }
    data = apply_function(data, latch_, fn);
    return (data & mask) | (latch_ & ~mask);
}

// Read mode 0: the plane of Read Map Select; read mode 1: a set bit where the
// pixel's colour matches Colour Compare in the planes of Colour Don't Care.
uint8_t Vga::read_data(uint32_t planes) const {
    if (!(gc_[5] & 0x08)) return uint8_t(planes >> (8 * (gc_[4] & 3)));  // read map select
    uint32_t diff = (planes ^ expand(gc_[2] & 0x0F)) & expand(gc_[7] & 0x0F);  // colour compare, don't care
    uint8_t any = uint8_t(diff | diff >> 8 | diff >> 16 | diff >> 24);
    return uint8_t(~any);
}

uint8_t Vga::mem_read(uint32_t offset) {
    if (!window_decoded()) return 0xFF;
    latch_ = planes_[offset & 0xFFFF];
    return read_data(latch_);
}

void Vga::mem_write(uint32_t offset, uint8_t v) {
    uint32_t& p = planes_[offset & 0xFFFF];
    if (fast_write_) {
        p = (p & ~map_mask32_) | (spread(v) & map_mask32_);
    } else {
        if (!window_decoded()) return;
        p = (p & ~map_mask32_) | (write_data(v) & map_mask32_);
    }
    ++generation_;
}

void Vga::mem_write_block(uint32_t offset, const uint8_t* v, size_t n) {
    if (!fast_write_) {
        for (size_t i = 0; i < n; ++i) mem_write(uint32_t(offset + i), v[i]);
        return;
    }
    if (!n) return;
    while (n) {
        uint32_t at = offset & 0xFFFF;
        size_t run = std::min<size_t>(n, 0x10000 - at);
        uint32_t* p = planes_.data() + at;
        size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: each byte spread over its word, then the
        // planes of the map mask replaced.
        const __m128i keep = _mm_set1_epi32(int(~map_mask32_)), put = _mm_set1_epi32(int(map_mask32_));
        auto merge = [&](uint32_t* at, __m128i w) {
            auto* at4 = reinterpret_cast<__m128i*>(at);
            __m128i old4 = _mm_loadu_si128(at4);
            _mm_storeu_si128(at4, _mm_or_si128(_mm_and_si128(old4, keep), _mm_and_si128(w, put)));
        };
        for (; i + 16 <= run; i += 16) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
            __m128i lo = _mm_unpacklo_epi8(b, b), hi = _mm_unpackhi_epi8(b, b);
            merge(p + i, _mm_unpacklo_epi16(lo, lo));
            merge(p + i + 4, _mm_unpackhi_epi16(lo, lo));
            merge(p + i + 8, _mm_unpacklo_epi16(hi, hi));
            merge(p + i + 12, _mm_unpackhi_epi16(hi, hi));
        }
        if (i + 8 <= run) {  // the eight after the last sixteen, as rows of 40 bytes end
            __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i));
            __m128i lo = _mm_unpacklo_epi8(b, b);
            merge(p + i, _mm_unpacklo_epi16(lo, lo));
            merge(p + i + 4, _mm_unpackhi_epi16(lo, lo));
            i += 8;
        }
#endif
        for (; i < run; ++i) p[i] = (p[i] & ~map_mask32_) | (spread(v[i]) & map_mask32_);
        offset += uint32_t(run);
        v += run;
        n -= run;
    }
    ++generation_;
}

uint8_t Vga::plane_byte(int plane, uint16_t off) const {
    return uint8_t(planes_[off] >> (8 * (plane & 3)));
}

void Vga::set_plane_byte(int plane, uint16_t off, uint8_t v) {
    int shift = 8 * (plane & 3);
    planes_[off] = (planes_[off] & ~(0xFFu << shift)) | (uint32_t(v) << shift);
    ++generation_;
}

}  // namespace pc
