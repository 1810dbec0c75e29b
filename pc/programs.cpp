// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/programs.h"

#include <map>

#include "pc/command.h"
#include "pc/dos_names.h"
#include "pc/sound_player.h"

namespace pc {

namespace {

// Built on first use, so that registrations from static objects of any
// translation unit find it ready.
std::map<std::string, KnownProgram>& registry() {
    static std::map<std::string, KnownProgram> r = {
        {kInterpreterName, {ProgramKind::Native, command_main}},
        {kSoundPlayerName, {ProgramKind::Native, sound_player_main}},
        // The music driver and the game's own programs.
        {"PMDIBM.COM", {ProgramKind::Foreign, nullptr}},
        {"VOR^2.EXE", {ProgramKind::Foreign, nullptr}},
        {"RZ.EXE", {ProgramKind::Foreign, nullptr}},
    };
    return r;
}

}  // namespace

void register_program(const std::string& name, ProgramMain entry) {
    registry()[dos_upper(name)] = {entry ? ProgramKind::Native : ProgramKind::Foreign, entry};
}

void register_foreign_program(const std::string& name) {
    registry()[dos_upper(name)] = {ProgramKind::Foreign, nullptr};
}

KnownProgram find_program(const std::string& name) {
    auto it = registry().find(dos_upper(name));
    return it == registry().end() ? KnownProgram{} : it->second;
}

}  // namespace pc
