// SPDX-License-Identifier: GPL-2.0-or-later
// setup: the sound set-up program, in a window or headless.
#include "host/host.h"
#include "setup/setup_main.h"

int main(int argc, char** argv) {
    host::Program program{
        "SETUP", setup::program_main,
        "The game's sound set-up: pick the sound device in its menus (arrow keys, Enter,\n"
        "Esc); it writes GAME.INI and PLAY.BAT in the game folder.",
        "  none: setup takes no DOS arguments.\n",
        {},
        {},
        false,
        {"GAME.INI", "PLAY.BAT"},
        {},
        {}};
    return host::run(argc, argv, program);
}
