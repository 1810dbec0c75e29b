// SPDX-License-Identifier: GPL-2.0-or-later
// The folders a user's own files go in, as the system names them: the XDG
// base folders under HOME, or on Windows AppData and the known folders.
#pragma once
#include <string>
#include <vector>

namespace platform {

// A folder, and how messages name it ("~/.local/share", "$XDG_DATA_HOME").
struct NamedFolder {
    std::string folder;  // "" when it cannot be told ...
    std::string name;
    std::string why_none;  // ... and why not
};

// The user's data folder.
NamedFolder user_data_folder();
// The folders the system's shared data is looked for in, in order.
std::vector<NamedFolder> system_data_folders();
// The user's settings folder ("" when there is none).
std::string user_config_folder();
// The user's pictures folder ("" when there is none).
std::string user_pictures_folder();
// The folder of the pictures folder that a window run's screenshots go in:
// "screenshots" (the XDG habit), on Windows "vor2" (every program's
// pictures share the one Pictures folder).
std::string screenshots_subfolder();

// The folders beside the program that may hold the game folder, looked in
// after the current folder: on Windows the program's own folder and its
// "game" folder (a zip unpacked with the game copied beside the programs);
// none elsewhere (a program in /usr/bin has no game beside it).
std::vector<NamedFolder> program_folders();
// `name` below `folder`, its '/' written as the system writes them.
std::string below(const std::string& folder, const std::string& name);
// How messages name the environment variable `name`: "$NAME", on Windows "%NAME%".
std::string variable_name(const char* name);
// The --help lines of the game folder's search: the places in order.
const char* game_folder_search_help();

}  // namespace platform
