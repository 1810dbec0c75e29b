// play: runs the game folder's PLAY.BAT through the machine's command
// interpreter, as the DOS prompt would. LOGO.EXE is the opening; the music
// driver and the game's other programs are not part of this system, and the
// interpreter reports and skips them.
#include <string>
#include <vector>

#include "host/host.h"
#include "opening/core/core.h"
#include "pc/command.h"
#include "pc/programs.h"

int main(int argc, char** argv) {
    pc::register_program("LOGO.EXE", opening::opening_main);
    for (const char* name : {"PMDIBM.COM", "VOR^2.EXE", "RZ.EXE"}) pc::register_foreign_program(name);
    // The interpreter's command line is "/C PLAY.BAT", as a shell would give
    // it; further program arguments become the batch file's %1-%9.
    std::vector<std::string> args(argv, argv + argc);
    args.insert(args.begin() + 1, {"/C", "PLAY.BAT"});
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return host::run(int(args.size()), v.data(), "COMMAND.COM", pc::command_main);
}
