// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/user_folders.h"

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// An XDG variable's value; a relative one is to be ignored.
std::string absolute_env(const char* name) {
    std::string v = env(name);
    return !v.empty() && v[0] == '/' ? v : "";
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

NamedFolder user_data_folder() {
    if (std::string d = absolute_env("XDG_DATA_HOME"); !d.empty()) return {d, "$XDG_DATA_HOME", ""};
    std::string home = env("HOME");
    if (home.empty()) return {"", "~/.local/share", "neither $XDG_DATA_HOME nor $HOME is set"};
    return {home + "/.local/share", "~/.local/share", ""};
}

std::vector<NamedFolder> system_data_folders() {
    std::string dirs = env("XDG_DATA_DIRS");
    const bool given = !dirs.empty();
    if (!given) dirs = "/usr/local/share:/usr/share";
    std::vector<NamedFolder> out;
    for (size_t at = 0; at <= dirs.size();) {
        size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        std::string d = dirs.substr(at, colon - at);
        at = colon + 1;
        if (d.empty() || d[0] != '/') continue;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        out.push_back({d, given ? "$XDG_DATA_DIRS" : "the system's data folders", ""});
    }
    return out;
}

std::string user_config_folder() {
    if (std::string d = absolute_env("XDG_CONFIG_HOME"); !d.empty()) return d;
    std::string home = env("HOME");
    return home.empty() ? "" : home + "/.config";
}

// XDG_PICTURES_DIR from the environment or from user-dirs.dirs, where it is
// a line XDG_PICTURES_DIR="$HOME/Pictures".
std::string user_pictures_folder() {
    if (std::string d = absolute_env("XDG_PICTURES_DIR"); !d.empty()) return d;
    std::string base = user_config_folder();
    if (base.empty()) return "";
    std::ifstream in(base + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=";
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0) v = env("HOME") + v.substr(5);
        return v.empty() || v[0] != '/' ? "" : v;
    }
    return "";
}

}  // namespace platform
