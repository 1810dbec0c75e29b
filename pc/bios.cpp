// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/bios.h"

#include "pc/rtc.h"

namespace pc {

namespace {

Memory& mem() { return Machine::current().mem(); }
uint8_t peek8(uint16_t off) { return mem().read8(bda::kSeg, off); }
void poke8(uint16_t off, uint8_t v) { mem().write8(bda::kSeg, off, v); }

void end_of_interrupt(Machine& m, bool slave) {
    if (slave) m.port_out(0xA0, 0x20);
    m.port_out(0x20, 0x20);
}

// INT 11h: equipment word.
void int11(dos::IntFrame& f) { f.r.x.ax = mem().read16(bda::kSeg, bda::kEquipment); }

// INT 12h: conventional memory in KB.
void int12(dos::IntFrame& f) { f.r.x.ax = mem().read16(bda::kSeg, bda::kMemoryKb); }

// INT 15h function 86h: wait CX:DX microseconds on the event-wait clock,
// with interrupts let in, as the BIOS does.
void wait_micros(Machine& m, dos::IntFrame& f) {
    SystemBios& b = m.bios();
    uint32_t us = (uint32_t(f.r.x.cx) << 16) | f.r.x.dx;
    if (!b.start_wait(dos::FarPtr(bda::kSeg, bda::kWaitStatus), us)) {
        f.r.h.ah = 0x83;
        f.set_carry(true);
        return;
    }
    bool saved_if = m.interrupts_enabled();
    m.set_interrupts_enabled(true);
    while (b.wait_active()) m.poll();
    m.set_interrupts_enabled(saved_if);
    f.set_carry(false);
}

// INT 15h: system services.
void int15(dos::IntFrame& f) {
    Machine& m = Machine::current();
    SystemBios& b = m.bios();
    switch (f.r.h.ah) {
        case 0x4F:  // keyboard intercept: the key passes unchanged, carry as it came
            return;
        case 0x83:
            if (f.r.h.al == 0x00) {
                uint32_t us = (uint32_t(f.r.x.cx) << 16) | f.r.x.dx;
                bool started = b.start_wait(dos::FarPtr(f.s.es, f.r.x.bx), us);
                f.set_carry(!started);
                // A start refused because a wait runs changes nothing: programs
                // make one before every reading of their tick counter, so it is
                // a poll of the timer.
                if (!started) m.idle_step();
                return;
            }
            if (f.r.h.al == 0x01) {
                b.cancel_wait();
                f.set_carry(false);
                return;
            }
            break;
        case 0x86: wait_micros(m, f); return;
    }
    f.r.h.ah = 0x86;  // function not supported
    f.set_carry(true);
}

// INT 70h: the periodic interrupt. Acknowledge the clock, count the wait.
void int70(dos::IntFrame&) {
    Machine& m = Machine::current();
    m.rtc().read_register(Rtc::kRegC);
    m.bios().count_down();
    end_of_interrupt(m, true);
}

}  // namespace

SystemBios::SystemBios(Machine& m) : m_(m) {
    init_data_area();
    m.set_vector(0x11, m.bios_isr(&int11));
    m.set_vector(0x12, m.bios_isr(&int12));
    m.set_vector(0x15, m.bios_isr(&int15));
    m.set_vector(0x70, m.bios_isr(&int70));
    m.map_ports(0x20, 0x21, &pic_);
    m.map_ports(0xA0, 0xA1, &pic_);
}

void SystemBios::init_data_area() {
    Memory& mm = m_.mem();
    const MachineConfig& c = m_.config();
    // Floppy drives present, 80x25 colour at start, one or two drives, pointing device.
    uint16_t equipment = 0x0021 | (c.drive_b.empty() ? 0 : 0x0040) | (c.mouse ? 0x0004 : 0);
    mm.write16(bda::kSeg, bda::kEquipment, equipment);
    mm.write16(bda::kSeg, bda::kMemoryKb, 640);
    mm.write8(bda::kSeg, bda::kShift, 0);
    mm.write8(bda::kSeg, bda::kShiftHeld, 0);
    mm.write16(bda::kSeg, bda::kKbdHead, bda::kKbdBuffer);
    mm.write16(bda::kSeg, bda::kKbdTail, bda::kKbdBuffer);
    mm.write16(bda::kSeg, bda::kKbdStart, bda::kKbdBuffer);
    mm.write16(bda::kSeg, bda::kKbdEnd, bda::kKbdBuffer + 32);
    mm.write8(bda::kSeg, bda::kKbdStatus, 0x10);
    mm.write32(bda::kSeg, bda::kWaitFlagOff, 0);
    mm.write32(bda::kSeg, bda::kWaitCount, 0);
    mm.write8(bda::kSeg, bda::kWaitStatus, 0);
}

bool SystemBios::wait_active() const { return peek8(bda::kWaitStatus) & 0x01; }

bool SystemBios::start_wait(dos::FarPtr flag, uint32_t micros) {
    if (wait_active()) return false;
    Memory& mm = m_.mem();
    mm.write16(bda::kSeg, bda::kWaitFlagOff, flag.off);
    mm.write16(bda::kSeg, bda::kWaitFlagSeg, flag.seg);
    mm.write32(bda::kSeg, bda::kWaitCount, micros);
    poke8(bda::kWaitStatus, 0x01);
    pic_.mask[1] &= uint8_t(~0x01);  // let IRQ 8 in
    m_.rtc().set_periodic(true);
    return true;
}

void SystemBios::cancel_wait() {
    poke8(bda::kWaitStatus, 0);
    m_.rtc().set_periodic(false);
}

// The count is unsigned: the wait ends on the interrupt whose subtraction
// would borrow, as the BIOS's 32-bit subtract-with-borrow does.
void SystemBios::count_down() {
    if (!wait_active()) return;
    Memory& mm = m_.mem();
    uint32_t left = mm.read32(bda::kSeg, bda::kWaitCount);
    if (left >= kMicrosPerTick) {
        mm.write32(bda::kSeg, bda::kWaitCount, left - kMicrosPerTick);
        return;
    }
    uint16_t off = mm.read16(bda::kSeg, bda::kWaitFlagOff);
    uint16_t seg = mm.read16(bda::kSeg, bda::kWaitFlagSeg);
    // Clear the active bit first: the caller's flag may be 40:A0 itself (function 86h).
    poke8(bda::kWaitStatus, 0);
    mm.write8(seg, off, uint8_t(mm.read8(seg, off) | 0x80));
    m_.rtc().set_periodic(false);
}

// The interrupt controllers: masks are kept and read back, EOIs accepted.
// Nothing is ever left in service, so the status reads are 0.
uint8_t SystemBios::Pic::port_in(uint16_t port) {
    if (port == 0x21) return mask[0];
    if (port == 0xA1) return mask[1];
    return 0;
}

void SystemBios::Pic::port_out(uint16_t port, uint8_t v) {
    int chip = port >= 0xA0 ? 1 : 0;
    if ((port & 1) == 0) {
        // ICW1 (bit 4) starts an initialisation: ICW2, ICW3 when cascaded
        // (bit 1 clear) and ICW4 when bit 0 asks for it follow on the data
        // port. Other commands (EOI, OCW3) need no answer here.
        if (v & 0x10) init_words[chip] = 1 + !(v & 0x02) + (v & 0x01);
        return;
    }
    if (init_words[chip] > 0) {
        --init_words[chip];
        return;
    }
    mask[chip] = v;
}

}  // namespace pc
