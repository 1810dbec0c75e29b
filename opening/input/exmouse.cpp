// Drawing the cursor: a masked copy at any pixel, done by the VGA's data
// rotation and bit mask, two writes per source byte and plane.
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"

namespace opening {

namespace {

constexpr uint16_t kGc = 0x3CE, kSeq = 0x3C4;
constexpr uint16_t kVram = 0xA000;

void gc(uint8_t index, uint8_t v) {
    dos::outp(kGc, index);
    dos::outp(kGc + 1, v);
}

void map_mask(uint8_t planes) {
    dos::outp(kSeq, 0x02);
    dos::outp(kSeq + 1, planes);
}

// One screen byte: the read loads the latches, the bit mask picks the
// pixels that take the rotated source byte.
void put_planes(uint16_t off, const uint8_t (&src)[4]) {
    for (int p = 0; p < 4; ++p) {
        map_mask(uint8_t(1 << p));
        dos::peekb(kVram, off);
        dos::pokeb(kVram, off, src[p]);
    }
}

}  // namespace

// sx in pixels, sy in lines; rx, lx in bytes and ry, ly in lines of the
// buffer. Colour 8 (only the fourth plane set) is left out.
void Mouse_draw(GBH* pgbh, unsigned sx, unsigned sy, unsigned rx, unsigned ry, unsigned lx, unsigned ly) {
    unsigned shift = sx % 8;
    uint16_t src = uint16_t(ry * pgbh->lx + rx);
    uint16_t dst = uint16_t(sy * 80 + sx / 8 + _vram_offset);
    gc(5, 0x00);  // write mode 0
    gc(1, 0x00);  // no set/reset
    gc(0, 0x00);
    gc(3, 0x00);
    gc(8, 0xFF);
    for (unsigned y = 0; y < ly; ++y) {
        uint16_t s = src, d = dst;
        for (unsigned x = 0; x < lx; ++x) {
            const uint8_t planes[4] = {plane_peekb(pgbh->pb, s), plane_peekb(pgbh->pr, s), plane_peekb(pgbh->pg, s),
                                       plane_peekb(pgbh->pe, s)};
            uint8_t opaque = uint8_t(~(planes[3] & ~(planes[0] | planes[1] | planes[2])));
            uint16_t mask = uint16_t(opaque << 8) >> shift;
            gc(8, uint8_t(mask >> 8));
            gc(3, uint8_t(shift));  // rotate right, replace
            put_planes(d, planes);
            gc(8, uint8_t(mask));  // the pixels that fall into the next byte
            put_planes(uint16_t(d + 1), planes);
            ++s;
            ++d;
        }
        src = uint16_t(src + pgbh->lx);
        dst = uint16_t(dst + 80);
    }
    map_mask(0x0F);
}

}  // namespace opening
