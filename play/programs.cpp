// SPDX-License-Identifier: GPL-2.0-or-later
#include "play/programs.h"

#include <strings.h>

#include <filesystem>
#include <string>

#include "opening/core/core.h"
#include "opening/disc_hint.h"
#include "pc/command.h"
#include "pc/programs.h"
#include "platform/host_files.h"
#include "play/program_table.h"

namespace play {

namespace {

bool has_play_bat(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(platform::utf8_path(dir), ec))
        if (strcasecmp(platform::utf8(e.path().filename()).c_str(), "PLAY.BAT") == 0) return true;
    return ec.value() != 0;  // a folder that cannot be read: the run says so
}

// The command interpreter, with the programs PLAY.BAT names known to it.
int play_main(int argc, char** argv) {
    register_programs();
    return pc::command_main(argc, argv);
}

}  // namespace

// Ties the names a PLAY.BAT uses to the command interpreter and builds the interpreter's command
// line; main registers the programs before it runs the interpreter.
void register_programs() {
    pc::register_program("LOGO.EXE", opening::opening_main);
    // Setup's write_play_bat writes these same names.
    for (const char* name : {"PMDIBM.COM", "VOR^2.EXE", "RZ.EXE"}) pc::register_foreign_program(name);
}

host::Program play_program() {
    return {
        .name = pc::kInterpreterName,
        .entry = play_main,
        .leading_args = {"/C", "PLAY.BAT"},  // as a shell gives it; the user's become %1-%9
        .purpose =
            "Runs the game folder's PLAY.BAT as the DOS prompt would: LOGO.EXE is the\n"
            "opening; the music driver and the game's other programs are reported and skipped.",
        .dos_options = "  %1-%9                the batch file's arguments.\n",
        .disc_hint = opening::disc_hint,
        .folder_check = [](const std::string& dir) -> std::string {
            if (has_play_bat(dir)) return "";
            return dir + " has no PLAY.BAT: run the set-up on it first (vor2-setup --data " + dir +
                   "), which writes it";
        },
        .plays_disc = true,
        .music_note = opening::music_note,
        .switch_to_cd_music = opening::switch_to_cd_music,
    };
}

}  // namespace play
