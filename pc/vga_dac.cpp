// SPDX-License-Identifier: GPL-2.0-or-later
// The DAC: 256 colour registers of three 6-bit components, the PEL mask
// (3C6h), the read index (3C7h; reading 3C7h gives the DAC state), the write
// index (3C8h) and the data port (3C9h), which moves through red, green and
// blue and then on to the next register.
#include "pc/vga.h"
#include "pc/vga_ports.h"

namespace pc {

using namespace vga;

uint8_t Vga::dac_in(uint16_t port) {
    switch (port) {
        case kPelMask: return pel_mask_;
        case kDacReadIndex: return dac_reading_ ? 0x03 : 0x00;  // DAC state
        case kDacWriteIndex: return dac_write_index_;
        default: {  // 3C9h
            uint8_t v = dac_[dac_read_index_][dac_read_step_];
            if (++dac_read_step_ == 3) {
                dac_read_step_ = 0;
                ++dac_read_index_;
            }
            return v;
        }
    }
}

void Vga::dac_out(uint16_t port, uint8_t v) {
    switch (port) {
        case kPelMask:
            pel_mask_ = v;
            ++generation_;
            break;
        case kDacReadIndex:
            dac_read_index_ = v;
            dac_read_step_ = 0;
            dac_reading_ = true;
            break;
        case kDacWriteIndex:
            dac_write_index_ = v;
            dac_write_step_ = 0;
            dac_reading_ = false;
            break;
        default:  // 3C9h: the register takes its colour with the third component
            dac_pending_[dac_write_step_] = v & 0x3F;
            if (++dac_write_step_ == 3) {
                dac_write_step_ = 0;
                set_dac(dac_write_index_++, dac_pending_[0], dac_pending_[1], dac_pending_[2]);
            }
            break;
    }
}

void Vga::set_dac(int i, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* e = dac_[i & 255];
    e[0] = r & 0x3F;
    e[1] = g & 0x3F;
    e[2] = b & 0x3F;
    ++generation_;
}

}  // namespace pc
