// SPDX-License-Identifier: GPL-2.0-or-later
// The known folders: the user's local application data, roaming settings
// and pictures, and the machine's program data.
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

NamedFolder user_data_folder() {
    std::string d = known_folder(FOLDERID_LocalAppData);
    return {d, "%LOCALAPPDATA%", d.empty() ? "the system names no local application data folder" : ""};
}

std::vector<NamedFolder> system_data_folders() {
    std::string d = known_folder(FOLDERID_ProgramData);
    if (d.empty()) return {};
    return {{d, "%PROGRAMDATA%", ""}};
}

std::string user_config_folder() { return known_folder(FOLDERID_RoamingAppData); }

std::string user_pictures_folder() { return known_folder(FOLDERID_Pictures); }

}  // namespace platform
