#include "pc/keyboard.h"

namespace pc {

const KeyName* find_key(std::string_view) { return nullptr; }
Keyboard::Keyboard(Machine& m) : m_(m) {}
void Keyboard::host_key(const KeyName&, bool) {}
int Keyboard::buffered_keys() const { return 0; }
uint8_t Keyboard::port_in(uint16_t) { return 0xFF; }
void Keyboard::port_out(uint16_t, uint8_t) {}

}  // namespace pc
