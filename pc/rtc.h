// The real-time clock's periodic interrupt (IRQ 8, INT 70h), 1024 Hz by default.
#pragma once
#include "pc/machine.h"

namespace pc {

class Rtc : public PortHandler {
public:
    explicit Rtc(Machine& m);
    // Machine time of the next periodic interrupt; kNever while it is off.
    Nanos next_periodic() const;
    // The next periodic interrupt falls due: raises INT 70h.
    void fire_periodic();
    void set_periodic(bool on);
    bool periodic_enabled() const { return periodic_; }

    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t v) override;

private:
    Machine& m_;
    bool periodic_ = false;
    int64_t next_index_ = 0;
};

}  // namespace pc
