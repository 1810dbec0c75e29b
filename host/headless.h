// SPDX-License-Identifier: GPL-2.0-or-later
// The front end every run has: program console output goes to the terminal.
// A headless run uses it as it is (the machine keeps its own clock, virtual
// or real time); the window and the web page build on it.
#pragma once
#include <string>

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

// While one lives, SIGINT, SIGTERM and SIGHUP stop the machine's run at
// its next safe point instead of ending the process, so that the run's
// outputs are finished and its temporary files removed. A second one is
// noted on the terminal and finishing goes on; a third ends the process at
// once, after removing every temporary file. SIGPIPE is ignored: a write to
// a closed pipe fails, and the terminal ends the run for it.
class SignalStop {
public:
    // `program` starts the notes printed when a signal comes again.
    explicit SignalStop(const std::string& program = "");
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;
    // The first signal that came, or 0.
    static int caught();
};

}  // namespace host
