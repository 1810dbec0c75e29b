// SPDX-License-Identifier: GPL-2.0-or-later
// The system BIOS: the BIOS data area, INT 11h/12h, the INT 15h system
// services (keyboard intercept 4Fh, event wait 83h, wait 86h), the BIOS's
// own INT 70h handler that counts an event wait down, and the two interrupt
// controllers' ports (20h/21h, A0h/A1h), which take EOIs and masks.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace pc {

// Fields of the BIOS data area (segment 0040h) that the machine keeps.
namespace bda {
constexpr uint16_t kSeg = 0x0040;
constexpr uint16_t kEquipment = 0x10;    // word
constexpr uint16_t kMemoryKb = 0x13;     // word: 640
constexpr uint16_t kShift = 0x17;        // shift and toggle state
constexpr uint16_t kShiftHeld = 0x18;    // keys held: left Ctrl, left Alt, toggles
constexpr uint16_t kKbdHead = 0x1A;      // offset of the oldest key
constexpr uint16_t kKbdTail = 0x1C;      // offset of the next free slot
constexpr uint16_t kKbdBuffer = 0x1E;    // 16 word slots up to 3Dh
constexpr uint16_t kKbdStart = 0x80;     // word: offset of the buffer's start
constexpr uint16_t kKbdEnd = 0x82;       // word: offset just past its end
constexpr uint16_t kKbdStatus = 0x96;    // bit 1 E0h prefix seen, 2/3 right Ctrl/Alt, 4 enhanced keyboard
constexpr uint16_t kWaitFlagOff = 0x98;  // word: event-wait flag byte, offset
constexpr uint16_t kWaitFlagSeg = 0x9A;  // word: its segment
constexpr uint16_t kWaitCount = 0x9C;    // 32-bit: microseconds still to wait
constexpr uint16_t kWaitStatus = 0xA0;   // bit 0 wait active, bit 7 elapsed
}  // namespace bda

class SystemBios {
public:
    // Microseconds that one periodic interrupt at 1024 Hz counts off a wait.
    static constexpr uint32_t kMicrosPerTick = 976;

    explicit SystemBios(Machine& m);

    // The event wait (INT 15h function 83h): false if one is already active.
    bool start_wait(dos::FarPtr flag, uint32_t micros);
    void cancel_wait();
    bool wait_active() const;
    // One periodic interrupt's worth of an active wait.
    void count_down();

private:
    struct Pic : PortHandler {
        uint8_t mask[2] = {0xB8, 0x9D};
        int init_words[2] = {0, 0};  // ICW2-ICW4 still expected on the data port
        uint8_t port_in(uint16_t port) override;
        void port_out(uint16_t port, uint8_t v) override;
    };
    void init_data_area();

    Machine& m_;
    Pic pic_;
};

}  // namespace pc
