// The keyboard: host keys become scan codes (set 1, E0h before the grey
// keys), delivered byte by byte through INT 09h, whose BIOS handler calls
// the INT 15h function 4Fh intercept and fills the BIOS buffer; INT 16h.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace pc {

struct KeyName {
    const char* name;  // as in input scripts: Enter, Escape, Up, ..., F1-F10, A-Z, 0-9
    uint8_t scan;      // make code, set 1
    bool extended;     // sent with the E0h prefix (grey keys)
};
const KeyName* find_key(std::string_view name);

class Keyboard : public PortHandler {
public:
    explicit Keyboard(Machine& m);
    // A host key went down or up.
    void host_key(const KeyName& key, bool down);
    // Keys waiting in the BIOS buffer.
    int buffered_keys() const;

    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t v) override;

private:
    Machine& m_;
};

}  // namespace pc
