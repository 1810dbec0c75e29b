// The front end every run has: program console output goes to the terminal.
// A headless run uses it as it is (the machine keeps its own clock, virtual
// or real time); the window and the web page build on it.
#pragma once
#include "host/terminal.h"
#include "pc/machine.h"

namespace host {

class TerminalFrontend : public pc::Frontend {
public:
    void console_output(int handle, const uint8_t* bytes, size_t n) override;
    Terminal& terminal() { return terminal_; }

private:
    Terminal terminal_;
};

// While one lives, SIGINT and SIGTERM stop the machine's run at its next
// safe point instead of ending the process, so that the run's outputs are
// finished and its temporary files removed. A second signal ends the
// process as usual.
class SignalStop {
public:
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;
    // The signal that came, or 0.
    static int caught();
};

}  // namespace host
