// opening: the timed opening of the game, in a window or headless.
#include "host/host.h"
#include "opening/core/core.h"

int main(int argc, char** argv) {
    host::describe_program(
        "The game's timed opening (about 40 s); a mouse button held ends it.",
        "  /F                   floppy installation: files are found through the path\n"
        "                       table, pictures on the disk in drive B: (--drive-b DIR)\n"
        "  /M                   the MEG-DOS flag (nothing reads it)\n"
        "  /Sn or /Oxxxxxn      scene number n (the opening does not use it)\n"
        "  Options start with / or -; other arguments are ignored. The music plays from\n"
        "  the CD when GAME.INI holds device code 4 or 5 and --cd gives a disc.\n");
    return host::run(argc, argv, "LOGO.EXE", opening::opening_main);
}
