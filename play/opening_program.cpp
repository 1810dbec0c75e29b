// SPDX-License-Identifier: GPL-2.0-or-later
#include "opening/core/core.h"
#include "opening/disc_hint.h"
#include "play/program_table.h"

namespace play {

host::Program opening_program() {
    return {
        .name = "LOGO.EXE",
        .entry = opening::opening_main,
        .purpose = "The game's timed opening (about 40 s); a mouse button held ends it.",
        .dos_options =
            "  /F                   floppy installation: files are found through the path\n"
            "                       table, pictures on the disk in drive B: (--drive-b DIR)\n"
            "  /M                   the MEG-DOS flag (nothing reads it)\n"
            "  /Sn or /Oxxxxxn      scene number n (the opening does not use it)\n"
            "  Options start with / or -; other arguments are ignored. The music plays from\n"
            "  the CD when GAME.INI holds device code 4 or 5 and a disc is in the drive.\n",
        .disc_hint = opening::disc_hint,
        .plays_disc = true,  // without --cd, the game folder's CUE sheet
        .music_note = opening::music_note,
        .switch_to_cd_music = opening::switch_to_cd_music,
    };
}

}  // namespace play
