// SPDX-License-Identifier: GPL-2.0-or-later
// Plain types of the DOS run-time that the system code is written against:
// register images for interrupt calls, far addresses and interrupt handlers.
#pragma once
#include <cstdint>

namespace dos {

// Register image of an interrupt call, laid out as the DOS compilers had it:
// r.x.ax is the word, r.h.al / r.h.ah its bytes.
struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS {
    uint16_t es, cs, ss, ds;
};

// x86 flag bits as they appear in REGS.x.flags.
constexpr uint16_t FLAG_CARRY = 0x0001;
constexpr uint16_t FLAG_ZERO = 0x0040;
constexpr uint16_t FLAG_INTERRUPT = 0x0200;

// What an interrupt handler sees: the registers at the interrupt and the
// segment registers. A handler returns by returning; it passes the interrupt
// on with _chain_intr.
struct IntFrame {
    REGS r;
    SREGS s;
    void set_carry(bool on) {
        if (on) r.x.flags |= FLAG_CARRY;
        else r.x.flags &= ~FLAG_CARRY;
        r.x.cflag = on ? 1 : 0;
    }
    bool carry() const { return r.x.flags & FLAG_CARRY; }
    void set_zero(bool on) {
        if (on) r.x.flags |= FLAG_ZERO;
        else r.x.flags &= ~FLAG_ZERO;
    }
    bool zero() const { return r.x.flags & FLAG_ZERO; }
};

using IsrFn = void (*)(IntFrame&);

// A far address (void far *): 16-bit offset, then 16-bit segment, as stored in memory.
struct FarPtr {
    uint16_t off = 0;
    uint16_t seg = 0;
    constexpr FarPtr() = default;
    constexpr FarPtr(uint16_t segment, uint16_t offset) : off(offset), seg(segment) {}
    constexpr uint32_t linear() const { return (uint32_t(seg) << 4) + off; }
    constexpr uint32_t value() const { return (uint32_t(seg) << 16) | off; }  // as a 32-bit far pointer
    static constexpr FarPtr from_value(uint32_t v) { return FarPtr(uint16_t(v >> 16), uint16_t(v)); }
    constexpr bool is_null() const { return seg == 0 && off == 0; }
    constexpr bool operator==(const FarPtr& o) const { return off == o.off && seg == o.seg; }
    constexpr bool operator!=(const FarPtr& o) const { return !(*this == o); }
    // Far pointer arithmetic: the offset wraps inside its segment.
    constexpr FarPtr operator+(int32_t n) const { return FarPtr(seg, uint16_t(off + n)); }
    constexpr FarPtr operator-(int32_t n) const { return FarPtr(seg, uint16_t(off - n)); }
};

constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) { return FarPtr(seg, off); }
constexpr uint16_t FP_SEG(FarPtr p) { return p.seg; }
constexpr uint16_t FP_OFF(FarPtr p) { return p.off; }
// Huge pointer arithmetic: normalised so that the offset is below 16.
constexpr FarPtr huge_add(FarPtr p, uint32_t n) {
    uint32_t lin = p.linear() + n;
    return FarPtr(uint16_t(lin >> 4), uint16_t(lin & 15));
}

}  // namespace dos
