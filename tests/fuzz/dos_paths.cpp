// SPDX-License-Identifier: GPL-2.0-or-later
// Random DOS path strings through open, create, find, change directory and
// delete, on a temporary data folder with a file and a directory outside it
// that nothing may touch.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support/guarded_folder.h"

namespace {

namespace fs = std::filesystem;

// Links inside the folder that lead out of it.
struct Folder : testsupport::GuardedFolder {
    Folder() : GuardedFolder("dosfuzz") {
        std::filesystem::create_directories(data / "SUB");
        std::filesystem::create_symlink(tmp / "OUT", data / "LINK");
        std::filesystem::create_symlink(guard, data / "LINK.TXT");
    }
};

const uint8_t* g_data;
size_t g_size;

int paths(int, char**) {
    dos::FarPtr buf = dos::data_alloc(128);
    // Each path is a run of bytes up to a newline; its first byte picks the call.
    size_t i = 0;
    while (i < g_size) {
        size_t end = i;
        while (end < g_size && g_data[end] != '\n') ++end;
        if (end > i) {
            uint8_t op = g_data[i];
            std::string path(reinterpret_cast<const char*>(g_data + i + 1), end - i - 1);
            int h;
            dos::find_t f;
            switch (op % 6) {
                case 0:
                    if (!dos::_dos_open(path.c_str(), op >> 6, &h)) dos::_dos_close(h);
                    break;
                case 1:
                    if (!dos::_dos_creat(path.c_str(), 0, &h)) dos::_dos_close(h);
                    break;
                case 2:
                    for (unsigned e = dos::_dos_findfirst(path.c_str(), op >> 3, &f), k = 0; !e && k < 50; ++k)
                        e = dos::_dos_findnext(&f);
                    break;
                case 3: dos::remove(path.c_str()); break;
                case 4: {  // change directory, straight through INT 21h
                    dos::REGS r{};
                    r.h.ah = 0x3B;
                    dos::SREGS s;
                    dos::segread(&s);
                    if (path.size() < 128) {
                        dos::far_write(buf, path.c_str(), path.size());
                        dos::pokeb(buf.seg, uint16_t(buf.off + path.size()), 0);
                        s.ds = buf.seg;
                        r.x.dx = buf.off;
                        dos::int86x(0x21, &r, &r, &s);
                    }
                    break;
                }
                case 5:
                    if (dos::FILE* fp = dos::fopen(path.c_str(), (op & 0x40) ? "a+b" : "r+t")) {
                        dos::fputs("x\n", fp);
                        dos::fclose(fp);
                    }
                    break;
            }
        }
        i = end + 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    pc::MachineConfig cfg;
    cfg.data_dir = folder.data.string();
    pc::Machine m(cfg);
    m.make_current();
    m.console().set_echo_notes(false);
    g_data = data;
    g_size = size;
    m.run_program("FUZZ", paths, {});
    folder.check();
    return 0;
}
