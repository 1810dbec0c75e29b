// The front ends shared by every program: options, input scripts, the
// headless runner and the SDL2 window, screenshots, recording and the report.
#pragma once
#include <string>

#include "pc/machine.h"

namespace host {

// Runs `entry` as the program `name` under the host options of argv.
// Returns the process exit status.
int run(int argc, char** argv, const std::string& name, pc::ProgramMain entry);

}  // namespace host
