// The front end of a run without a window: program console output goes to
// the terminal; the machine keeps its own clock (virtual, or real time).
#pragma once
#include "host/terminal.h"
#include "pc/machine.h"

namespace host {

class HeadlessFrontend : public pc::Frontend {
public:
    void console_output(int handle, const uint8_t* bytes, size_t n) override;
    Terminal& terminal() { return terminal_; }

private:
    Terminal terminal_;
};

}  // namespace host
