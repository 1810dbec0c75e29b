// SPDX-License-Identifier: GPL-2.0-or-later
// The known folders: the user's roaming application data (the game folder
// and the settings) and pictures.
#include "platform/user_folders.h"

#include <windows.h>  // first: the other system headers need its types

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/wide_text.h"

namespace platform {

namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) out = narrow(path, wcslen(path));
    CoTaskMemFree(path);
    return out;
}

}  // namespace

// The player's game folder (and a demo folder made for them) is roaming
// application data, beside the window's settings: %APPDATA%\vor2. The
// machine has no shared game folder: the program's own folder stands for
// it (program_folders).
NamedFolder user_data_folder() {
    std::string d = known_folder(FOLDERID_RoamingAppData);
    return {d, "%APPDATA%", d.empty() ? "the system names no application data folder" : ""};
}

std::vector<NamedFolder> system_data_folders() { return {}; }

std::string user_config_folder() { return known_folder(FOLDERID_RoamingAppData); }

std::string user_pictures_folder() { return known_folder(FOLDERID_Pictures); }

}  // namespace platform
