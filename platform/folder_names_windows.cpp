// SPDX-License-Identifier: GPL-2.0-or-later
// How the user's folders are named and joined, and the folders beside the
// program, on Windows (platform/user_folders.h).
#include "platform/process.h"
#include "platform/user_folders.h"

namespace platform {

std::string screenshots_subfolder() { return "vor2"; }

std::vector<NamedFolder> program_folders() {
    const std::string own = own_folder();
    if (own.empty()) return {{"", "the program's folder", "the system does not say where the program is"}};
    return {{own, "the program's folder", ""}, {below(own, "game"), "the program's game folder", ""}};
}

std::string below(const std::string& folder, const std::string& name) {
    std::string out = folder;
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    for (char c : name) out += c == '/' ? '\\' : c;
    return out;
}

std::string variable_name(const char* name) { return std::string("%") + name + "%"; }

const char* game_folder_search_help() {
    return "                       the current folder when it holds the game's files, else\n"
           "                       the program's folder, its game folder, %VOR2_DATA%, the\n"
           "                       folder dropped onto the window before,\n"
           "                       %APPDATA%\\vor2\\game)\n";
}

}  // namespace platform
