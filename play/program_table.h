// SPDX-License-Identifier: GPL-2.0-or-later
// The programs as every front end runs them: the executables, the web page
// and the tests take each program's name, entry, help and checks from here.
// Each program is in a file of its own, so that an executable links only
// its own.
#pragma once
#include <span>
#include <string_view>

#include "host/host.h"

namespace play {

host::Program setup_program();    // SETUP, the sound set-up
host::Program opening_program();  // LOGO.EXE, the opening
host::Program play_program();     // COMMAND.COM running PLAY.BAT, with LOGO.EXE the opening

struct ProgramEntry {
    std::string_view id;  // the executable's name without its prefix, and the page's: "setup"
    host::Program (*make)();
};
// All three, for the front ends that offer a choice.
std::span<const ProgramEntry> program_table();
// The entry named `id`, or null.
const ProgramEntry* find_program(std::string_view id);

}  // namespace play
