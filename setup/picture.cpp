// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/picture.h"

#include "pc/dos.h"
#include "pc/vga_ports.h"
#include "setup/vga_draw.h"

namespace setup {

namespace {

// Reads a packed four-plane picture, checks and unpacks it in far memory, then copies it to the
// VGA planes. load_install_picture runs each plane through rle_unpack and touches video memory
// only when all four came out at full size. It leaves the DAC black and hands the palette back, so
// the caller decides when the picture appears.
constexpr uint16_t kSignature = 0x653E;
constexpr uint16_t kVersion = 8;
// 4 bytes of signature and version, 768 of palette and four 2-byte plane sizes: 4 + 768 + 8 = 780.
constexpr int kHeaderSize = 780;

struct Buffers {
    dos::FarPtr plane[4];
    dos::FarPtr packed;
    void release() {
        for (auto& p : plane) {
            if (!p.is_null()) dos::farfree(p);
            p = dos::FarPtr();
        }
        if (!packed.is_null()) dos::farfree(packed);
        packed = dos::FarPtr();
    }
};

uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// A byte with the top bit set repeats the next byte, its low seven bits being the count and 0
// meaning 256; any other byte c is followed by c literal bytes. For example 83 FF 02 11 22 gives
// FF FF FF 11 22 and returns 5. Output written before a -1 stays in dst.
int32_t rle_unpack(dos::FarPtr src, uint16_t count, dos::FarPtr dst, uint16_t limit) {
    uint32_t in = 0, out = 0;
    while (in < count) {
        uint8_t c = dos::peekb(src.seg, uint16_t(src.off + in));
        if (c & 0x80) {
            if (in + 2 > count) return -1;
            uint8_t v = dos::peekb(src.seg, uint16_t(src.off + in + 1));
            uint32_t n = (c & 0x7F) ? (c & 0x7F) : 256;
            if (out + n > limit) return -1;
            dos::_fmemset(dst + int32_t(out), v, n);
            out += n;
            in += 2;
        } else {
            if (in + 1 + c > count || out + c > limit) return -1;
            dos::_fmemcpy(dst + int32_t(out), src + int32_t(in + 1), c);
            out += c;
            in += 1 + c;
        }
    }
    return int32_t(out);
}

// Returns 0 on success and -2 on any failure, with all buffers freed. A failure in a plane comes
// after palette has been filled.
int16_t load_install_picture(const char* name, uint8_t* palette) {
    dos::FILE* f = dos::fopen(name, "rb");
    if (!f) return -2;
    uint8_t header[kHeaderSize];
    if (dos::fread(header, 1, kHeaderSize, f) != size_t(kHeaderSize) || word_at(header + 2) != kVersion ||
        word_at(header) != kSignature) {
        dos::fclose(f);
        return -2;
    }
    dos::printf("\nreading install data........ ");
    Buffers b;
    for (auto& p : b.plane) {
        p = dos::farmalloc(kPlaneBytes);
        if (p.is_null()) {
            b.release();
            dos::fclose(f);
            return -2;
        }
    }
    b.packed = dos::farmalloc(kPlaneBytes);
    if (b.packed.is_null()) {
        b.release();
        dos::fclose(f);
        return -2;
    }
    for (int i = 0; i < 768; ++i) palette[i] = header[4 + i];
    for (int p = 0; p < 4; ++p) {
        dos::printf("\nreading system data #%d..... ", p);
        uint16_t size = word_at(header + 772 + 2 * p);
        // The size test must stay first: it keeps the read inside the packed buffer, which holds
        // kPlaneBytes.
        if (size > kPlaneBytes || dos::fread_far(b.packed, 1, size, f) != size ||
            rle_unpack(b.packed, size, b.plane[p]) != kPlaneBytes) {
            b.release();
            dos::fclose(f);
            return -2;
        }
    }
    dos::farfree(b.packed);
    // Nulled so that release() below does not free it again.
    b.packed = dos::FarPtr();
    dos::fclose(f);

    static const uint8_t black[768] = {};
    vga_set_mode(0x12);
    // Setting the mode loads default colours, so black goes in afterwards to hide the planes as
    // they arrive one by one.
    vga_set_dac(black);
    for (int p = 0; p < 4; ++p) {
        dos::outp(vga::kSeqIndex, vga::kSeqMapMask);
        // All planes share address A000:0; the map mask, 1, 2, 4 or 8, picks which one receives
        // the copy.
        dos::outp(vga::kSeqData, uint8_t(1 << p));
        dos::_fmemcpy(dos::MK_FP(0xA000, 0), b.plane[p], kPlaneBytes);
    }
    dos::outp(vga::kSeqIndex, vga::kSeqMapMask);
    // Opens all four planes again; the drawing primitives that use put_byte do not set the map
    // mask and would otherwise reach plane 3 only.
    dos::outp(vga::kSeqData, 0x0F);
    b.release();
    return 0;
}

}  // namespace setup
