// SPDX-License-Identifier: GPL-2.0-or-later
// The table of vor2-kit's commands.
#include "gamekit/command.h"

#include <cstdio>

#include "host/atomic_file.h"
#include "host/options.h"
#include "host/terminal.h"
#include "platform/host_files.h"

namespace gamekit {

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid. Adjacent string literals join into one usage text, so a line break
// appears only where \n is written. A new command needs its entry here and its function declared
// in command.h.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"arc",
         "arc pack OUT.ARC FILE... | arc list ARC | arc extract ARC DIR [MEMBER...]\n"
         "      (at most 512 members with DOS 8.3 names; a member takes its file's name)",
         arc_command},
        {"demo", "demo DIR [--force]   (writes the demo data into a new or empty DIR; --force: over what it holds)",
         demo_command},
        {"font",
         "font install-bin --ttf FONT --text TEXT OUT | font ascii16|ank|big5 [--hex UNIFONT.hex] OUT |\n"
         "      font preview FILE OUT.png [--kind install-bin|ascii16|ank|big5]\n"
         "      (the kind from the name INSTALL.BIN, ASCII16.FON, quen.fnt, chfont.bin, else the size)",
         font_command},
        {"game-ini",
         "game-ini DIR [--device 0-5] [--port 210-240] [--irq 2|5|7] [--dma 0|1|3]   "
         "(shows GAME.INI's fields; sets those given, keeping every other byte)",
         game_ini_command},
        {"icon", "icon SIZE OUT.png   (the programs' icon, SIZE x SIZE pixels, 16 to 1024)", icon_command},
        {"pathtable",
         "pathtable IN.txt OUT\n"
         "      (IN: lines \"NAME VALUE\", VALUE a directory prefix such as .\\ or a disk label\n"
         "       such as C; '#' starts a comment line; at most 1600 entries)",
         pathtable_command},
        {"pi",
         "pi encode [--default-palette] IN.png OUT.gra | pi decode IN.gra OUT.png | pi info IN.gra\n"
         "      (at most 16 colours, components rounded to 4 bits; --default-palette: the\n"
         "       file carries no palette and every colour must be one of the default 16)",
         pi_command},
        {"r16",
         "r16 encode [--palette FILE] IN.png OUT.R16 | r16 decode IN.R16 OUT.png\n"
         "      (at most 16 colours; without --palette the indices go darkest first;\n"
         "       FILE: an .R16 file or lines of RRGGBB in index order)",
         r16_command},
        {"vga-replay", "vga-replay TRACE [--planes FILE] [--dac FILE] [host options]", vga_replay_command},
    };
    return table;
}

const Command* find_command(const std::string& name) {
    // The comparison is by content, exact and case-sensitive: "arc" is found, "ARC" is not. The
    // returned pointer refers to the table's own entry, so the caller must not free it.
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

namespace {

std::string real_path(const std::string& path) { return platform::resolved_path(path); }

}  // namespace

bool write_inside(const std::string& dir, const std::string& path, const void* data, size_t n, std::string* error) {
    const std::string target = host::replaced_file(path);
    const std::string root = real_path(dir), folder = real_path(platform::folder_of(target));
    if (!root.empty() && !folder.empty() && folder != root && !platform::path_inside(folder, root)) {
        *error = "cannot write " + path + ": it is a link to " + target + ", outside " + dir;
        return false;
    }
    static const uint8_t none = 0;  // the writer wants a pointer even for no bytes
    return host::write_file_atomic(path, n ? data : &none, n, error);
}

void say(const char* command, const std::string& text) {
    std::fprintf(stderr, "vor2-kit %s: %s\n", command, shown(text).c_str());
}

std::string shown(const std::string& text) { return host::printable(text, 4000); }

int usage_error(const char* command, const std::string& message) {
    say(command, message);
    if (const Command* c = find_command(command)) std::fprintf(stderr, "usage: %s\n", c->usage);
    return 2;
}

int refuse_clashes(const char* command, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& outputs) {
    host::ClashSources src;
    for (const std::string& in : inputs) src.files.push_back({in, "the input"});
    std::vector<host::OutputFile> out;
    for (const std::string& o : outputs)
        if (!o.empty()) out.push_back({"the output", o});
    std::string error;
    if (host::check_outputs_against(src, out, &error)) return 0;
    say(command, error);
    return 2;
}

}  // namespace gamekit
