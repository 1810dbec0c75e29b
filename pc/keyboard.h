// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard: host keys become scan codes (set 1, E0h before the grey
// keys, a break code is the make code | 80h), delivered byte by byte as
// IRQ 1 through INT 09h. The BIOS's INT 09h handler passes each byte to the
// INT 15h function 4Fh intercept, keeps the shift state and fills the BIOS
// buffer; INT 16h reads it.
//
// The buffer is the BIOS's ring of 16 word slots at 40:1E with head and
// tail offsets at 40:1A/40:1C. It counts as full when one free slot is
// left, so at most 15 keys wait; a key typed into a full buffer is lost.
#pragma once
#include <cstdint>
#include <deque>
#include <string_view>

#include "pc/machine.h"

namespace pc {

struct KeyName {
    const char* name;  // as in input scripts: Enter, Escape, Up, ..., F1-F12, A-Z, 0-9, Keypad0-9
    uint8_t scan;      // make code, set 1
    bool extended;     // sent with the E0h prefix (grey keys)
};
// The key of an input-script name (case-sensitive), or null.
const KeyName* find_key(std::string_view name);
// Every key the keyboard has, for the front ends' tables and their tests.
const KeyName* all_keys(size_t* count);

class Keyboard : public PortHandler {
public:
    explicit Keyboard(Machine& m);
    // A host key went down or up.
    void host_key(const KeyName& key, bool down);
    // Keys waiting in the BIOS buffer.
    int buffered_keys() const;
    // Up to when the host may still send keys: a headless run's input script
    // says (its last key), a window or page always may (kNever).
    void set_host_keys_until(Nanos t) { host_keys_until_ = t; }
    bool host_keys_may_come(Nanos now) const { return host_keys_until_ == kNever || now <= host_keys_until_; }
    // Sets the Num Lock, Caps Lock and Scroll Lock states, as the host
    // keyboard has them, without a key going down.
    void set_locks(bool num, bool caps, bool scroll);

    // The byte at port 60h; reading it empties the output buffer.
    uint8_t take_byte();
    // The BIOS's handling of one scan code that the intercept let through.
    void bios_scan_code(uint8_t scan);
    // Puts a key word ((scan << 8) | ASCII) into the BIOS buffer; false if full.
    bool buffer_put(uint16_t word);
    // The oldest key word, removed if `remove`; false when the buffer is empty.
    bool buffer_get(uint16_t& word, bool remove);

    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t v) override;
    Nanos poll_hint(uint16_t port) const override { return kNever; }

private:
    void send_next();

    Machine& m_;
    std::deque<uint8_t> pending_;  // bytes not yet sent to the controller
    uint8_t data_ = 0;             // the byte at port 60h
    bool output_full_ = false;     // status bit 0
    bool sending_ = false;         // a byte's interrupt is on its way
    Nanos host_keys_until_ = kNever;
};

}  // namespace pc
