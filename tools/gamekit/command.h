// SPDX-License-Identifier: GPL-2.0-or-later
// vor2-kit's commands: the table of every command, in command.cpp, and the
// entry point of each, defined in the file of its format.
#pragma once
#include <string>
#include <vector>

namespace gamekit {

// Runs the command with the words after its name; returns the exit status
// (0 ok, 1 failure, 2 bad usage).
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;
    CommandFn fn;
};

// Every command, in the order `vor2-kit --help` lists them.
const std::vector<Command>& commands();
// The command called `name`, or null.
const Command* find_command(const std::string& name);

// One message line on the standard error stream, "vor2-kit COMMAND: TEXT",
// the control bytes of the outside text in TEXT (names, members, lines of
// files) shown as the programs show them, so that none reaches the terminal.
void say(const char* command, const std::string& text);
// Outside text for a line on the standard output, shown the same way.
std::string shown(const std::string& text);

// Writes `path`, a file of the folder `dir` that the command was given,
// whole or not at all. A name there that is a link leading out of the
// folder is refused: a command writes only inside the folder it was given.
bool write_inside(const std::string& dir, const std::string& path, const void* data, size_t n, std::string* error);

// A message about bad usage on the standard error stream, with the
// command's usage; returns 2.
int usage_error(const char* command, const std::string& message);

// The rule every writer keeps: none of `outputs` may be one of `inputs` or
// another output (by identity, a link followed). 0 to go on, else 2 after
// one line saying which.
int refuse_clashes(const char* command, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& outputs);

int arc_command(const std::vector<std::string>& args);
int demo_command(const std::vector<std::string>& args);
int font_command(const std::vector<std::string>& args);
int game_ini_command(const std::vector<std::string>& args);
int icon_command(const std::vector<std::string>& args);
int pathtable_command(const std::vector<std::string>& args);
int pi_command(const std::vector<std::string>& args);
int r16_command(const std::vector<std::string>& args);
int vga_replay_command(const std::vector<std::string>& args);

}  // namespace gamekit
