// PILOAD: the Pi decoder. Reads a 16-colour Pi file in blocks (from DOS or
// from a file image in memory) into the planes of a GBH or into video memory
// at the display start, four lines at a time, and leaves the picture's
// palette in the GBH.
//
// The work buffer holds the decoder's layout (see image.h). The decoding
// itself runs on native copies of the colour table, the line store and the
// input block; they are written back into the work buffer when the decoder
// returns, and the input block is what DOS (or the copy from memory) put there.
#include <algorithm>
#include <bit>
#include <cstring>

#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/memory/memory.h"
#include "pc/dos.h"

namespace opening {

const uint8_t DFTPAL[16][3] = {
    {0, 0, 0},  {0, 0, 7},  {7, 0, 0},  {7, 0, 7},  {0, 7, 0},   {0, 7, 7},   {7, 7, 0},   {7, 7, 7},
    {0, 0, 0},  {0, 0, 15}, {15, 0, 0}, {15, 0, 15}, {0, 15, 0}, {0, 15, 15}, {15, 15, 0}, {15, 15, 15},
};

namespace {

static_assert(std::endian::native == std::endian::little, "plane conversion loads pixels little-endian");

constexpr int kMaxWidth = 640;
constexpr int kLines = 6;
constexpr int kGuard = 4;  // bytes before line 0: position 0 may look 4 back on a 1-pixel line
constexpr uint16_t kVramSeg = 0xA000;
constexpr int kNoCode = -1;

// Ends decoding wherever it stands: the last row is out, or a read failed.
struct Stop {
    int16_t result;
};

// Colour code prefixes by their first six bits: the list index and the bits used.
struct ColourCode {
    uint8_t index, bits;
};
constexpr ColourCode colour_code(unsigned six) {
    if (six & 0x20) return {uint8_t((six >> 4) & 1), 2};               // 1 x
    if (!(six & 0x10)) return {uint8_t(2 + ((six >> 3) & 1)), 3};       // 0 0 x
    if (!(six & 0x08)) return {uint8_t(4 + ((six >> 1) & 3)), 5};       // 0 1 0 x x
    return {uint8_t(8 + (six & 7)), 6};                                  // 0 1 1 x x x
}
struct ColourCodes {
    ColourCode c[64];
    constexpr ColourCodes() : c() {
        for (unsigned i = 0; i < 64; ++i) c[i] = colour_code(i);
    }
};
constexpr ColourCodes kColourCodes;

struct PiDecoder {
    // ---- input ----
    uint16_t buf = 0, blk = 0;  // work buffer segment, block size
    bool from_memory = false;
    FarPtr cbuf;
    int handle = -1;
    uint8_t in[0x10000 - PI_INPUT];
    uint32_t pos = 0;  // next byte of `in`
    uint64_t acc = 0;  // unread bits, most significant first
    int nbits = 0;

    // ---- decoding ----
    uint8_t table[16][16];  // colour lists, entries colour index x 16
    uint8_t pal[16][3];
    uint8_t store_mem[kGuard + kLines * kMaxWidth];
    uint8_t* store = store_mem + kGuard;
    uint8_t* dst = nullptr;  // write pointer
    uint8_t* end = nullptr;  // end of line 5
    int w = 0, h = 0, prev = kNoCode;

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

    void close() {
        if (!from_memory && handle >= 0) dos::_dos_close(handle);
        handle = -1;
    }
    [[noreturn]] void stop(int16_t result) {
        close();
        throw Stop{result};
    }

    // ---- input blocks and bits ----
    // The next block into the input block. Returns the bytes delivered.
    unsigned read_block() {
        unsigned got = blk;
        if (from_memory) {
            dos::far_read(in, cbuf, blk);
            dos::far_write(FarPtr(buf, PI_INPUT), in, blk);
            cbuf = cbuf + blk;
        } else {
            unsigned err = dos::_dos_read(handle, FarPtr(buf, PI_INPUT), blk, &got);
            if (err) stop(int16_t(err));
            // A short read leaves the rest of the block as it was.
            dos::far_read(in, FarPtr(buf, PI_INPUT), blk);
        }
        pos = 0;
        return got;
    }
    // Tops up the bit buffer from the current block only.
    void fill() {
        if (pos + 8 <= blk) {  // whole bytes up to 63 bits at once
            uint64_t v;
            std::memcpy(&v, in + pos, 8);
            acc |= __builtin_bswap64(v) >> nbits;
            pos += uint32_t(63 - nbits) >> 3;
            nbits |= 56;
            return;
        }
        while (nbits <= 56 && pos < blk) {
            acc |= uint64_t(in[pos++]) << (56 - nbits);
            nbits += 8;
        }
    }
    void need(int n) {
        if (nbits >= n) return;
        fill();
        while (nbits < n) {
            read_block();
            fill();
        }
    }
    unsigned bits(int n) {
        need(n);
        unsigned v = unsigned(acc >> (64 - n));
        acc <<= n;
        nbits -= n;
        return v;
    }
    unsigned bit() { return bits(1); }

    // ---- codes ----
    uint8_t colour(uint8_t before) {
        unsigned i;
        if (nbits < 6) fill();
        if (nbits >= 6) {
            ColourCode c = kColourCodes.c[acc >> 58];
            acc <<= c.bits;
            nbits -= c.bits;
            i = c.index;
        } else if (bit()) {
            i = bit();
        } else if (!bit()) {
            i = 2 + bit();
        } else if (!bit()) {
            i = 4 + bits(2);
        } else {
            i = 8 + bits(3);
        }
        // Entry i to the front: the list as one 128-bit number, entry e in byte e.
        uint8_t* list = table[before >> 4];
        unsigned __int128 v;
        std::memcpy(&v, list, 16);
        uint8_t c = list[i];
        unsigned __int128 moved = i == 15 ? ~(unsigned __int128)0 : ((unsigned __int128)1 << (8 * (i + 1))) - 1;
        v = (v & ~moved) | ((v << 8) & moved) | c;
        std::memcpy(list, &v, 16);
        return c;
    }
    int position() {
        unsigned b = bits(2);
        return b < 3 ? int(b) : 3 + int(bit());
    }
    uint32_t length() {
        int k = 0;
        while (bit())
            if (++k > 16) stop(PI_BAD_LENGTH);
        return k == 0 ? 1 : (1u << k) + bits(k);
    }

    // ---- line store ----
    void flush() {
        if (vram) {
            dos::outpw(0x3CE, 0x0005);  // mode 0: write mode 0, read mode 0
            dos::outpw(0x3CE, 0x0001);  // enable set/reset off
            dos::outpw(0x3CE, 0x0000);  // set/reset 0
            dos::outpw(0x3CE, 0x0003);  // no rotation, replace
            dos::outpw(0x3CE, 0xFF08);  // bit mask: all pixels
        }
        for (int line = 2; line < kLines && rows_left; ++line) {
            put_row(store + line * w);
            row_off += lx;
            --rows_left;
        }
        if (vram) dos::outpw(0x3C4, 0x0F02);  // map mask: all planes
        if (!rows_left) stop(0);
        std::memcpy(store, store + 4 * w, size_t(2 * w));
        dst = store + 2 * w;
    }
    void put_pair(uint8_t a, uint8_t b) {
        dst[0] = a;
        dst[1] = b;
        dst += 2;
        if (dst == end) flush();
    }
    void raw_pairs() {
        do {
            uint8_t a = colour(dst[-1]);
            uint8_t b = colour(a);
            put_pair(a, b);
        } while (bit());
    }
    // Pair after pair in increasing address order: a source that overlaps the
    // destination repeats its pattern. A flush moves the source back with dst.
    void copy(int code, uint32_t pairs) {
        ptrdiff_t dist;
        switch (code) {
            case 0: dist = dst[-1] == dst[-2] ? 2 : 4; break;
            case 1: dist = w; break;
            case 2: dist = 2 * w; break;
            case 3: dist = w - 1; break;
            default: dist = w + 1; break;
        }
        while (pairs) {
            uint32_t n = std::min<uint32_t>(pairs, uint32_t(end - dst) / 2);
            size_t bytes = size_t(n) * 2;
            if (dist > 0) {
                for (size_t done = 0; done < bytes;) {
                    size_t chunk = std::min<size_t>(size_t(dist), bytes - done);
                    std::memcpy(dst + done, dst + done - dist, chunk);
                    done += chunk;
                }
            }  // a distance of 0 (one-pixel lines) copies each byte onto itself
            dst += bytes;
            pairs -= n;
            if (dst == end) flush();
        }
    }

    // ---- output ----
    // Eight pixels (bytes of colour x 16) to one byte of plane k; first pixel bit 7.
    static uint8_t plane_byte(uint64_t eight, int k) {
        return uint8_t((((eight >> (4 + k)) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
    }
    void put_row(const uint8_t* px) {
        alignas(8) uint8_t aligned[8 + kMaxWidth + 8];
        const uint8_t* a = px;
        if (shift) {
            std::memset(aligned, 0, sizeof aligned);
            std::memcpy(aligned + shift, px, size_t(w));
            a = aligned;
        }
        int first = shift ? 1 : 0;         // a partial first byte is not written
        int last = int(shift + w) / 8;     // nor a partial last one
        if (last <= first) return;
        int n = last - first;
        uint8_t planes[4][kMaxWidth / 8 + 2];
        for (int j = first; j < last; ++j) {
            uint64_t eight;
            std::memcpy(&eight, a + 8 * j, 8);
            for (int k = 0; k < 4; ++k) planes[k][j - first] = plane_byte(eight, k);
        }
        int n1 = wrap_at >= 0 ? std::min(n, wrap_at) : n;
        int32_t start = row_off + first;
        for (int k = 0; k < 4; ++k) {
            if (vram) dos::outpw(0x3C4, uint16_t(0x0002 | (0x100 << k)));  // map mask: plane k
            put_span(k, start, planes[k], n1);
            if (n1 < n) put_span(k, start + n1 - lx, planes[k] + n1, n - n1);
        }
    }
    void put_span(int k, int32_t off, const uint8_t* bytes, int n) {
        if (vram) {
            dos::far_write(FarPtr(kVramSeg, uint16_t(off)), bytes, size_t(n));  // wraps within the plane
            return;
        }
        int32_t from = std::max<int32_t>(off, 0), to = std::min<int64_t>(int64_t(off) + n, limit);
        if (from < to) plane_write(FarPtr(seg[k], uint16_t(from)), bytes + (from - off), size_t(to - from));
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
            std::memcpy(pal, DFTPAL, sizeof pal);
        } else {
            if (!have(48)) return PI_LONG_HEADER;
            for (int j = 0; j < 48; ++j) pal[j / 3][j % 3] = p[i + j] >> 4;
            i += 48;
        }
        pos = uint32_t(i);  // the bit stream starts right after the header
        return 0;
    }
    int16_t check_target(uint16_t X, uint16_t Y) {
        if (w == 0 || w > kMaxWidth || h == 0) return PI_BAD_WIDTH;
        if (vram) return X + w > kMaxWidth ? PI_TOO_LARGE : 0;
        if (uint32_t(X + w) > 8u * g->lx || uint32_t(Y + h) > g->ly) return PI_TOO_LARGE;
        return 0;
    }
    void init_table() {
        for (int j = 0; j < 16; ++j)
            for (int e = 0; e < 16; ++e) table[j][e] = uint8_t(((j - e) & 15) << 4);
    }

    // The decoder's state into the work buffer: tables, variables, line store.
    void mirror() {
        dos::far_write(FarPtr(buf, PI_TABLE), table, sizeof table);
        dos::far_write(FarPtr(buf, PI_PALETTE), pal, sizeof pal);
        uint16_t vars[] = {uint16_t(w),
                           uint16_t(h),
                           rows_left,
                           uint16_t(PI_STORE + (dst - store)),
                           uint16_t(prev),
                           uint16_t(row_off),
                           uint16_t(handle),
                           blk,
                           uint16_t(PI_INPUT + pos),
                           uint16_t(nbits)};
        dos::far_write(FarPtr(buf, PI_VARS), vars, sizeof vars);
        dos::far_write(FarPtr(buf, PI_STORE), store, size_t(kLines * w));
    }

    [[noreturn]] void decode() {
        init_table();
        std::memset(store_mem, 0, sizeof store_mem);
        end = store + kLines * w;
        uint8_t a = colour(0);
        uint8_t b = colour(a);
        for (int i = 0; i < 2 * w; i += 2) store[i] = a, store[i + 1] = b;
        dst = store + 2 * w;
        prev = kNoCode;
        for (;;) {
            int code = position();
            if (code == prev) {
                raw_pairs();
                prev = kNoCode;
                continue;
            }
            prev = code;
            copy(code, length());
        }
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
        acc = 0;
        nbits = 0;
        w = h = 0;
        dst = store;
        lx = g->lx;
        shift = X % 8;
        wrap_at = shift == 0 && X / 8 < 80 ? 80 - X / 8 : -1;
        if (vram) {
            row_off = uint16_t(Y * 80 + X / 8 + _vram_offset);
        } else {
            row_off = int32_t(Y) * lx + X / 8;
            seg[0] = g->pb, seg[1] = g->pr, seg[2] = g->pg, seg[3] = g->pe;
            limit = std::min<uint32_t>(uint32_t(lx) * g->ly, 0x10000);
        }
        if (!from_memory) {
            unsigned err = dos::_dos_open(NAM, dos::O_RDONLY, &handle);
            if (err) {
                handle = -1;
                return int16_t(err);
            }
        }
        try {
            unsigned got = read_block();
            int16_t bad = parse_header(got);
            if (!bad) bad = check_target(X, Y);
            if (bad) stop(bad);
            rows_left = uint16_t(h);
            try {
                decode();
            } catch (const Stop&) {
                mirror();
                throw;
            }
        } catch (const Stop& s) {
            return s.result;
        }
        return 0;  // not reached: decoding ends in a Stop
    }
};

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
