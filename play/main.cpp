// SPDX-License-Identifier: GPL-2.0-or-later
// play: runs the game folder's PLAY.BAT through the machine's command
// interpreter, as the DOS prompt would. LOGO.EXE is the opening; the music
// driver and the game's other programs are not part of this system, and the
// interpreter reports and skips them.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/options.h"
#include "opening/disc_hint.h"
#include "pc/command.h"
#include "play/programs.h"
#include "platform/host_files.h"

namespace {

bool has_play_bat(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(platform::utf8_path(dir), ec))
        if (strcasecmp(platform::utf8(e.path().filename()).c_str(), "PLAY.BAT") == 0) return true;
    return ec.value() != 0;  // a folder that cannot be read: the run says so
}

}  // namespace

int main(int argc, char** argv) {
    play::register_programs();
    // The host options, then after "--" the batch file's arguments, behind
    // the interpreter's own.
    std::vector<std::string> given(argv + 1, argv + argc), args{argv[0]};
    auto dash = std::find(given.begin(), given.end(), std::string("--"));
    args.insert(args.end(), given.begin(), dash);
    args.push_back("--");
    for (const std::string& a : play::command_args(std::vector<std::string>(dash == given.end() ? dash : dash + 1,
                                                                            given.end())))
        args.push_back(a);
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    host::Program program{
        "COMMAND.COM", pc::command_main,
        "Runs the game folder's PLAY.BAT as the DOS prompt would: LOGO.EXE is the\n"
        "opening; the music driver and the game's other programs are reported and skipped.",
        "  %1-%9                the batch file's arguments.\n",
        opening::disc_hint,
        [](const std::string& dir) -> std::string {
            if (has_play_bat(dir)) return "";
            return dir + " has no PLAY.BAT: run the set-up on it first (vor2-setup --data " + dir + "), which writes it";
        },
        true,
        {},
        opening::music_note,
        opening::switch_to_cd_music};
    return host::run(int(args.size()), v.data(), program);
}
