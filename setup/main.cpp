// SPDX-License-Identifier: GPL-2.0-or-later
// setup: the sound set-up program, in a window or headless.
#include "host/host.h"
#include "platform/process.h"
#include "play/program_table.h"

int main(int argc, char** argv) {
    platform::Utf8Arguments utf8_args(argc, argv);  // file names as UTF-8 on every system
    return host::run(utf8_args.count(), utf8_args.values(), play::setup_program());
}
