// SPDX-License-Identifier: GPL-2.0-or-later
// The set-up program's own readers on arbitrary files: INSTALL.R16,
// INSTALL.BIN and ASCII16.FON. The first byte picks the file that gets the
// rest of the input; the others are the demo's good ones or missing. Each
// run must end with a status, never crash, never read or write outside its
// buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/console.h"
#include "pc/machine.h"
#include "setup/fonts.h"
#include "setup/picture.h"
#include "setup/vga_draw.h"

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/fuzz-setup-" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

int load_all(int, char**) {
    static uint8_t palette[768];
    setup::load_fonts("INSTALL.BIN");
    setup::vga_set_mode(0x12);
    setup::load_install_picture("INSTALL.R16", palette);
    setup::put_text24(160, 248, "\x20\xAD\xB5 A", 15, 0, true, 0, false, 0);
    setup::exit_fonts();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"INSTALL.R16", "INSTALL.BIN", "ASCII16.FON"};
    const std::string& dir = folder();
    for (const char* n : names) std::filesystem::remove(dir + "/" + n);
    // Valid companions so that the reader under test is reached.
    std::ofstream(dir + "/ASCII16.FON", std::ios::binary) << std::string(3840, '\x18');
    std::string bin(31, '\0');
    std::ofstream(dir + "/INSTALL.BIN", std::ios::binary) << bin;
    const char* target = names[data[0] % 3];
    std::ofstream(dir + "/" + target, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

    pc::MachineConfig cfg;
    cfg.data_dir = dir;
    pc::Machine m(cfg);
    m.make_current();
    m.console().set_echo_notes(false);
    setup::font24_codes = setup::font24_glyphs = setup::ascii_glyphs = dos::FarPtr();
    setup::font24_count = 0;
    m.run_program("SETUP", load_all, {});
    return 0;
}
