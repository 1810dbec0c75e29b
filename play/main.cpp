// SPDX-License-Identifier: GPL-2.0-or-later
// play: runs the game folder's PLAY.BAT through the machine's command
// interpreter, as the DOS prompt would. LOGO.EXE is the opening; the music
// driver and the game's other programs are not part of this system, and the
// interpreter reports and skips them.
#include "host/host.h"
#include "play/program_table.h"

int main(int argc, char** argv) { return host::run(argc, argv, play::play_program()); }
