// SPDX-License-Identifier: GPL-2.0-or-later
// The front ends shared by every program: options, input scripts, the
// headless runner and the SDL2 window, screenshots, recording and the report.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

// The exit status of a run that the user ended by closing its window.
constexpr int kWindowClosedStatus = 0;

// What the front ends know of a program; each program's main hands it over.
struct Program {
    std::string name;  // the DOS name the machine runs it under: "LOGO.EXE"
    pc::ProgramMain entry = nullptr;
    // DOS arguments that come before the user's: play's "/C PLAY.BAT".
    std::vector<std::string> leading_args;
    std::string purpose;      // what --help says it is for, a line or two
    std::string dos_options;  // --help's lines on its own DOS arguments (may be empty)
    // For a run given a disc: one line saying why its music will not be
    // heard with the data folder `data_dir` as it is, or "".
    std::function<std::string(const std::string& data_dir)> disc_hint;
    // What the program needs in the game folder: "" for a folder it can run
    // on, else the message (on the terminal, and in the window until a key);
    // the run then ends with status 1.
    std::function<std::string(const std::string& data_dir)> folder_check;
    // Whether it plays the disc: without --cd it takes the game folder's.
    bool plays_disc = false;
    // The files it writes in the game folder, by DOS name ("PLAY.BAT"): no
    // output of the run may name one.
    std::vector<std::string> writes;
    // For a window run given a disc: a line saying that the folder's
    // settings ask for music that is not part of this system, or "";
    // then the window offers `switch_to_cd_music` (false and why when the
    // settings could not be written).
    std::function<std::string(const std::string& data_dir)> music_note;
    std::function<bool(const std::string& data_dir, std::string* error)> switch_to_cd_music;
};

// Runs `program` under the host options of argv, UTF-8 text (argv[0] names
// the executable in messages; a `main` passes platform::Utf8Arguments). `after` runs once the program has ended, before
// the machine goes away. Returns the process exit status: the program's,
// the stop status of a stopped run (124 at the time limit,
// kWindowClosedStatus when the window was closed), or 2 for bad options and
// outputs that could not be written.
int run(int argc, char** argv, const Program& program, const std::function<void(pc::Machine&)>& after = {});
// The same for a program known by its name and entry only.
int run(int argc, char** argv, const std::string& name, pc::ProgramMain entry,
        const std::function<void(pc::Machine&)>& after = {});

}  // namespace host
