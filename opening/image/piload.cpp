// SPDX-License-Identifier: GPL-2.0-or-later
// PILOAD: the Pi decoder. Reads a 16-colour Pi file in blocks (from DOS or
// from a file image in memory) into the planes of a GBH or into video memory
// at the display start, four lines at a time, and leaves the picture's
// palette in the GBH.
//
// The work buffer holds the decoder's layout (see image.h). The decoding
// itself runs on native copies of the colour table, the line store and the
// input block; they are written back into the work buffer when the decoder
// returns, and the input block is what DOS (or the copy from memory) put there.
// Of a block that a read filled only in part, the decoder copies the rest only
// if its bits run into it, so a small file costs no copy of a whole block.
//
// Decoding ends as soon as the picture's last row is in the line store: what
// follows the picture's bits (the end of the file, or a stale block) is never
// decoded, so it cannot fail a load.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "opening/graphics/gport.h"
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/memory/memory.h"
#include "pc/dos.h"

namespace opening {

// clang-format off
const uint8_t DFTPAL[16][3] = {
    {0, 0, 0},  {0, 0, 7},  {7, 0, 0},  {7, 0, 7},  {0, 7, 0},   {0, 7, 7},   {7, 7, 0},   {7, 7, 7},
    {0, 0, 0},  {0, 0, 15}, {15, 0, 0}, {15, 0, 15}, {0, 15, 0}, {0, 15, 15}, {15, 15, 0}, {15, 15, 15},
};
// clang-format on

namespace {

static_assert(std::endian::native == std::endian::little, "plane conversion loads pixels little-endian");

constexpr int kMaxWidth = 640;
constexpr int kLines = 6;
constexpr int kGuard = 4;   // bytes before line 0: position 0 may look 4 back on a 1-pixel line
constexpr int kSlack = 16;  // bytes after line 5: copies store 16 bytes at a time
constexpr int kNoCode = -1;
constexpr int kRunning = INT_MIN;  // the decoder's status until it ends

// Colour code prefixes by their first six bits: the list index and the bits used.
struct ColourCode {
    uint8_t index, bits;
};
constexpr ColourCode colour_code(unsigned six) {
    if (six & 0x20) return {uint8_t((six >> 4) & 1), 2};           // 1 x
    if (!(six & 0x10)) return {uint8_t(2 + ((six >> 3) & 1)), 3};  // 0 0 x
    if (!(six & 0x08)) return {uint8_t(4 + ((six >> 1) & 3)), 5};  // 0 1 0 x x
    return {uint8_t(8 + (six & 7)), 6};                            // 0 1 1 x x x
}
struct ColourCodes {
    ColourCode c[64];
    constexpr ColourCodes() : c() {
        for (unsigned i = 0; i < 64; ++i) c[i] = colour_code(i);
    }
};
constexpr ColourCodes kColourCodes;

// The bit reader: unread bits most significant first, and the rest of the
// input block. Lives in registers while decoding.
struct Bits {
    uint64_t acc;
    int n;  // bits in acc
    const uint8_t* p;
    const uint8_t* end;
};

// The colour lists as the work buffer has them: list j at offset 16 x j, each
// entry a colour index x 16, that is the offset of that colour's own list, so
// that finding the next colour's list takes no arithmetic on the colour.
using Lists = uint8_t*;

#if defined(__SSE2__)
// Bytes 0 to i set: the entries that a move of entry i to the front shifts.
struct UpTo {
    alignas(16) uint8_t m[16][16];
    constexpr UpTo() : m() {
        for (int i = 0; i < 16; ++i)
            for (int e = 0; e <= i; ++e) m[i][e] = 0xFF;
    }
};
constexpr UpTo kUpTo;
#endif

// The colour lists as a load starts them: list j is j, j - 1, ..., 0, 15,
// ..., j + 1.
struct FirstLists {
    alignas(16) uint8_t l[256];
    constexpr FirstLists() : l() {
        for (int j = 0; j < 16; ++j)
            for (int e = 0; e < 16; ++e) l[16 * j + e] = uint8_t(((j - e) & 15) << 4);
    }
};
constexpr FirstLists kFirstLists;

#define PI_INLINE [[gnu::always_inline]] inline

struct PiDecoder {
    // ---- input ----
    uint16_t buf = 0, blk = 0;  // work buffer segment, block size
    bool from_memory = false;
    FarPtr cbuf;
    int handle = -1;
    alignas(8) uint8_t in[0x10000 - PI_INPUT];
    uint32_t filled = 0;  // bytes of `in` that hold the block; the rest is fetched when the bits reach it
    uint32_t pos = 0;     // next byte of `in`, between decodes
    uint64_t acc = 0;
    int nbits = 0;

    // ---- decoding ----
    // The start of the work buffer as the decoder leaves it: the colour lists
    // (see Lists), the palette and the variables, written back in one piece.
    // In static storage, the lists' address takes no register in the decoding loops.
    struct Head {
        alignas(16) uint8_t table[256];
        uint8_t pal[16][3];
        uint16_t vars[10];
    } head;
    static constexpr size_t kHeadBytes = PI_VARS + sizeof(Head::vars);
    // The line store, colour indices 0-15 (the work buffer's copy holds them x 16).
    alignas(16) uint8_t store_mem[kGuard + kLines * kMaxWidth + kSlack];
    uint8_t* const store = store_mem + kGuard;
    uint8_t* dst = nullptr;      // write pointer
    uint8_t* stop_at = nullptr;  // the next flush: the end of line 5, or of the picture's last row
    int w = 0, h = 0, prev = kNoCode;
    int status = kRunning;  // the result once decoding has ended

    // ---- output ----
    GBH* g = nullptr;
    bool vram = false;
    uint16_t seg[4] = {};
    uint16_t lx = 0;
    uint32_t limit = 0;   // a GBH plane's bytes (writes outside are dropped)
    int32_t row_off = 0;  // offset of the next row's first byte
    unsigned shift = 0;   // X mod 8
    int wrap_at = -1;     // bytes after which a row continues lx bytes back; -1 never
    uint16_t rows_left = 0;
    uint8_t* plane_at[4] = {};  // a GBH plane's native bytes where writing them is a copy, else null
    bool planes_apart = false;  // all four such, and none overlaps another: rows go straight in

    void close() {
        if (!from_memory && handle >= 0) dos::_dos_close(handle);
        handle = -1;
    }

    // ---- input blocks and bits ----
    // The next block into the input block; a failing read ends decoding.
    // Only what the read brought is copied here: a short read leaves the
    // rest of the block as it was, and that rest is taken from the work
    // buffer only if the bits run into it (rest()).
    [[gnu::noinline]] unsigned read_block() {
        unsigned got = blk;
        if (from_memory) {
            dos::far_read(in, cbuf, blk);
            dos::far_write(FarPtr(buf, PI_INPUT), in, blk);
            cbuf = cbuf + blk;
        } else {
            unsigned err = dos::_dos_read(handle, FarPtr(buf, PI_INPUT), blk, &got);
            if (err) {
                status = int(err);
                return 0;
            }
            dos::far_read(in, FarPtr(buf, PI_INPUT), got);
        }
        filled = got;
        pos = 0;
        return got;
    }
    // The rest of a block that a short read left as it was.
    [[gnu::noinline]] void rest() {
        dos::far_read(in + filled, FarPtr(buf, uint16_t(PI_INPUT + filled)), blk - filled);
        filled = blk;
    }
    // Tops up the bits from the current block only.
    PI_INLINE static void top_up(Bits& b) {
        if (b.end - b.p >= 8) {  // whole bytes up to 63 bits at once
            uint64_t v;
            std::memcpy(&v, b.p, 8);
            b.acc |= __builtin_bswap64(v) >> b.n;
            b.p += (63 - b.n) >> 3;
            b.n |= 56;
            return;
        }
        while (b.n <= 56 && b.p < b.end) {
            b.acc |= uint64_t(*b.p++) << (56 - b.n);
            b.n += 8;
        }
    }
    // At least k bits, reading blocks only as they are needed. After a failed
    // read the bits are zeros, and the status ends decoding.
    PI_INLINE void need(Bits& b, int k) {
        if (b.n >= k) return;
        top_up(b);
        while (b.n < k) {
            if (filled < blk) {
                rest();
            } else {
                if (status == kRunning) read_block();
                if (status != kRunning) {
                    b.n = 64;
                    return;
                }
                b.p = in;
            }
            b.end = in + filled;
            top_up(b);
        }
    }
    PI_INLINE unsigned bits(Bits& b, int k) {
        need(b, k);
        unsigned v = unsigned(b.acc >> (64 - k));
        b.acc <<= k;
        b.n -= k;
        return v;
    }
    PI_INLINE unsigned bit(Bits& b) { return bits(b, 1); }

    // ---- codes ----
    // A colour x 16, after the colour `before` x 16.
    PI_INLINE unsigned colour(Bits& b, Lists lists, unsigned before) {
        unsigned i;
        if (b.n < 6) top_up(b);
        if (b.n >= 6) {
            ColourCode c = kColourCodes.c[b.acc >> 58];
            b.acc <<= c.bits;
            b.n -= c.bits;
            i = c.index;
        } else if (bit(b)) {
            i = bit(b);
        } else if (!bit(b)) {
            i = 2 + bit(b);
        } else if (!bit(b)) {
            i = 4 + bits(b, 2);
        } else {
            i = 8 + bits(b, 3);
        }
        return to_front(lists + before, i);
    }
    // Entry i to the front; entries 0 to i - 1 move one place back. The
    // colour is one load from the list; the list's update is not in its way.
    PI_INLINE static uint8_t to_front(uint8_t* list, unsigned i) {
        uint8_t c = list[i];
#if defined(__SSE2__)
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(list));
        __m128i moved = _mm_load_si128(reinterpret_cast<const __m128i*>(kUpTo.m[i]));
        v = _mm_or_si128(_mm_andnot_si128(moved, v), _mm_and_si128(moved, _mm_slli_si128(v, 1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(list), _mm_or_si128(v, _mm_cvtsi32_si128(c)));
#else
        std::memmove(list + 1, list, i);
        list[0] = c;
#endif
        return c;
    }
    PI_INLINE int position(Bits& b) {
        if (b.n < 3) top_up(b);
        if (b.n >= 3) {
            unsigned top = unsigned(b.acc >> 61);
            int code = top < 6 ? int(top >> 1) : int(top) - 3;  // 00x 01x 10x 110 111
            int used = top < 6 ? 2 : 3;
            b.acc <<= used;
            b.n -= used;
            return code;
        }
        unsigned v = bits(b, 2);
        return v < 3 ? int(v) : 3 + int(bit(b));
    }
    // A length in pairs, or 0 (with the status set) for more than 16 ones.
    PI_INLINE uint32_t length(Bits& b) {
        if (b.n < 33) top_up(b);
        int k;
        if (b.n >= 33) {
            k = std::countl_one(b.acc);
            if (k > 16) return bad_length();
            b.acc <<= k + 1;
            b.n -= k + 1;
        } else {
            k = 0;
            while (bit(b))
                if (++k > 16) return bad_length();
        }
        return k == 0 ? 1 : (1u << k) + bits(b, k);
    }
    uint32_t bad_length() {
        if (status == kRunning) status = PI_BAD_LENGTH;
        return 0;
    }

    // ---- line store ----
    // Outputs the lines 2-5 that are picture rows; afterwards lines 4 and 5
    // are the history of lines 0 and 1. Returns the new write pointer.
    [[gnu::noinline]] uint8_t* flush(uint8_t* at) {
        if (status != kRunning) return at;  // a failed read: nothing more is output
        if (vram) {
            gc_plain();
        }
        for (int line = 2; line < kLines && rows_left; ++line) {
            put_row(store + line * w);
            row_off += lx;
            --rows_left;
        }
        if (vram) map_mask(0x0F);
        if (!rows_left) {
            status = 0;
            return at;
        }
        std::memcpy(store, store + 4 * w, size_t(2 * w));
        set_stop();
        return store + 2 * w;
    }
    // Once the picture's last row is in the store nothing after it is decoded.
    void set_stop() { stop_at = store + std::min<int>(kLines, 2 + rows_left) * w; }

    // `bytes` bytes from `dist` bytes back, as a byte-by-byte copy in increasing
    // address order would make them; stores up to 15 bytes past the end.
    PI_INLINE static void copy_bytes(uint8_t* d, ptrdiff_t dist, size_t bytes) {
        if (dist >= 16) {
            for (size_t i = 0; i < bytes; i += 16) std::memcpy(d + i, d + i - dist, 16);
        } else if (dist == 2 || dist == 4) {  // position 0: one pair or two, repeated
            uint64_t v;
            if (dist == 2) {
                uint16_t pair;
                std::memcpy(&pair, d - 2, 2);
                v = pair * 0x0001000100010001ull;
            } else {
                uint32_t pairs;
                std::memcpy(&pairs, d - 4, 4);
                v = pairs * 0x0000000100000001ull;
            }
            for (size_t i = 0; i < bytes; i += 16) std::memcpy(d + i, &v, 8), std::memcpy(d + i + 8, &v, 8);
        } else if (dist > 0) {  // lines narrower than 16 pixels: a short pattern, repeated
            uint8_t pat[16];
            for (int j = 0; j < 16; ++j) pat[j] = j < dist ? d[j - dist] : pat[j - dist];
            size_t step = size_t(16 / dist * dist);
            for (size_t i = 0; i < bytes; i += step) std::memcpy(d + i, pat, 16);
        }  // a distance of 0 (one-pixel lines) copies each byte onto itself
    }
    // Pair after pair; a flush moves the source back with the write pointer.
    PI_INLINE void copy(uint8_t*& at, int code, uint32_t pairs) {
        ptrdiff_t dist;
        switch (code) {
            case 0: dist = at[-1] == at[-2] ? 2 : 4; break;
            case 1: dist = w; break;
            case 2: dist = 2 * w; break;
            case 3: dist = w - 1; break;
            default: dist = w + 1; break;
        }
        while (pairs) {
            uint32_t n = std::min<uint32_t>(pairs, uint32_t(stop_at - at + 1) / 2);
            copy_bytes(at, dist, size_t(n) * 2);
            at += size_t(n) * 2;
            pairs -= n;
            if (at >= stop_at) {
                at = flush(at);
                if (status != kRunning) return;
            }
        }
    }
    // Each pair's first colour follows the last pixel written.
    PI_INLINE void raw_pairs(uint8_t*& at, Bits& b, Lists lists) {
        unsigned last = unsigned(at[-1]) << 4;
        do {
            unsigned a = colour(b, lists, last);
            last = colour(b, lists, a);
            at[0] = uint8_t(a >> 4);
            at[1] = uint8_t(last >> 4);
            at += 2;
            if (at >= stop_at) {
                at = flush(at);
                if (status != kRunning) return;
            }
        } while (bit(b));
    }

    // ---- output ----
    // Eight pixels (colour indices) to one byte of plane k; first pixel bit 7.
    static uint8_t plane_byte(uint64_t eight, int k) {
        return uint8_t((((eight >> k) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
    }
#if defined(__SSE2__)
    // Sixteen pixels to two bytes of each plane: the bytes of each half in
    // reverse order, so that movemask puts the first pixel in bit 7, then bit
    // k of every pixel moved to bit 7 of its byte.
    static void plane_bytes16(const uint8_t* px, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);   // words 3 2 1 0 in each half
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // and the bytes of each word
        auto put = [](uint8_t* at, int m) {
            uint16_t two = uint16_t(m);
            std::memcpy(at, &two, 2);
        };
        put(p0, _mm_movemask_epi8(_mm_slli_epi64(v, 7)));
        put(p1, _mm_movemask_epi8(_mm_slli_epi64(v, 6)));
        put(p2, _mm_movemask_epi8(_mm_slli_epi64(v, 5)));
        put(p3, _mm_movemask_epi8(_mm_slli_epi64(v, 4)));
    }
#endif
    // Bytes first to last - 1 of a row of pixels to bytes 0 to last - first - 1 of each plane.
    PI_INLINE static void to_planes(const uint8_t* a, int first, int last, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                                    uint8_t* p3) {
        int j = first;
#if defined(__SSE2__)
        for (; j + 2 <= last; j += 2) {
            int o = j - first;
            plane_bytes16(a + 8 * j, p0 + o, p1 + o, p2 + o, p3 + o);
        }
#endif
        for (; j < last; ++j) {
            uint64_t eight;
            std::memcpy(&eight, a + 8 * j, 8);
            int o = j - first;
            p0[o] = plane_byte(eight, 0), p1[o] = plane_byte(eight, 1), p2[o] = plane_byte(eight, 2);
            p3[o] = plane_byte(eight, 3);
        }
    }
    void put_row(const uint8_t* px) {
        alignas(8) uint8_t aligned[8 + kMaxWidth + 8];
        const uint8_t* a = px;
        if (shift) {
            std::memset(aligned, 0, sizeof aligned);
            std::memcpy(aligned + shift, px, size_t(w));
            a = aligned;
        }
        int first = shift ? 1 : 0;      // a partial first byte is not written
        int last = int(shift + w) / 8;  // nor a partial last one
        if (last <= first) return;
        int n = last - first;
        int n1 = wrap_at >= 0 ? std::min(n, wrap_at) : n;
        int32_t start = row_off + first;
        if (planes_apart && n1 == n && start >= 0 && uint32_t(start + n) <= limit) {  // straight into the planes
            to_planes(a, first, last, plane_at[0] + start, plane_at[1] + start, plane_at[2] + start,
                      plane_at[3] + start);
            return;
        }
        uint8_t planes[4][kMaxWidth / 8 + 2];
        to_planes(a, first, last, planes[0], planes[1], planes[2], planes[3]);
        for (int k = 0; k < 4; ++k) {
            if (vram) map_mask(uint8_t(1 << k));
            put_span(k, start, planes[k], n1);
            if (n1 < n) put_span(k, start + n1 - lx, planes[k] + n1, n - n1);
        }
    }
    void put_span(int k, int32_t off, const uint8_t* bytes, int n) {
        if (vram) {
            dos::far_write(FarPtr(VRAM_SEG, uint16_t(off)), bytes, size_t(n));  // wraps within the plane
            return;
        }
        int32_t from = std::max<int32_t>(off, 0), to = int32_t(std::min<int64_t>(int64_t(off) + n, limit));
        if (from >= to) return;
        if (plane_at[k]) std::memcpy(plane_at[k] + from, bytes + (from - off), size_t(to - from));
        else plane_write(FarPtr(seg[k], uint16_t(from)), bytes + (from - off), size_t(to - from));
    }

    // ---- set-up ----
    // The header from the first block; 0 or a refusal.
    int16_t parse_header(unsigned got) {
        const uint8_t* p = in;
        size_t i = 0;
        auto have = [&](size_t n) { return i + n <= got; };
        if (got < 2 || p[0] != 'P' || p[1] != 'i') return PI_NOT_PI;
        i = 2;
        while (i < got && p[i] != 0x1A) ++i;  // comment
        if (i++ == got) return PI_LONG_HEADER;
        while (i < got && p[i] != 0x00) ++i;  // dummy bytes up to a zero
        if (i++ == got) return PI_LONG_HEADER;
        if (!have(4)) return PI_LONG_HEADER;
        uint8_t mode = p[i];
        uint8_t planes = p[i + 3];  // after the aspect ratio
        i += 4;
        if (planes != 4) return PI_NOT_16_COLOURS;
        if (!have(6)) return PI_LONG_HEADER;
        size_t ext = size_t(p[i + 4]) << 8 | p[i + 5];  // after the machine field
        i += 6;
        if (!have(ext + 4)) return PI_LONG_HEADER;
        i += ext;
        w = p[i] << 8 | p[i + 1];
        h = p[i + 2] << 8 | p[i + 3];
        i += 4;
        if (mode & 0x80) {
            std::memcpy(head.pal, DFTPAL, sizeof head.pal);
        } else {
            if (!have(48)) return PI_LONG_HEADER;
            uint8_t* rgb = &head.pal[0][0];
#if defined(__SSE2__)
            for (int j = 0; j < 48; j += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + j));
                v = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + j), v);
            }
#else
            for (int j = 0; j < 48; ++j) rgb[j] = p[i + j] >> 4;
#endif
            i += 48;
        }
        pos = uint32_t(i);  // the bit stream starts right after the header
        return 0;
    }
    int16_t check_target(uint16_t X, uint16_t Y) {
        if (w == 0 || w > kMaxWidth || h == 0) return PI_BAD_WIDTH;
        if (vram) return 0;  // a row past the screen's right edge goes on at its left edge (put_row)
        if (uint32_t(X + w) > 8u * g->lx || uint32_t(Y + h) > g->ly) return PI_TOO_LARGE;
        return 0;
    }

    // The decoder's state into the work buffer: tables, variables, line store.
    void mirror() {
        uint16_t vars[] = {
            uint16_t(w),       uint16_t(h),      rows_left, uint16_t(PI_STORE + (dst - store)), uint16_t(prev),
            uint16_t(row_off), uint16_t(handle), blk,       uint16_t(PI_INPUT + pos),           uint16_t(nbits)};
        static_assert(sizeof vars == sizeof head.vars);
        std::memcpy(head.vars, vars, sizeof vars);
        dos::far_write(FarPtr(buf, PI_TABLE), &head, kHeadBytes);
        alignas(16) uint8_t lines[kLines * kMaxWidth + 16];
        int n = kLines * w;
#if defined(__SSE2__)
        // Sixteen at a time: the store has slack after its last line.
        for (int i = 0; i < n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(store + i));
            _mm_store_si128(reinterpret_cast<__m128i*>(lines + i), _mm_slli_epi16(v, 4));  // indices are below 16
        }
#else
        for (int i = 0; i < n; ++i) lines[i] = uint8_t(store[i] << 4);
#endif
        dos::far_write(FarPtr(buf, PI_STORE), lines, size_t(n));
    }

    // Decodes until the picture's last row is out or a read fails.
    void decode() {
        Lists lists = head.table;
        std::memcpy(lists, kFirstLists.l, sizeof kFirstLists.l);
        std::memset(store_mem, 0, size_t(kGuard + kLines * w + kSlack));  // no byte past these is read
        Bits b{0, 0, in + pos, in + filled};
        uint8_t a = uint8_t(colour(b, lists, 0) >> 4);
        uint8_t c = uint8_t(colour(b, lists, unsigned(a) << 4) >> 4);
        uint64_t pairs = (a | unsigned(c) << 8) * 0x0001000100010001ull;
        int i = 0;
        for (; i + 8 <= 2 * w; i += 8) std::memcpy(store + i, &pairs, 8);
        for (; i < 2 * w; i += 2) store[i] = a, store[i + 1] = c;
        uint8_t* at = store + 2 * w;
        set_stop();
        prev = kNoCode;
        while (status == kRunning) {
            int code = position(b);
            if (code == prev) {
                raw_pairs(at, b, lists);
                prev = kNoCode;
                continue;
            }
            prev = code;
            uint32_t n = length(b);
            if (status != kRunning) break;
            copy(at, code, n);
        }
        dst = at;
        pos = uint32_t(b.p - in);
        acc = b.acc;
        nbits = b.n;
    }

    int16_t run(GBH* GBHP, const char* NAM, uint16_t BUF, uint16_t BUFSIZ_, uint16_t X, uint16_t Y, uint16_t OPFLG,
                FarPtr CBUF) {
        g = GBHP;
        buf = BUF;
        blk = uint16_t(BUFSIZ_ - PI_INPUT);
        vram = (OPFLG & 0xFF) != 0;
        from_memory = (OPFLG >> 8) != 0;
        cbuf = CBUF;
        handle = -1;
        status = kRunning;
        acc = 0;
        nbits = 0;
        w = h = 0;
        dst = store;
        lx = g->lx;
        shift = X % 8;
        wrap_at = shift == 0 && X / 8 < 80 ? 80 - X / 8 : -1;
        planes_apart = false;
        if (vram) {
            row_off = uint16_t(Y * 80 + X / 8 + _vram_offset);
        } else {
            row_off = int32_t(Y) * lx + X / 8;
            seg[0] = g->pb, seg[1] = g->pr, seg[2] = g->pg, seg[3] = g->pe;
            limit = std::min<uint32_t>(uint32_t(lx) * g->ly, 0x10000);
            bool apart = true;
            for (int k = 0; k < 4; ++k) {
                plane_at[k] = plane_bytes(seg[k], limit);
                apart = apart && plane_at[k];
            }
            // Overlapping planes take each row plane after plane, as written.
            for (int k = 0; apart && k < 4; ++k)
                for (int l = k + 1; l < 4; ++l) {
                    uintptr_t p = uintptr_t(plane_at[k]), q = uintptr_t(plane_at[l]);
                    if (p < q + limit && q < p + limit) apart = false;
                }
            planes_apart = apart;
        }
        if (!from_memory) {
            unsigned err = dos::_dos_open(NAM, dos::O_RDONLY, &handle);
            if (err) {
                handle = -1;
                return int16_t(err);
            }
        }
        unsigned got = read_block();
        int16_t bad = status != kRunning ? int16_t(status) : parse_header(got);
        if (!bad) bad = check_target(X, Y);
        if (bad) {
            close();
            return bad;
        }
        rows_left = uint16_t(h);
        decode();
        mirror();
        close();
        return int16_t(status);
    }
};

static_assert(offsetof(PiDecoder::Head, table) == PI_TABLE && offsetof(PiDecoder::Head, pal) == PI_PALETTE &&
              offsetof(PiDecoder::Head, vars) == PI_VARS && PiDecoder::kHeadBytes <= PI_STORE);

PiDecoder pi;  // one decoder, as the library has one; its buffers are too large for per-thread storage

}  // namespace

int16_t _gPiLoad(GBH* GBHP, const char* NAM, uint16_t BUF, uint16_t BUFSIZ_, uint16_t X, uint16_t Y, uint8_t TON,
                 uint8_t OPT, uint16_t OPFLG, FarPtr CBUF) {
    if (BUFSIZ_ < PI_MIN_BUFSIZ) return PI_SMALL_BUFFER;
    int16_t result = pi.run(GBHP, NAM, BUF, BUFSIZ_, X, Y, OPFLG, CBUF);
    dos::far_read(GBHP->pal, FarPtr(BUF, PI_PALETTE), sizeof GBHP->pal);
    return result;
}

}  // namespace opening
