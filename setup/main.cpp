// SPDX-License-Identifier: GPL-2.0-or-later
// setup: the sound set-up program, in a window or headless.
#include "host/host.h"
#include "play/program_table.h"

int main(int argc, char** argv) { return host::run(argc, argv, play::setup_program()); }
