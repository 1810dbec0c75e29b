// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/pathtable.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "gamekit/arc.h"
#include "gamekit/command.h"

namespace gamekit {

namespace {

// The cast keeps bytes above 0x7F from reaching toupper as negative values, for which its
// behaviour is undefined.
std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

// Pairs are taken from the left and a lone backslash is kept, so a run of three comes out as two.
std::string undouble_backslashes(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

// NUL counts too: inside a value it would end the entry early in the NUL-terminated table. Bytes
// from 0x80 up pass.
bool has_control(const std::string& s) {
    for (char c : s)
        if (uint8_t(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool pathtable_build(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    std::set<std::string> names;
    std::istringstream in(text);
    std::string line;
    for (int line_no = 1; std::getline(in, line); ++line_no) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(line_no) + ": " + what;
            return false;
        };
        std::istringstream words(line);
        std::string name, value, extra;
        if (!(words >> name) || name[0] == '#') continue;
        if (!(words >> value)) return fail("'" + name + "' has no value (a directory prefix or a disk label)");
        if (words >> extra) return fail("text after the value: '" + extra + "'");
        std::string why;
        if (!dos_name_ok(name, &why)) return fail(why);
        value = undouble_backslashes(value);
        if (has_control(value)) return fail("the value holds a control character");
        if (name.size() + value.size() > kPathMax)
            return fail("'" + value + name + "' is longer than " + std::to_string(kPathMax) + " characters");
        if (!names.insert(upper(name)).second) return fail("'" + name + "' is listed twice: only the first counts");
        if (names.size() > kPathTableEntries)
            return fail("more than " + std::to_string(kPathTableEntries) +
                        " entries: the program reads only the first " + std::to_string(kPathTableEntries));
        out->insert(out->end(), name.begin(), name.end());
        out->push_back(0);
        out->insert(out->end(), value.begin(), value.end());
        out->push_back(0);
    }
    return true;
}

int pathtable_command(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error("pathtable", "IN.txt and OUT are needed");
    if (int status = refuse_clashes("pathtable", {args[0]}, {args[1]})) return status;
    std::vector<uint8_t> text, table;
    std::string error;
    if (!read_host_file(args[0], &text, &error) ||
        !pathtable_build(std::string(text.begin(), text.end()), &table, &error)) {
        if (error.rfind("line ", 0) == 0) error = args[0] + " " + error;
        say("pathtable", error);
        return 1;
    }
    if (!write_host_file(args[1], table, &error)) {
        say("pathtable", error);
        return 1;
    }
    return 0;
}

}  // namespace gamekit
