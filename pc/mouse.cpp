#include "pc/mouse.h"

namespace pc {

Mouse::Mouse(Machine& m) : m_(m), present_(m.config().mouse) {}
void Mouse::host_move(int, int) {}
void Mouse::host_button(int, bool) {}

}  // namespace pc
