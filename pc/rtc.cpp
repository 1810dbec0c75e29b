#include "pc/rtc.h"

namespace pc {

Rtc::Rtc(Machine& m) : m_(m) {}
Nanos Rtc::next_periodic() const { return kNever; }
void Rtc::fire_periodic() {}
void Rtc::set_periodic(bool on) { periodic_ = on; }
uint8_t Rtc::port_in(uint16_t) { return 0xFF; }
void Rtc::port_out(uint16_t, uint8_t) {}

}  // namespace pc
