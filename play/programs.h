// SPDX-License-Identifier: GPL-2.0-or-later
// What PLAY.BAT runs, for every front end that runs play: the programs the
// command interpreter knows and its command line.
#pragma once
#include <string>
#include <vector>

namespace play {

// LOGO.EXE is the opening; the music driver and the game's other programs
// are not part of this system: the interpreter reports and skips them.
void register_programs();

// The interpreter's DOS arguments: "/C PLAY.BAT", as a shell gives it, then
// `args`, which become the batch file's %1-%9.
std::vector<std::string> command_args(const std::vector<std::string>& args);

}  // namespace play
