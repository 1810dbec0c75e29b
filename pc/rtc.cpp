// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/rtc.h"

#include <ctime>

#include "platform/calendar.h"

namespace pc {

namespace {
uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }
}  // namespace

Rtc::Rtc(Machine& m) : m_(m) {
    cmos_[kRegA] = 0x26;  // 32.768 kHz time base, rate 6: 1024 Hz
    cmos_[kRegB] = 0x02;  // 24-hour clock, BCD, no interrupts
    cmos_[kRegD] = 0x80;  // CMOS contents valid
    m.map_ports(0x70, 0x71, this);
}

unsigned Rtc::rate_hz() const {
    unsigned rs = cmos_[kRegA] & 0x0F;
    if (rs == 0) return 0;
    if (rs <= 2) return 32768u >> (rs + 6);  // 1: 256 Hz, 2: 128 Hz
    return 32768u >> (rs - 1);
}

Nanos Rtc::time_of(int64_t k) const { return Nanos(__int128(k) * kSecond / rate_hz()); }

// The first period boundary after now.
void Rtc::reschedule() {
    unsigned hz = rate_hz();
    m_.recheck_due();
    if (!periodic_ || hz == 0) {
        next_time_ = kNever;
        return;
    }
    next_index_ = int64_t(__int128(m_.now()) * hz / kSecond) + 1;
    next_time_ = time_of(next_index_);
}

void Rtc::set_periodic(bool on) {
    if (on) cmos_[kRegB] |= kPie;
    else cmos_[kRegB] &= uint8_t(~kPie);
    if (on == periodic_) return;
    periodic_ = on;
    reschedule();
}

void Rtc::fire_periodic() {
    if (next_time_ == kNever) return;
    cmos_[kRegC] |= kFlagsPeriodic;
    ++next_index_;
    next_time_ = time_of(next_index_);
    m_.raise_irq(0x70);
}

// Registers 0-9 and 32h: the time of day, BCD, from the machine clock.
uint8_t Rtc::clock_register(uint8_t index) const {
    std::time_t t = std::time_t(m_.config().epoch + m_.now() / kSecond);
    const std::tm tm = platform::utc_time(t);
    switch (index) {
        case 0x00: return bcd(tm.tm_sec);
        case 0x02: return bcd(tm.tm_min);
        case 0x04: return bcd(tm.tm_hour);
        case 0x06: return bcd(tm.tm_wday + 1);
        case 0x07: return bcd(tm.tm_mday);
        case 0x08: return bcd(tm.tm_mon + 1);
        case 0x09: return bcd(tm.tm_year % 100);
        case 0x32: return bcd(19 + tm.tm_year / 100);
        default: return cmos_[index];
    }
}

uint8_t Rtc::read_register(uint8_t index) {
    index &= 0x7F;
    if (index == kRegC) {
        uint8_t v = cmos_[kRegC];
        cmos_[kRegC] = 0;
        return v;
    }
    return clock_register(index);
}

void Rtc::write_register(uint8_t index, uint8_t v) {
    index &= 0x7F;
    switch (index) {
        case kRegA:
            cmos_[kRegA] = uint8_t((cmos_[kRegA] & 0x80) | (v & 0x7F));  // bit 7 (update busy) is read-only
            if (periodic_) reschedule();
            break;
        case kRegB:
            set_periodic(v & kPie);
            cmos_[kRegB] = v;
            break;
        case kRegC:
        case kRegD: break;  // read-only
        default: cmos_[index] = v;
    }
}

uint8_t Rtc::port_in(uint16_t port) { return port == 0x71 ? read_register(index_) : 0xFF; }

void Rtc::port_out(uint16_t port, uint8_t v) {
    if (port == 0x70) index_ = v & 0x7F;  // bit 7 masks NMI; nothing here raises one
    else write_register(index_, v);
}

}  // namespace pc
