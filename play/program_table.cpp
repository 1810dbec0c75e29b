// SPDX-License-Identifier: GPL-2.0-or-later
#include "play/program_table.h"

#include <iterator>

namespace play {

namespace {
constexpr ProgramEntry kPrograms[] = {
    {"setup", setup_program},
    {"opening", opening_program},
    {"play", play_program},
};
}  // namespace

std::span<const ProgramEntry> program_table() { return kPrograms; }

const ProgramEntry* find_program(std::string_view id) {
    for (const ProgramEntry& e : kPrograms)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace play
