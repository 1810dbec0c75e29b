// SPDX-License-Identifier: GPL-2.0-or-later
// Running a built program (build/bin) as a user would from a shell: its
// exit status and everything it wrote to standard output and error.
#pragma once
#include <string>

namespace testsupport {

struct RunResult {
    int status = -1;     // -1 when it did not end by itself
    std::string output;  // standard output and error together, or standard output alone
    std::string errors;  // standard error, when kept apart
};

enum class Streams {
    Together,
    Apart
};

// `program` is the program's short name ("setup", "opening", "play", "gamekit")
// or its installed name; `args` the rest of the command line.
RunResult run_program(const std::string& program, const std::string& args, Streams streams = Streams::Together);

// A shell command line: its status and what it wrote to standard output
// and error together.
RunResult run_shell(const std::string& command);

// The exit status of a command that `pclose` returned, or -1 when it was
// ended by a signal.
int exit_status(int pclose_status);

// The name a program is built and installed as ("vor2-setup" for "setup").
std::string installed_name(const std::string& program);
// The built program's full path.
std::string bin(const std::string& program);

// The demo folder the build made, copied into `dir` (made when missing).
void copy_demo(const std::string& dir);

}  // namespace testsupport
