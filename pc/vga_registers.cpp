// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter's register files behind their ports: attribute controller
// (3C0h/3C1h with its index/data flip-flop), miscellaneous output (3C2h,
// read at 3CCh), sequencer (3C4h/3C5h), graphics controller (3CEh/3CFh),
// CRT controller (3D4h/3D5h) and Input Status 1 (3DAh).
#include "pc/vga.h"
#include "pc/vga_ports.h"

namespace pc {

using namespace vga;

namespace {
// The display timing: 60 frames a second of 525 lines of 800 dot clocks
// (25.2 MHz). Lines 0-479 are shown, dots 640-799 of a line are blanked,
// vertical retrace takes lines 490-491.
constexpr int64_t kDotsPerLine = 800;
constexpr int64_t kLinesPerFrame = 525;
constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
constexpr int64_t kDotsPerSecond = kDotsPerFrame * 60;

int64_t dot_at(Nanos t) { return int64_t((__int128)t * kDotsPerSecond / kSecond); }

// Vertical retraces begun by machine time t.
int64_t retraces_by(Nanos t) {
    constexpr int64_t kFirst = 490 * kDotsPerLine;
    int64_t d = dot_at(t < 0 ? 0 : t);
    return d < kFirst ? 0 : (d - kFirst) / kDotsPerFrame + 1;
}

Nanos time_of_dot(int64_t dot) { return Nanos(((__int128)dot * kSecond + kDotsPerSecond - 1) / kDotsPerSecond); }

uint8_t status_of_dot(int64_t dot) {
    int64_t in_frame = dot % kDotsPerFrame;
    int64_t line = in_frame / kDotsPerLine, col = in_frame % kDotsPerLine;
    uint8_t v = 0;
    if (line >= 480 || col >= 640) v |= kStatusBlanking;  // display inactive
    if (line == 490 || line == 491) v |= kStatusRetrace;  // vertical retrace
    return v;
}

// The next dot after `dot` at which the status may change.
int64_t next_boundary(int64_t dot) {
    int64_t line = dot / kDotsPerLine, col = dot % kDotsPerLine;
    if (line % kLinesPerFrame < 480 && col < 640) return line * kDotsPerLine + 640;
    return (line + 1) * kDotsPerLine;
}
}  // namespace

uint8_t Vga::status1_at(Nanos t) { return status_of_dot(dot_at(t < 0 ? 0 : t)); }

Nanos Vga::status1_next_change(Nanos t) {
    int64_t d = dot_at(t < 0 ? 0 : t);
    uint8_t v = status_of_dot(d);
    int64_t n = next_boundary(d);
    while (status_of_dot(n) == v) n = next_boundary(n);
    return time_of_dot(n);
}

Nanos Vga::poll_hint(uint16_t port) const { return port == kInputStatus1 ? status1_next_change(m_.now()) : -1; }

uint16_t Vga::display_start() const { return uint16_t(crtc_[kCrtcStartHigh] << 8 | crtc_[kCrtcStartLow]); }

bool Vga::start_latched_since_write(Nanos t) const { return retraces_by(t) > retraces_by(start_written_at_); }

uint16_t Vga::shown_start_at(Nanos t) const { return start_latched_since_write(t) ? display_start() : latched_start_; }

uint8_t Vga::port_in(uint16_t port) {
    switch (port) {
        case kAttrPort: return attr_index_;
        case kAttrRead: return (attr_index_ & kAttrIndexBits) <= kAttrLast ? attr_[attr_index_ & kAttrIndexBits] : 0;
        case kMiscWrite: return 0x00;  // Input Status 0
        case kVideoEnable: return 0x01;
        case kSeqIndex: return seq_index_;
        case kSeqData: return seq_[seq_index_];
        case kPelMask:
        case kDacReadIndex:
        case kDacWriteIndex:
        case kDacData: return dac_in(port);
        case kFeatureRead: return feature_;
        case kMiscRead: return misc_;
        case kGcIndex: return gc_index_;
        case kGcData: return gc_[gc_index_];
        case kCrtcIndex: return crtc_index_;
        case kCrtcData: return crtc_[crtc_index_];
        case kInputStatus1:
            attr_data_next_ = false;  // reading Input Status 1 resets the flip-flop
            return status1_at(m_.now());
        default: return 0xFF;
    }
}

void Vga::port_out(uint16_t port, uint8_t v) {
    switch (port) {
        case kAttrPort: attr_write(v); break;
        case kMiscWrite: misc_ = v; break;
        case kSeqIndex: seq_index_ = v & 7; break;
        case kSeqData: seq_write(v); break;
        case kPelMask:
        case kDacReadIndex:
        case kDacWriteIndex:
        case kDacData: dac_out(port, v); break;
        case kGcIndex: gc_index_ = v & 15; break;
        case kGcData: gc_write(v); break;
        case kCrtcIndex: crtc_index_ = v & 31; break;
        case kCrtcData: crtc_write(crtc_index_, v); break;
        case kInputStatus1: feature_ = v; break;  // feature control
        default: break;
    }
}

// Index then data in one go, for the sequencer and the graphics controller.
void Vga::port_out_word(uint16_t port, uint16_t v) {
    if (port == kSeqIndex || port == kGcIndex) return index_data_out(port, v);
    port_out(port, uint8_t(v));
    port_out(uint16_t(port + 1), uint8_t(v >> 8));
}

// The retrace end register protects registers 0-7, except the line compare
// bit 8 in the overflow register.
void Vga::crtc_write(uint8_t index, uint8_t v) {
    if (index <= kCrtcOverflow && (crtc_[kCrtcRetraceEnd] & kCrtcProtect)) {
        if (index != kCrtcOverflow) return;
        v = uint8_t((crtc_[kCrtcOverflow] & ~kCrtcLineCompare8) | (v & kCrtcLineCompare8));
    }
    if (index == kCrtcStartHigh || index == kCrtcStartLow) {  // the frame under way keeps its start
        Nanos now = m_.now();
        latched_start_ = shown_start_at(now);
        start_written_at_ = now;
    }
    crtc_[index] = v;
    ++generation_;
}

// 3C0h takes an index (bits 0-4, bit 5 = palette address source: set while
// the display runs) and then a value, in turn. The palette registers 0-15
// take values only while bit 5 is clear.
void Vga::attr_write(uint8_t v) {
    if (!attr_data_next_) {
        attr_index_ = v & 0x3F;
    } else {
        uint8_t i = attr_index_ & kAttrIndexBits;
        if (i < kAttrPalettes) {
            if (!(attr_index_ & kAttrPaletteOn)) attr_[i] = v & 0x3F;
        } else if (i <= kAttrLast) {
            attr_[i] = v;
        }
    }
    attr_data_next_ = !attr_data_next_;
    ++generation_;
}

void Vga::set_attr_reg(int i, uint8_t v) {
    i &= kAttrIndexBits;
    if (i > kAttrLast) return;
    attr_[i] = i < kAttrPalettes ? v & 0x3F : v;
    ++generation_;
}

void Vga::set_cursor_location(uint16_t cell) {
    crtc_[kCrtcCursorHigh] = uint8_t(cell >> 8);
    crtc_[kCrtcCursorLow] = uint8_t(cell);
    ++generation_;
}

void Vga::set_cursor_shape(uint8_t start, uint8_t end) {
    crtc_[kCrtcCursorStart] = start;
    crtc_[kCrtcCursorEnd] = end;
    ++generation_;
}

}  // namespace pc
