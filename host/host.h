// The front ends shared by every program: options, input scripts, the
// headless runner and the SDL2 window, screenshots, recording and the report.
#pragma once
#include <functional>
#include <string>

#include "pc/machine.h"

namespace host {

// The exit status of a run that the user ended by closing its window.
constexpr int kWindowClosedStatus = 3;

// Runs `entry` as the program `name` under the host options of argv (argv[0]
// names the executable in messages). `after` runs once the program has
// ended, before the machine goes away. Returns the process exit status: the
// program's, the stop status of a stopped run (124 at the time limit,
// kWindowClosedStatus when the window was closed), or 2 for bad options and
// outputs that could not be written.
int run(int argc, char** argv, const std::string& name, pc::ProgramMain entry,
        std::function<void(pc::Machine&)> after = {});

// What --help says of the program: its purpose in one line and its own DOS
// options (lines of text, may be empty). Called before run().
void describe_program(const std::string& purpose, const std::string& dos_options);

// What the program needs in the game folder: `check` returns "" for a folder
// it can run on, else the message (on the terminal, and in the window until
// a key). The run then ends with status 1. Called before run().
void require_in_game_folder(std::function<std::string(const std::string& dir)> check);

}  // namespace host
