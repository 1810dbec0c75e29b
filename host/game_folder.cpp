// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/game_folder.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/terminal.h"
#include "platform/host_files.h"
#include "platform/user_folders.h"

namespace host {

namespace {

// Looks for the game folder and its disc through environment variables and folder listings.
// find_game_folder passes each candidate to one local function, which has why_not test it and
// records the answer; an empty reason means the folder is taken. not_found_message turns the same
// record into text for the user. find_cue_sheet is a separate step that works on a folder already
// chosen. File names are compared without regard to case.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one look the same to the callers.
    return v ? v : "";
}

using platform::is_folder;

bool entries(const std::string& dir, std::vector<std::string>* names) { return platform::list_folder(dir, names); }

// Why `dir` is not the game folder, or "" when it is.
std::string why_not(const std::string& dir) {
    const platform::FileInfo st = platform::file_info(dir);
    if (!st.exists()) return errno == ENOENT ? "no such folder" : std::strerror(errno);
    if (st.kind != platform::FileKind::kFolder) return "not a folder";
    std::vector<std::string> names;
    if (!entries(dir, &names)) return std::string("cannot be read: ") + std::strerror(errno);
    return holds_game_files(dir) ? "" : "no INSTALL.BIN or file.com in it";
}

bool ends_with_cue(const std::string& name) {
    // The name must be longer than the suffix, so a file called just ".cue" is no sheet.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".cue") == 0;
}

// The CUE sheets directly in `dir`, as paths.
std::vector<std::string> cue_sheets(const std::string& dir) {
    std::vector<std::string> names, sheets;
    entries(dir, &names);
    for (const std::string& n : names)
        if (ends_with_cue(n) && !is_folder(dir + "/" + n)) sheets.push_back(dir + "/" + n);
    return sheets;
}

}  // namespace

bool holds_game_files(const std::string& dir) {
    // The usual spellings first: a game folder of thousands of files is not
    // read through for them.
    for (const char* name : {"INSTALL.BIN", "install.bin", "file.com", "FILE.COM"})
        if (platform::exists(dir + "/" + name)) return true;
    std::vector<std::string> names;
    if (!entries(dir, &names)) return false;
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), "INSTALL.BIN") == 0 || strcasecmp(n.c_str(), "file.com") == 0) return true;
    return false;
}

std::string user_game_folder() {
    const platform::NamedFolder data = platform::user_data_folder();
    return data.folder.empty() ? "" : platform::below(data.folder, "vor2/game");
}

GameFolderSearch find_game_folder(const std::string& remembered) {
    GameFolderSearch s;
    auto look = [&s](const std::string& where, const std::string& folder, const char* unset) {
        if (!s.found.empty()) return;
        FolderPlace p{where, folder, folder.empty() ? unset : why_not(folder)};
        if (p.why_not.empty()) s.found = folder;
        s.places.push_back(p);
    };
    look("the current folder", platform::current_folder(), "");
    for (const platform::NamedFolder& d : platform::program_folders()) look(d.name, d.folder, d.why_none.c_str());
    look(platform::variable_name("VOR2_DATA"), env("VOR2_DATA"), "not set");
    if (!remembered.empty()) look("the settings file's game folder", remembered, "");
    const platform::NamedFolder data = platform::user_data_folder();
    look(platform::below(data.name, "vor2/game"), user_game_folder(), data.why_none.c_str());
    for (const platform::NamedFolder& d : platform::system_data_folders())
        look(d.name, platform::below(d.folder, "vor2/game"), "");
    return s;
}

std::string not_found_message(const std::string& program, const GameFolderSearch& search) {
    std::string m = program + ": no game folder found (one that holds INSTALL.BIN or file.com); looked in, in order:\n";
    for (size_t i = 0; i < search.places.size(); ++i) {
        const FolderPlace& p = search.places[i];
        // Folders of one list ($XDG_DATA_DIRS) under its name once.
        if (i == 0 || search.places[i - 1].where != p.where) {
            bool list = i + 1 < search.places.size() && search.places[i + 1].where == p.where;
            if (list) {
                m += "  " + printable(p.where, 1000) + ":\n";
            } else {
                // The places come from the environment and the settings file: shown, never acted on.
                std::string line = p.where;
                if (!p.folder.empty() && p.where.find(p.folder) == std::string::npos) line += ": " + p.folder;
                m += "  " + printable(line + " (" + p.why_not + ")", 1000) + "\n";
                continue;
            }
        }
        m += "    " + printable(p.folder + " (" + p.why_not + ")", 1000) + "\n";
    }
    std::string mine = user_game_folder();
    m += "Give the game folder as --data DIR, or put the game's files in one of these folders";
    if (!mine.empty()) m += ";\nfor a demo folder where it is found: vor2-kit demo " + printable(mine, 1000);
    else m += ";\nfor a demo folder: vor2-kit demo DIR, then --data DIR";
    return m + "\n";
}

std::string passed_over(const GameFolderSearch& search) {
    std::string out;
    for (const FolderPlace& p : search.places) {
        if (p.why_not.empty() || p.folder.empty() || p.where == "the current folder" || p.why_not == "no such folder")
            continue;
        out += (out.empty() ? "passed over " : "; passed over ") + p.where + " (" + p.folder + "): " + p.why_not;
    }
    return printable(out, 1000);
}

std::string dropped_folder(const std::string& path, std::string* folder) {
    *folder = path;
    if (const platform::FileKind kind = platform::file_info(path).kind;
        kind != platform::FileKind::kMissing && kind != platform::FileKind::kFolder) {
        *folder = platform::folder_of(path);
    }
    std::string why = why_not(*folder);
    if (why.empty()) return "";
    return printable(*folder, 1000) + " is not the game folder (" + why + ")";
}

std::string find_cue_sheet(const std::string& dir, std::string* note) {
    note->clear();
    std::vector<std::string> sheets;
    if (is_folder(dir + "/cd")) {
        sheets = cue_sheets(dir + "/cd");
    } else {  // CD, Cd: only then is the folder read through
        std::vector<std::string> names;
        entries(dir, &names);
        for (const std::string& n : names)
            if (strcasecmp(n.c_str(), "cd") == 0 && is_folder(dir + "/" + n)) sheets = cue_sheets(dir + "/" + n);
    }
    if (sheets.empty()) sheets = cue_sheets(dir);
    if (sheets.size() == 1) return sheets[0];
    if (sheets.size() > 1) {
        *note = "no disc in the drive: " + std::to_string(sheets.size()) + " CUE sheets (";
        for (size_t i = 0; i < sheets.size(); ++i) *note += (i ? ", " : "") + sheets[i];
        *note += "); give one as --cd FILE.cue";
    }
    return "";
}

}  // namespace host
