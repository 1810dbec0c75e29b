// SPDX-License-Identifier: GPL-2.0-or-later
// How the user's folders are named and joined, and the folders beside the
// program, on POSIX systems (platform/user_folders.h).
#include "platform/user_folders.h"

namespace platform {

std::string screenshots_subfolder() { return "screenshots"; }

std::vector<NamedFolder> program_folders() { return {}; }

std::string below(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string variable_name(const char* name) { return std::string("$") + name; }

const char* game_folder_search_help() {
    return "                       the current folder when it holds the game's files, else\n"
           "                       $VOR2_DATA, the folder dropped onto the window before,\n"
           "                       $XDG_DATA_HOME/vor2/game, vor2/game in $XDG_DATA_DIRS)\n";
}

}  // namespace platform
