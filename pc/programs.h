// SPDX-License-Identifier: GPL-2.0-or-later
// The programs this machine knows by name. Native programs are entry
// functions that the command interpreter runs as DOS programs; the
// executables that contain them register them ("LOGO.EXE", "SETUP.EXE").
// Foreign programs are names known not to be part of this system: the
// interpreter reports and skips them. Names are DOS file names with their
// extension and are matched without regard to case.
#pragma once
#include <string>

#include "pc/machine.h"

namespace pc {

// Always known: the command interpreter and the built-in sound player.
constexpr const char* kInterpreterName = "COMMAND.COM";
constexpr const char* kSoundPlayerName = "SNDPLAY.COM";

enum class ProgramKind {
    Unknown,
    Native,
    Foreign
};

struct KnownProgram {
    ProgramKind kind = ProgramKind::Unknown;
    ProgramMain entry = nullptr;  // for native programs
};

// A later registration of the same name replaces the earlier one.
void register_program(const std::string& name, ProgramMain entry);
void register_foreign_program(const std::string& name);
KnownProgram find_program(const std::string& name);

}  // namespace pc
