// SPDX-License-Identifier: GPL-2.0-or-later
// Where a run finds the game folder and the disc when the command line does
// not name them: the places a player is likely to have put them, searched in
// a fixed order, and an account of every place looked at when none holds them.
#pragma once
#include <string>
#include <vector>

namespace host {

// Whether `dir` holds the game's files: the set-up's font INSTALL.BIN or the
// opening's path table file.com, under any case of the names.
bool holds_game_files(const std::string& dir);

// One place looked at for the game folder.
struct FolderPlace {
    std::string where;    // how the place is named: "the current folder", "$VOR2_DATA", ...
    std::string folder;   // the folder it names; empty when it names none (a variable not set)
    std::string why_not;  // why it was not taken; empty for the folder taken
};

struct GameFolderSearch {
    std::string found;                // the folder taken, or "" when none holds the game's files
    std::vector<FolderPlace> places;  // in the order searched
};

// The search, in order: the current folder, $VOR2_DATA, `remembered` (the
// folder the settings file holds, when there is one), $XDG_DATA_HOME/vor2/game
// (else ~/.local/share/vor2/game), then vor2/game in each folder of
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share). The first that holds
// the game's files is taken.
GameFolderSearch find_game_folder(const std::string& remembered = "");

// The folder a demo folder is best made in: $XDG_DATA_HOME/vor2/game, else
// ~/.local/share/vor2/game; "" when neither variable is set.
std::string user_game_folder();

// The account of a search that found nothing, for the terminal and the
// window: every place in order, and what to do. `program` names the program.
std::string not_found_message(const std::string& program, const GameFolderSearch& search);

// The places a player named or the settings remember ($VOR2_DATA, a dropped
// folder, the system's folders) that hold a folder which is not the game
// folder, with why, in one line; "" when there are none. The current folder
// and folders not there are the usual case and not named.
std::string passed_over(const GameFolderSearch& search);

// Why a folder dropped onto the window is not the game folder ("" when it
// is); a dropped file stands for the folder that holds it, put in *folder.
std::string dropped_folder(const std::string& path, std::string* folder);

// The disc of a game folder: the one CUE sheet in its cd/ folder, else the
// one at its top. "" when there is none or more than one; *note then says
// which sheets there are when there are several.
std::string find_cue_sheet(const std::string& dir, std::string* note);

}  // namespace host
