// SPDX-License-Identifier: GPL-2.0-or-later
// The run-time layer: interrupts, ports, far memory and the program calls.
#include <algorithm>
#include <cstring>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace dos {

namespace {
pc::Machine& M() { return pc::Machine::current(); }
}  // namespace

// ---- interrupts -----------------------------------------------------------------

int int86x(int intno, const REGS* in, REGS* out, SREGS* segs) {
    pc::Machine& m = M();
    IntFrame f = m.program_frame();
    f.r = *in;
    f.r.x.flags = FLAG_INTERRUPT;
    if (segs) f.s = *segs;
    m.program_interrupt(uint8_t(intno), f);
    f.r.x.cflag = f.r.x.flags & FLAG_CARRY;
    *out = f.r;
    if (segs) *segs = f.s;
    return out->x.ax;
}

int int86(int intno, const REGS* in, REGS* out) { return int86x(intno, in, out, nullptr); }
int intdos(const REGS* in, REGS* out) { return int86x(0x21, in, out, nullptr); }
int intdosx(const REGS* in, REGS* out, SREGS* segs) { return int86x(0x21, in, out, segs); }

void segread(SREGS* segs) { *segs = M().program_frame().s; }

// Clearing the interrupt flag changes nothing a wait loop could notice: it
// is not a safe point, so a loop of _disable/_enable still idles.
void _disable() { M().set_interrupts_enabled(false); }

void _enable() {
    M().set_interrupts_enabled(true);
    M().poll();
}

FarPtr _dos_getvect(unsigned intno) {
    REGS r{};
    r.h.ah = 0x35;
    r.h.al = uint8_t(intno);
    SREGS s = M().program_frame().s;
    int86x(0x21, &r, &r, &s);
    return FarPtr(s.es, r.x.bx);
}

void _dos_setvect(unsigned intno, FarPtr handler) {
    REGS r{};
    r.h.ah = 0x25;
    r.h.al = uint8_t(intno);
    r.x.dx = handler.off;
    SREGS s = M().program_frame().s;
    s.ds = handler.seg;
    int86x(0x21, &r, &r, &s);
}

FarPtr isr_address(IsrFn fn) {
    pc::Machine& m = M();
    pc::ProgramContext* p = m.program();
    if (!p) return m.bios_isr(fn);
    FarPtr a = m.register_isr(fn, p->psp, p->next_isr_off);
    p->next_isr_off = uint16_t(p->next_isr_off + 16);
    return a;
}

void _chain_intr(FarPtr target, IntFrame& frame) { M().call_handler(target, 0xFF, frame); }

// ---- ports --------------------------------------------------------------------

uint8_t inp(uint16_t port) { return M().port_in(port); }
void outp(uint16_t port, uint8_t value) {
    pc::Machine& m = M();
    m.service();
    m.port_out(port, value);
}
uint16_t inpw(uint16_t port) {
    uint8_t lo = inp(port);
    uint8_t hi = inp(uint16_t(port + 1));
    return uint16_t(lo | (hi << 8));
}
void outpw(uint16_t port, uint16_t value) {
    pc::Machine& m = M();
    m.service();
    // The index/data pairs that drawing code writes most go straight to the
    // adapter, which owns these ports.
    if (port == vga::kSeqIndex || port == vga::kGcIndex) return m.vga().index_data_out(port, value);
    m.port_out_word(port, value);
}

// ---- far memory ---------------------------------------------------------------

void _fmemcpy(FarPtr dst, FarPtr src, size_t n) { pc::g_memory->copy_block(dst, src, n); }
void _fmemset(FarPtr dst, int c, size_t n) { pc::g_memory->fill_block(dst, uint8_t(c), n); }
int _fmemcmp(FarPtr a, FarPtr b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int x = pc::g_memory->read8(a.seg, uint16_t(a.off + i));
        int y = pc::g_memory->read8(b.seg, uint16_t(b.off + i));
        if (x != y) return x - y;
    }
    return 0;
}
void far_read(void* dst, FarPtr src, size_t n) { pc::g_memory->read_block(src, dst, n); }
void far_write(FarPtr dst, const void* src, size_t n) { pc::g_memory->write_block(dst, src, n); }
size_t far_strcpy_in(char* dst, size_t cap, FarPtr src) {
    size_t i = 0;
    for (; i + 1 < cap; ++i) {
        char c = char(pc::g_memory->read8(src.seg, uint16_t(src.off + i)));
        if (!c) break;
        dst[i] = c;
    }
    if (cap) dst[i] = 0;
    return i;
}

FarPtr data_alloc(uint16_t size) { return M().data_alloc(size); }

// ---- program ----------------------------------------------------------------------

int atexit(void (*fn)()) {
    pc::ProgramContext* p = M().program();
    if (!p || p->atexit_fns.size() >= 32) return -1;  // the DOS compilers kept 32
    p->atexit_fns.push_back(fn);
    return 0;
}

void exit(int status) {
    M().service();
    M().exit_program(status);
}

void delay(unsigned ms) {
    pc::Machine& m = M();
    m.service();
    m.wait_until(m.now() + pc::Nanos(ms) * pc::kMilli);
}

// The classic DOS compiler generator: a 32-bit linear congruence, bits 16-30 out.
int rand() {
    pc::ProgramContext* p = M().program();
    uint32_t& seed = p->rand_seed;
    seed = seed * 0x015A4E35u + 1u;
    return int((seed >> 16) & 0x7FFF);
}

void srand(unsigned seed) { M().program()->rand_seed = seed; }

}  // namespace dos
