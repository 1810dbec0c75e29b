// SPDX-License-Identifier: GPL-2.0-or-later
// What the opening's front end tells the person at the host about a disc:
// the opening plays its music from the CD only with a CD device code in
// GAME.INI. Host-side knowledge, handed to the front end by the mains of
// opening and play.
#pragma once
#include <string>

namespace opening {

// The device code in word 0 of `dir`'s GAME.INI (the name in any case), or
// -1 when there is no such file or it is shorter than a word.
int game_ini_device(const std::string& dir);

// For a run given a disc: a line saying that GAME.INI's device code plays
// no CD music, or "" when it does.
std::string disc_hint(const std::string& dir);

}  // namespace opening
