// SPDX-License-Identifier: GPL-2.0-or-later
// Input scripts: one event per line, "TIME ACTION [ARGS]", '#' starts a
// comment; TIME is absolute or "+DELTA" after the previous line. `key` and
// `click` become a press and a release 50 ms later.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct ScriptEvent {
    enum Kind {
        KeyDown,
        KeyUp,
        Move,
        ButtonDown,
        ButtonUp,
        Shot
    };
    pc::Nanos at = 0;
    Kind kind = KeyDown;
    std::string key;   // KeyDown/KeyUp: the key's name as the keyboard knows it
    int x = 0, y = 0;  // Move: screen pixel
    int button = 0;    // ButtonDown/ButtonUp: 0 left, 1 right
    std::string file;  // Shot
    int line = 0;      // where it came from
};

// Time between the two halves of `key` and `click`.
constexpr pc::Nanos kTapTime = 50 * pc::kMilli;

// The canonical spelling of a key name an input script may use (matched
// without regard to case), or nullptr.
const char* script_key_name(std::string_view name);

// Parses script text; events come out ordered by time (ties in script order).
// On a bad line: false and "NAME:LINE: what is wrong" in *error.
bool parse_script(const std::string& text, const std::string& name, std::vector<ScriptEvent>* out, std::string* error);
// One line of a script (a comment or a blank line gives nothing): its
// events appended to *out, *previous (the previous line's time, 0 before
// the first) moved on to its time. On a bad line: false and the message.
bool parse_script_line(std::string line, int n, const std::string& name, pc::Nanos* previous,
                       std::vector<ScriptEvent>* out, std::string* error);
// Reads and parses a script file.
bool load_script(const std::string& path, std::vector<ScriptEvent>* out, std::string* error);

// Hands an input event (not a shot) to the machine's keyboard or mouse now.
void deliver_input(pc::Machine& m, const ScriptEvent& e);

}  // namespace host
