// SPDX-License-Identifier: GPL-2.0-or-later
// vor2-kit: the data kit. `vor2-kit COMMAND ...`; `vor2-kit --help` lists the commands.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamekit/command.h"
#include "host/atomic_file.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    platform::use_utf8_console();
    platform::Utf8Arguments utf8_args(argc, argv);  // file names as UTF-8 on every system
    argc = utf8_args.count();
    argv = utf8_args.values();
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::FILE* out = argc < 2 ? stderr : stdout;
        std::fprintf(out, "usage: vor2-kit COMMAND ...\n\ncommands:\n");
        for (const gamekit::Command& c : gamekit::commands()) std::fprintf(out, "  %s\n", c.usage);
        std::fprintf(out, "\n  -h, --help           this list\n  -V, --version        the kit's version\n");
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
        std::printf("vor2-kit 0.1.0\n");
        return 0;
    }
    host::set_leftover_note_sink([](const std::string& note) { std::fprintf(stderr, "vor2-kit: %s\n", note.c_str()); });
    const gamekit::Command* c = gamekit::find_command(argv[1]);
    if (!c) {
        std::fprintf(stderr, "vor2-kit: unknown command '%s' (see vor2-kit --help)\n", gamekit::shown(argv[1]).c_str());
        return 2;
    }
    return c->fn(std::vector<std::string>(argv + 2, argv + argc));
}
