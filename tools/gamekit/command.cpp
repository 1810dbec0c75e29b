// The table of gamekit's commands, filled by each command's Registrar.
#include <cstdio>
#include <map>

#include "gamekit/command.h"

namespace gamekit {

namespace {
std::map<std::string, CommandInfo>& table() {
    static std::map<std::string, CommandInfo> t;
    return t;
}
}  // namespace

const std::map<std::string, CommandInfo>& command_table() { return table(); }

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) {
    table()[name] = CommandInfo{usage, fn};
}

int usage_error(const char* command, const std::string& message) {
    std::fprintf(stderr, "gamekit %s: %s\n", command, message.c_str());
    auto it = table().find(command);
    if (it != table().end()) std::fprintf(stderr, "usage: %s\n", it->second.usage);
    return 2;
}

}  // namespace gamekit
