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

}  // namespace platform
