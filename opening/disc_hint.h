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

// For the window, when GAME.INI asks for a device whose music comes from a
// driver that is not part of this system (codes 1 to 3): a short line
// naming it; "" otherwise.
std::string music_note(const std::string& dir);

// Sets word 0 of `dir`'s GAME.INI to 4, the CD music, keeping every other
// byte (a new file is 8 bytes, as a fresh installation has it), written
// whole in place of the old. False and why when it could not be.
bool switch_to_cd_music(const std::string& dir, std::string* error);

}  // namespace opening
