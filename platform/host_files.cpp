// SPDX-License-Identifier: GPL-2.0-or-later
// What the host file functions share on every system.
#include "platform/host_files.h"

#include <cerrno>

namespace platform {

namespace {

bool separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

}  // namespace

size_t last_separator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

std::string folder_of(const std::string& path) {
    const size_t slash = last_separator(path);
    if (slash == std::string::npos) return ".";
    std::string folder = path.substr(0, slash == 0 ? 1 : slash);
    if (folder.back() == ':') folder += path[slash];  // a drive's root: "C:\", not the drive's current folder
    return folder;
}

bool path_inside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    if (separator(folder.back())) return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && separator(path[folder.size()]);
}

bool out_of_room(int e) {
#ifdef EDQUOT
    if (e == EDQUOT) return true;
#endif
    return e == ENOSPC || e == EFBIG;
}

std::string utf8(const std::filesystem::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path utf8_path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace platform
