// SPDX-License-Identifier: GPL-2.0-or-later
// What PLAY.BAT runs, for every front end that runs play: the programs the
// command interpreter knows.
#pragma once

namespace play {

// LOGO.EXE is the opening; the music driver and the game's other programs
// are not part of this system: the interpreter reports and skips them.
void register_programs();

}  // namespace play
