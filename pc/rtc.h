// SPDX-License-Identifier: GPL-2.0-or-later
// The real-time clock (ports 70h index, 71h data): CMOS registers A (rate),
// B (bit 6: periodic interrupt enable), C (flags, cleared by reading), D,
// the time of day from the machine clock, and the periodic interrupt
// (IRQ 8, INT 70h), 1024 Hz by default.
//
// The periodic interrupt falls due at the absolute machine times
// t_k = k * 1e9 / rate ns (integer arithmetic, so it never drifts). Like the
// other devices this one does not hold an unacknowledged interrupt back:
// every period raises INT 70h.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace pc {

class Rtc : public PortHandler {
public:
    static constexpr uint8_t kRegA = 0x0A, kRegB = 0x0B, kRegC = 0x0C, kRegD = 0x0D;
    static constexpr uint8_t kPie = 0x40;            // register B: periodic interrupt enable
    static constexpr uint8_t kFlagsPeriodic = 0xC0;  // register C: IRQF | PF

    explicit Rtc(Machine& m);
    // Machine time of the next periodic interrupt; kNever while it is off.
    Nanos next_periodic() const { return next_time_; }
    // The next periodic interrupt falls due: raises INT 70h.
    void fire_periodic();
    void set_periodic(bool on);
    bool periodic_enabled() const { return periodic_; }
    // Periodic rate in Hz from register A (0: no periodic interrupt).
    unsigned rate_hz() const;

    // A CMOS register as the ports see it (reading C clears it).
    uint8_t read_register(uint8_t index);
    void write_register(uint8_t index, uint8_t v);

    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t v) override;

private:
    void reschedule();
    Nanos time_of(int64_t k) const;
    uint8_t clock_register(uint8_t index) const;

    Machine& m_;
    bool periodic_ = false;
    int64_t next_index_ = 0;
    Nanos next_time_ = kNever;
    uint8_t index_ = 0;
    uint8_t cmos_[128] = {};
};

}  // namespace pc
