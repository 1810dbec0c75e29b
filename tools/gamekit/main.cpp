// gamekit: the data kit. `gamekit COMMAND ...`; `gamekit --help` lists the commands.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamekit/command.h"

namespace gamekit {
const std::map<std::string, CommandInfo>& command_table();
}  // namespace gamekit

int main(int argc, char** argv) {
    const auto& commands = gamekit::command_table;
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::FILE* out = argc < 2 ? stderr : stdout;
        std::fprintf(out, "usage: gamekit COMMAND ...\n\ncommands:\n");
        for (auto& [name, e] : commands()) std::fprintf(out, "  %s\n", e.usage);
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("gamekit 0.1.0\n");
        return 0;
    }
    auto it = commands().find(argv[1]);
    if (it == commands().end()) {
        std::fprintf(stderr, "gamekit: unknown command '%s' (see gamekit --help)\n", argv[1]);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second.fn(args);
}
