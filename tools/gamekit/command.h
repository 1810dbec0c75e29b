// gamekit's commands: each source file registers its own.
#pragma once
#include <string>
#include <vector>

namespace gamekit {

// Runs the command with the words after its name; returns the exit status
// (0 ok, 1 failure, 2 bad usage).
using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    const char* usage;
    CommandFn fn;
};

struct Registrar {
    Registrar(const char* name, const char* usage, CommandFn fn);
};

int usage_error(const char* command, const std::string& message);

}  // namespace gamekit
