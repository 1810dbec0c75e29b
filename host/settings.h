// SPDX-License-Identifier: GPL-2.0-or-later
// The window settings a player's runs remember: scale, fullscreen and the
// scaling of fullscreen, in a small text file in the XDG config folder
// ($XDG_CONFIG_HOME, else ~/.config). Command-line options override them
// for one run; what the player changes in the window is written back.
#pragma once
#include <string>

namespace host {

enum class Scaling {
    Integer,
    Fit
};

struct WindowSettings {
    int scale = 2;  // whole factor of the window, 1 to 16
    bool fullscreen = false;
    Scaling scaling = Scaling::Integer;  // of fullscreen: whole factors, or any with the aspect kept
    std::string game_folder;             // a folder dropped onto the window, taken when no --data is given
    bool operator==(const WindowSettings&) const = default;
};

// The settings file; empty if neither $XDG_CONFIG_HOME nor $HOME is set.
std::string settings_path();

// Reads `path` into *s. A missing file leaves *s as it is and is no warning;
// a file that cannot be read (not a regular text file, larger than 64 KB)
// or holds a bad line leaves *s at the defaults
// for what it could not read, with the reason in *warning.
void load_settings(const std::string& path, WindowSettings* s, std::string* warning);
// Writes the whole file (a temporary file beside it, then renamed over it),
// making its folder if needed. A file there that cannot be read as settings
// (not a regular text file, larger than 64 KB) is left as it is. False and
// the reason on failure.
bool save_settings(const std::string& path, const WindowSettings& s, std::string* error);

// Where the screenshots of a window run go: the pictures folder's
// screenshots folder ($XDG_PICTURES_DIR, or as user-dirs.dirs names it; on
// Windows the Pictures known folder's vor2), else the user data folder's
// vor2/screenshots; "" when there is neither.
std::string screenshots_folder();

// Makes the folder `dir` and its missing parents; false (errno set) on failure.
bool make_dirs(const std::string& dir);

const char* scaling_name(Scaling s);
bool parse_scaling(const std::string& text, Scaling* out);

}  // namespace host
