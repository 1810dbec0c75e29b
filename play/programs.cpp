// SPDX-License-Identifier: GPL-2.0-or-later
#include "play/programs.h"

#include "opening/core/core.h"
#include "pc/programs.h"

namespace play {

// Ties the names a PLAY.BAT uses to the command interpreter and builds the interpreter's command
// line; main registers the programs before it runs the interpreter.
void register_programs() {
    pc::register_program("LOGO.EXE", opening::opening_main);
    // Setup's write_play_bat writes these same names.
    for (const char* name : {"PMDIBM.COM", "VOR^2.EXE", "RZ.EXE"}) pc::register_foreign_program(name);
}

std::vector<std::string> command_args(const std::vector<std::string>& args) {
    std::vector<std::string> out{"/C", "PLAY.BAT"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace play
