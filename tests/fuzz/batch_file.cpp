// SPDX-License-Identifier: GPL-2.0-or-later
// Random batch file text run through the command interpreter on a temporary
// data folder, each run stopped after a little machine time. Beside the
// folder lie a file and a directory that nothing may touch.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/command.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "support/guarded_folder.h"

namespace {

namespace fs = std::filesystem;

// The interpreter spends about a millisecond of machine time on each line and
// each command: room for a hundred or so of them before the run is stopped.
constexpr pc::Nanos kTimeLimit = 250 * pc::kMilli;

// Two milliseconds of silence, for the sound player to find.
std::string tiny_wav() {
    std::string s = "RIFF";
    auto u32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + 22);
    s += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(11025);
    u32(11025);
    u16(1);
    u16(8);
    s += "data";
    u32(22);
    s.append(22, char(0x80));
    return s;
}

struct Folder : testsupport::GuardedFolder {
    Folder() : GuardedFolder("batchfuzz") {}
    // The data folder as each run finds it (a batch file may write DOS files).
    void reset() const {
        fs::remove_all(data);
        fs::create_directories(data / "SUB");
        std::ofstream(data / "SND1.WAV", std::ios::binary) << tiny_wav();
        std::ofstream(data / "SUB" / "X.BAT") << "@echo in x %1 > nul\r\nif errorlevel 1 goto end\r\n:end\r\n";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static Folder folder;
    folder.reset();
    std::ofstream(folder.data / "FUZZ.BAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    pc::MachineConfig cfg;
    cfg.data_dir = folder.data.string();
    pc::Machine m(cfg);
    m.make_current();
    m.console().set_echo_notes(false);
    m.schedule(kTimeLimit, [&m] { m.stop("time limit", 0); });
    try {
        // The console is NUL: showing text on the screen is not what is tested here.
        pc::run_command(m, "command nul /c FUZZ SND1.WAV /msg");
    } catch (const pc::RunStopped&) {}
    folder.check();
    return 0;
}
