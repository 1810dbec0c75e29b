// SPDX-License-Identifier: GPL-2.0-or-later
// play: runs the game folder's PLAY.BAT through the machine's command
// interpreter, as the DOS prompt would. LOGO.EXE is the opening; the music
// driver and the game's other programs are not part of this system, and the
// interpreter reports and skips them.
#include "host/host.h"
#include "platform/process.h"
#include "play/program_table.h"

int main(int argc, char** argv) {
    platform::Utf8Arguments utf8_args(argc, argv);  // file names as UTF-8 on every system
    return host::run(utf8_args.count(), utf8_args.values(), play::play_program());
}
