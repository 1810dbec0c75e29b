// SPDX-License-Identifier: GPL-2.0-or-later
// opening: the timed opening of the game, in a window or headless.
#include "host/host.h"
#include "platform/process.h"
#include "play/program_table.h"

int main(int argc, char** argv) {
    platform::Utf8Arguments utf8_args(argc, argv);  // file names as UTF-8 on every system
    return host::run(utf8_args.count(), utf8_args.values(), play::opening_program());
}
