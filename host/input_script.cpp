// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/input_script.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "host/options.h"
#include "host/terminal.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "platform/host_files.h"

namespace host {

namespace {

constexpr int kScreenW = 640, kScreenH = 480;
// Ceiling for a line's absolute time. parse_time already refuses a single value above a day, but a
// +DELTA is added to the previous line's time afterwards, so parse_script must check the sum
// again.
constexpr pc::Nanos kLongestScript = 86400 * pc::kSecond;

// Splits at any run of whitespace, so a blank line gives no words and no word is ever empty. There
// is no quoting: a file name after `shot` cannot contain a space.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Accepts plain digits only, at most four of them, so v cannot pass 9999. The limit is exclusive:
// with 640, "639" is taken and "640" refused. *out is written on success alone.
bool parse_coord(const std::string& s, int limit, int* out) {
    if (s.empty() || s.size() > 4) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v >= limit) return false;
    *out = v;
    return true;
}

bool parse_button(const std::string& s, int* out) {
    if (s == "left") *out = 0;
    else if (s == "right") *out = 1;
    else return false;
    return true;
}

// One line's events; false and the reason in *why.
bool parse_action(const std::vector<std::string>& w, pc::Nanos at, int line, std::vector<ScriptEvent>* out,
                  std::string* why) {
    const std::string& act = w[1];
    size_t nargs = w.size() - 2;
    auto need = [&](size_t n, const char* form) {
        if (nargs == n) return true;
        *why = "'" + printable(act) + "' takes " + form;
        return false;
    };
    ScriptEvent e;
    e.at = at;
    e.line = line;
    if (act == "key" || act == "down" || act == "up") {
        if (!need(1, "one key name")) return false;
        const char* key = script_key_name(w[2]);
        if (!key) {
            *why = "unknown key '" + printable(w[2]) + "'";
            return false;
        }
        e.key = key;
        e.kind = act == "up" ? ScriptEvent::KeyUp : ScriptEvent::KeyDown;
        out->push_back(e);
        if (act == "key") {
            e.kind = ScriptEvent::KeyUp;
            e.at = at + kTapTime;
            out->push_back(e);
        }
        return true;
    }
    if (act == "mouse") {
        if (!need(2, "X Y")) return false;
        if (!parse_coord(w[2], kScreenW, &e.x) || !parse_coord(w[3], kScreenH, &e.y)) {
            *why = "mouse position '" + printable(w[2] + " " + w[3]) + "' is not a pixel of the 640x480 screen";
            return false;
        }
        e.kind = ScriptEvent::Move;
        out->push_back(e);
        return true;
    }
    if (act == "press" || act == "release" || act == "click") {
        if (!need(1, "left or right")) return false;
        if (!parse_button(w[2], &e.button)) {
            *why = "unknown button '" + printable(w[2]) + "' (left or right)";
            return false;
        }
        e.kind = act == "release" ? ScriptEvent::ButtonUp : ScriptEvent::ButtonDown;
        out->push_back(e);
        if (act == "click") {
            e.kind = ScriptEvent::ButtonUp;
            e.at = at + kTapTime;
            out->push_back(e);
        }
        return true;
    }
    if (act == "shot") {
        if (!need(1, "one file name")) return false;
        e.kind = ScriptEvent::Shot;
        e.file = w[2];
        out->push_back(e);
        return true;
    }
    *why = "unknown action '" + printable(act) + "'";
    return false;
}

}  // namespace

// The names are the machine keyboard's own, the table the window maps host keys to.
const char* script_key_name(std::string_view name) {
    size_t n = 0;
    const pc::KeyName* keys = pc::all_keys(&n);
    for (size_t i = 0; i < n; ++i) {
        const char* k = keys[i].name;
        if (name.size() == std::strlen(k) && strncasecmp(k, name.data(), name.size()) == 0) return k;
    }
    return nullptr;
}

bool parse_script_line(std::string line, int n, const std::string& name, pc::Nanos* previous,
                       std::vector<ScriptEvent>* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = name + ":" + std::to_string(n) + ": " + why;
        return false;
    };
    line = line.substr(0, line.find('#'));
    if (line.find('\0') != std::string::npos) return fail("NUL byte in line");
    std::vector<std::string> w = split_words(line);
    if (w.empty()) return true;
    bool relative = w[0][0] == '+';
    pc::Nanos t;
    if (!parse_time(relative ? std::string_view(w[0]).substr(1) : std::string_view(w[0]), &t))
        return fail("bad time '" + printable(w[0]) + "' (1500ms, 2.5s, milliseconds, or +DELTA)");
    if (relative) t += *previous;
    if (t > kLongestScript) return fail("time " + printable(w[0]) + " is beyond a day");
    if (t < *previous)
        return fail("time " + printable(w[0]) + " is before the previous line's (" + format_seconds(*previous) + ")");
    if (w.size() < 2) return fail("no action after the time");
    std::string why;
    if (!parse_action(w, t, n, out, &why)) return fail(why);
    *previous = t;
    return true;
}

bool parse_script(const std::string& text, const std::string& name, std::vector<ScriptEvent>* out, std::string* error) {
    std::vector<ScriptEvent> events;
    pc::Nanos previous = 0;
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (!parse_script_line(line, n, name, &previous, &events, error)) return false;
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    *out = std::move(events);
    return true;
}

bool load_script(const std::string& path, std::vector<ScriptEvent>* out, std::string* error) {
    // A file, or a pipe ("-" is standard input); a device that never ends
    // (/dev/zero) stops at the size no script reaches.
    constexpr size_t kLargest = 16 << 20;
    error->clear();
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? "standard input" : printable(path);
    if (!from_stdin && platform::is_folder(path)) {
        *error = name + ": cannot read: it is a folder";
        return false;
    }
    int fd = from_stdin ? 0 : platform::open_file(path, platform::kRead);
    if (fd < 0) {
        *error = name + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        long long n = platform::read_file(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = name + ": cannot read: " + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
        if (text.size() > kLargest) {
            *error = name + ": cannot read: larger than " + std::to_string(kLargest >> 20) + " MB";
            break;
        }
    }
    if (!from_stdin) platform::close_file(fd);
    if (!error->empty()) return false;
    return parse_script(text, name, out, error);
}

void deliver_input(pc::Machine& m, const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::KeyDown:
        case ScriptEvent::KeyUp:
            if (const pc::KeyName* k = pc::find_key(e.key)) {
                m.keyboard().host_key(*k, e.kind == ScriptEvent::KeyDown);
            } else {
                // Shared by all calls, so a name the keyboard lacks is reported once per process
                // however often the script sends it.
                static std::set<std::string> warned;
                if (warned.insert(e.key).second)
                    std::fprintf(stderr, "host: the keyboard has no key '%s'; ignored\n", printable(e.key).c_str());
            }
            break;
        case ScriptEvent::Move: m.mouse().host_move(e.x, e.y); break;
        case ScriptEvent::ButtonDown: m.mouse().host_button(e.button, true); break;
        case ScriptEvent::ButtonUp: m.mouse().host_button(e.button, false); break;
        case ScriptEvent::Shot: break;
    }
}

}  // namespace host
