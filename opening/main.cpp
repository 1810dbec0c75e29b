// SPDX-License-Identifier: GPL-2.0-or-later
// opening: the timed opening of the game, in a window or headless.
#include "host/host.h"
#include "play/program_table.h"

int main(int argc, char** argv) { return host::run(argc, argv, play::opening_program()); }
