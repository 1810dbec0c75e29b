// SPDX-License-Identifier: GPL-2.0-or-later
// opening: the timed opening of the game, in a window or headless.
#include "host/host.h"
#include "opening/core/core.h"
#include "opening/disc_hint.h"

int main(int argc, char** argv) {
    host::Program program{
        "LOGO.EXE", opening::opening_main, "The game's timed opening (about 40 s); a mouse button held ends it.",
        "  /F                   floppy installation: files are found through the path\n"
        "                       table, pictures on the disk in drive B: (--drive-b DIR)\n"
        "  /M                   the MEG-DOS flag (nothing reads it)\n"
        "  /Sn or /Oxxxxxn      scene number n (the opening does not use it)\n"
        "  Options start with / or -; other arguments are ignored. The music plays from\n"
        "  the CD when GAME.INI holds device code 4 or 5 and a disc is in the drive.\n",
        opening::disc_hint,
        {},
        true,  // plays the disc: without --cd, the game folder's CUE sheet
        {},
        opening::music_note,
        opening::switch_to_cd_music};
    return host::run(argc, argv, program);
}
