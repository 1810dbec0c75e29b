// The system BIOS: the BIOS data area, INT 11h/12h, the INT 15h system
// services (keyboard intercept 4Fh, event wait 83h, wait 86h) and the BIOS's
// own INT 70h handler that counts an event wait down.
#pragma once
#include "pc/machine.h"

namespace pc {

class SystemBios {
public:
    explicit SystemBios(Machine& m);

private:
    Machine& m_;
};

}  // namespace pc
