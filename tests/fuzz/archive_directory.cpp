// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as an archive: every member its directory names is opened
// and read (up to 64 KB each) through the library. A bad directory may end
// the program with a message; it must never crash the process.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "opening/file/file.h"
#include "opening/memory/memory.h"
#include "pc/console.h"
#include "pc/machine.h"

namespace {

std::string g_dir;
opening::ARCH g_dir_entries[opening::kArcEntries];

// Opens every used entry by its stored name (a name holding a backslash is
// looked up by its last part, as any caller's would be) and reads it.
int read_all(int, char**) {
    using namespace opening;
    FarPtr buf = Farmalloc(0x10000);
    for (int i = 0; i < kArcEntries; ++i) {
        const ARCH& e = g_dir_entries[i];
        if (!e.f_name[0]) continue;
        char name[13] = {};
        std::memcpy(name, e.f_name, 12);
        uint16_t h = gFopen(name, i % 2 ? "r" : "rw", "FUZZ.ARC");
        uint32_t size = uint32_t(e.size);
        gFread(buf, size < 0x10000 ? size : 0x10000, h, "FUZZ.ARC");
        gFclose(h, "FUZZ.ARC");
    }
    Farfree(buf);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/fuzz_arc_XXXXXX";
        g_dir = ::mkdtemp(tmpl);
    }
    if (std::FILE* f = std::fopen((g_dir + "/FUZZ.ARC").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::memset(g_dir_entries, 0, sizeof g_dir_entries);
    if (size > 4) std::memcpy(g_dir_entries, data + 4, std::min(size - 4, sizeof g_dir_entries));
    for (opening::MBH& e : opening::mem_tbl) e = {};
    opening::memblk_cnt = 0;
    opening::harddisk = size % 2;  // both ways of naming the archive
    opening::File_PathTbl = {};
    opening::ArcFname[0] = 0;
    opening::ArcHandle = 0;
    pc::MachineConfig cfg;
    cfg.data_dir = g_dir;
    pc::Machine m(cfg);
    m.make_current();
    m.console().set_echo_notes(false);
    m.run_program("FUZZ", read_all, {});
    return 0;
}
