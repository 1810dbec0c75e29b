#include "host/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/atomic_file.h"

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
        return *why = "unknown setting '" + key + "'", false;
    }
    return true;
}

// Makes `dir` and its missing parents.
}  // namespace

bool make_dirs(const std::string& dir) {
    for (size_t p = 1; p <= dir.size(); ++p) {
        if (p < dir.size() && dir[p] != '/') continue;
        std::string part = dir.substr(0, p);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

const char* scaling_name(Scaling s) { return s == Scaling::Fit ? "fit" : "integer"; }

bool parse_scaling(const std::string& text, Scaling* out) {
    if (text == "integer") return *out = Scaling::Integer, true;
    if (text == "fit") return *out = Scaling::Fit, true;
    return false;
}

// The XDG config folder; empty if there is none.
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') return xdg;  // a relative value is to be ignored
    if (home && *home) return std::string(home) + "/.config";
    return "";
}

bool is_dir(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_PICTURES_DIR from the environment or from user-dirs.dirs, where it is
// a line XDG_PICTURES_DIR="$HOME/Pictures".
std::string pictures_dir() {
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env == '/') return env;
    std::string base = config_home();
    if (base.empty()) return "";
    std::ifstream in(base + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=";
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        const char* home = std::getenv("HOME");
        if (v.compare(0, 5, "$HOME") == 0) v = std::string(home ? home : "") + v.substr(5);
        return v.empty() || v[0] != '/' ? "" : v;
    }
    return "";
}

std::string settings_path() {
    std::string base = config_home();
    return base.empty() ? "" : base + "/vor2/window.conf";
}

std::string screenshots_folder() {
    std::string pictures = pictures_dir();
    return (is_dir(pictures) ? pictures : std::string(".")) + "/screenshots";
}

void load_settings(const std::string& path, WindowSettings* s, std::string* warning) {
    warning->clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    std::ifstream in(path);
    if (!in) {
        *warning = "cannot read " + path + ": " + std::strerror(errno) + "; using the default settings";
        return;
    }
    WindowSettings read = *s;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        std::string why = "expected 'name = value'";
        if (eq == std::string::npos || !apply_line(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), &read, &why)) {
            *warning = path + ":" + std::to_string(n) + ": " + why + "; using the default settings";
            return;
        }
    }
    if (in.bad()) {
        *warning = "cannot read " + path + "; using the default settings";
        return;
    }
    *s = read;
}

bool save_settings(const std::string& path, const WindowSettings& s, std::string* error) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) {
        *error = "cannot make the folder of " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << "# The window of the programs; written when a run ends.\n"
         << "# scale: whole factor of the window (1 to 16)\n"
         << "scale = " << s.scale << "\n"
         << "fullscreen = " << (s.fullscreen ? "yes" : "no") << "\n"
         << "# scaling of fullscreen: integer (whole factors, black borders) or fit (any factor)\n"
         << "scaling = " << scaling_name(s.scaling) << "\n";
    if (!s.game_folder.empty())
        text << "# the game folder, when no --data is given and the current folder is none\n"
             << "game = " << s.game_folder << "\n";
    std::string bytes = text.str();
    return write_file_atomic(path, bytes.data(), bytes.size(), error);
}

}  // namespace host
