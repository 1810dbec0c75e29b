// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "host/atomic_file.h"
#include "host/terminal.h"
#include "platform/host_files.h"
#include "platform/user_folders.h"

namespace host {

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool parse_bool(const std::string& v, bool* out) {
    if (v == "yes" || v == "true" || v == "1") return *out = true, true;
    if (v == "no" || v == "false" || v == "0") return *out = false, true;
    return false;
}

// One "key = value" line into *s; false and the reason when it is not one.
bool apply_line(const std::string& key, const std::string& value, WindowSettings* s, std::string* why) {
    if (key == "scale") {
        char* end = nullptr;
        long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || v < 1 || v > 16) return *why = "scale must be a whole factor from 1 to 16", false;
        s->scale = int(v);
    } else if (key == "fullscreen") {
        if (!parse_bool(value, &s->fullscreen)) return *why = "fullscreen must be yes or no", false;
    } else if (key == "scaling") {
        if (!parse_scaling(value, &s->scaling)) return *why = "scaling must be integer or fit", false;
    } else if (key == "game") {
        if (!value.empty() && value[0] != '/') return *why = "game must be a folder's full path", false;
        s->game_folder = value;
    } else {
        return *why = "unknown setting '" + printable(key, 40) + "'", false;
    }
    return true;
}

// Makes `dir` and its missing parents.
}  // namespace

bool make_dirs(const std::string& dir) {
    // From the deepest folder that is there (a drive, a network share), each
    // missing one in turn.
    std::vector<std::string> missing;
    for (std::string d = dir; !d.empty() && !platform::is_folder(d);) {
        missing.push_back(d);
        std::string up = platform::folder_of(d);
        if (up == d || up == ".") break;
        d = std::move(up);
    }
    for (auto d = missing.rbegin(); d != missing.rend(); ++d)
        if (!platform::make_folder(*d) && errno != EEXIST) return false;
    return true;
}

const char* scaling_name(Scaling s) { return s == Scaling::Fit ? "fit" : "integer"; }

bool parse_scaling(const std::string& text, Scaling* out) {
    if (text == "integer") return *out = Scaling::Integer, true;
    if (text == "fit") return *out = Scaling::Fit, true;
    return false;
}

std::string settings_path() {
    std::string base = platform::user_config_folder();
    return base.empty() ? "" : platform::below(base, "vor2/window.conf");
}

std::string screenshots_folder() {
    std::string pictures = platform::user_pictures_folder();
    if (!pictures.empty() && platform::is_folder(pictures))
        return platform::below(pictures, platform::screenshots_subfolder());
    // Never the current folder, which may be the game folder (drive C:).
    const std::string data = platform::user_data_folder().folder;
    return data.empty() ? "" : platform::below(data, "vor2/screenshots");
}

namespace {

constexpr size_t kLargestSettings = 64 * 1024;

// Reads `path` when it is a regular file under the size cap; the reason
// it was not read otherwise ("" when it does not exist).
bool read_settings_file(const std::string& path, std::string* text, std::string* why, bool* missing) {
    *missing = false;
    // Non-blocking, so that a FIFO put in its place cannot hold the run.
    int fd = platform::open_file(path, platform::kRead | platform::kNonBlocking);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *why = std::strerror(errno);
        return false;
    }
    const platform::FileInfo st = platform::file_info(fd);
    bool ok = st.exists();
    if (ok && st.kind != platform::FileKind::kRegular) *why = "not a regular file", ok = false;
    else if (ok && size_t(st.size) > kLargestSettings) *why = "larger than 64 KB", ok = false;
    char buf[4096];
    while (ok) {
        long long n = platform::read_file(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *why = std::strerror(errno), ok = false;
        if (n <= 0) break;
        text->append(buf, size_t(n));
        if (text->size() > kLargestSettings) *why = "larger than 64 KB", ok = false;
    }
    platform::close_file(fd);
    // A file of another kind that a link or a mistake put here (GAME.INI, a picture).
    if (ok && text->find('\0') != std::string::npos) *why = "not a text file", ok = false;
    return ok;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The settings as the file spells them, in the order a new file has them.
std::vector<std::pair<std::string, std::string>> setting_values(const WindowSettings& s) {
    std::vector<std::pair<std::string, std::string>> values = {{"scale", std::to_string(s.scale)},
                                                               {"fullscreen", s.fullscreen ? "yes" : "no"},
                                                               {"scaling", scaling_name(s.scaling)}};
    // The game folder, when no --data is given and the current folder is none.
    if (!s.game_folder.empty()) values.push_back({"game", s.game_folder});
    return values;
}

// The key of a "key = value" line, or "".
std::string line_key(const std::string& line) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') return "";
    size_t eq = t.find('=');
    return eq == std::string::npos ? "" : trim(t.substr(0, eq));
}

}  // namespace

void load_settings(const std::string& path, WindowSettings* s, std::string* warning) {
    warning->clear();
    std::string text, why;
    bool missing;
    if (!read_settings_file(path, &text, &why, &missing)) {
        if (!missing)
            *warning = "cannot read " + printable(path) + ": " + why +
                       "; using the default settings (the file is left as it is)";
        return;
    }
    // Each line counts on its own: a bad one keeps its setting's value.
    std::vector<std::string> lines = split_lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = trim(lines[n]);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        std::string why_line = "expected 'name = value'";
        if (eq != std::string::npos && apply_line(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), s, &why_line))
            continue;
        if (!warning->empty()) *warning += "\n";
        *warning += printable(path) + ":" + std::to_string(n + 1) + ": " + why_line + " in '" + printable(line, 80) +
                    "'; the line is ignored";
    }
}

bool save_settings(const std::string& path, const WindowSettings& s, std::string* error) {
    const size_t slash = platform::last_separator(path);
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) {
        *error = "cannot make the folder of " + path + ": " + std::strerror(errno);
        return false;
    }
    // The player's file keeps its comments and its order: a setting's line
    // gets the new value where it stands, a setting without one is added.
    std::string old, why;
    bool missing;
    std::vector<std::string> lines;
    if (read_settings_file(path, &old, &why, &missing)) {
        lines = split_lines(old);
    } else if (!missing) {
        // A file that was not read is not replaced: it may be the player's, or not a settings file at all.
        *error = "the window settings are not saved: " + printable(path) + " cannot be read (" + why +
                 ") and is left as it is";
        return false;
    } else {
        lines = {"# The window of the programs; written when a run ends.",
                 "# scale: whole factor of the window (1 to 16)",
                 "scale = 2",
                 "fullscreen = no",
                 "# scaling of fullscreen: integer (whole factors, black borders) or fit (any factor)",
                 "scaling = integer"};
    }
    for (const auto& [key, value] : setting_values(s)) {
        bool found = false;
        for (std::string& line : lines) {
            if (line_key(line) != key) continue;
            line = key + " = " + value;
            found = true;
        }
        if (!found) lines.push_back(key + " = " + value);
    }
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    return write_file_atomic(path, bytes.data(), bytes.size(), error);
}

}  // namespace host
