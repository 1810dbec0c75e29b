// SPDX-License-Identifier: GPL-2.0-or-later
#include "play/program_table.h"
#include "setup/setup_main.h"

namespace play {

host::Program setup_program() {
    return {
        .name = "SETUP",
        .entry = setup::program_main,
        .purpose =
            "The game's sound set-up: pick the sound device in its menus (arrow keys, Enter,\n"
            "Esc); it writes GAME.INI and PLAY.BAT in the game folder.",
        .dos_options = "  none: setup takes no DOS arguments.\n",
        .writes = {"GAME.INI", "PLAY.BAT"},
    };
}

}  // namespace play
