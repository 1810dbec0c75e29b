#include "pc/bios.h"

namespace pc {

SystemBios::SystemBios(Machine& m) : m_(m) {}

}  // namespace pc
