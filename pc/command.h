// SPDX-License-Identifier: GPL-2.0-or-later
// COMMAND.COM, the machine's command interpreter. It runs as a DOS program
// with its own PSP and handles; its command tail is
//   [device] [/C command line]
// where a device name (NUL, CON, AUX, PRN) becomes its console: standard
// input, output and error, which the programs it starts inherit. With /C it
// runs the command line and ends with the last ERRORLEVEL as its status;
// without, it ends at once.
//
// A command is a built-in (ECHO, REM, GOTO, IF, CALL, CD, a drive change),
// a batch file (.BAT, looked up through DOS), a native program of the
// registry (pc/programs.h), or a foreign one, which is reported in one line
// and skipped with ERRORLEVEL 0. A name without a folder is looked for in
// the current folder, then in each folder of PATH; without an extension
// .COM, .EXE and .BAT are tried in that order in each. Anything else is "Bad
// command or file name". Nothing ever reaches the host's shell.
//
// Batch files as DOS 5 runs them: "@" hides a line, ECHO ON/OFF, ECHO text,
// ECHO., REM, :label and "::" comments, GOTO (case-blind, first match),
// IF [NOT] ERRORLEVEL n, IF [NOT] a==b, IF [NOT] EXIST file, CALL, SHIFT,
// SET, PATH, PROMPT, FOR %v IN (set) DO command (wildcards in the set),
// PAUSE, CLS, CD/CHDIR, A:/B:/C: (a drive without a disk is DOS's critical
// error, failed; the drive stays), PROMPT's $ codes with the DOS clock's
// time and date; %0-%9, %%, %NAME% from the environment, and a lone % dropped;
// lines of at most 127 characters ending in CR LF, CR or LF, and Ctrl-Z as
// the end of the file. The environment is the interpreter's block at PSP
// 2Ch, which the programs it starts get a copy of; SET keeps it within DOS
// 5's default 256 bytes. A fault of a batch file is also a machine note
// with its file and line.
// Any command may redirect its standard output (>file, >>file) or input
// (<file); the files are DOS files like any other.
//
// Its own work takes machine time, as on a real PC: each batch line it reads
// and each command it runs, so that a batch file that loops for ever still
// reaches a time limit of machine time.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

int command_main(int argc, char** argv);

// Runs one command line through a new interpreter ("COMMAND /C line"), at the
// top level or inside the running program. Its ERRORLEVEL at the end, or -1
// when the interpreter cannot be loaded (no memory for it).
int run_command(Machine& m, const std::string& line);
// Runs a batch file with its arguments the same way.
int run_batch(Machine& m, const std::string& name, const std::vector<std::string>& args = {});

}  // namespace pc
