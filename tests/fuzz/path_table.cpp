// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as the path table of a floppy installation: names are
// resolved through it, with a disk in drive B: that holds some of them. The
// walk must stay inside the table, and a path too long ends the program
// with a message; nothing may crash.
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

const uint8_t* g_data;
size_t g_size;

int resolve(int, char**) {
    using namespace opening;
    // The table in a block of exactly its size, as start-up loads it.
    File_PathTbl = Farmalloc(uint32_t(g_size));
    for (size_t done = 0; done < g_size; done += 0x8000)
        dos::far_write(dos::huge_add(File_PathTbl, uint32_t(done)), g_data + done,
                       std::min<size_t>(0x8000, g_size - done));
    harddisk = 0;
    // Names from the table itself (its first strings) and a few fixed ones.
    const char* fixed[] = {"0001_A.GRA", "file.com", "b:x", "QUEN.FNT"};
    for (const char* f : fixed) {
        char name[kNameMax], dst[kNameMax] = "";
        std::strcpy(name, f);
        make_path(name, dst);
    }
    for (size_t at = 0, n = 0; at < g_size && n < 8; ++n) {
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(g_data + at, 0, g_size - at));
        size_t len = (nul ? size_t(nul - g_data) : g_size) - at;
        char name[kNameMax], dst[kNameMax] = "";
        size_t keep = std::min(len, sizeof name - 1);
        std::memcpy(name, g_data + at, keep);
        name[keep] = 0;
        make_path(name, dst);
        at += len + 1;
    }
    return 0;
}

std::string make_dir(const char* tmpl_in) {
    char tmpl[64];
    std::strcpy(tmpl, tmpl_in);
    return ::mkdtemp(tmpl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string c_dir = make_dir("/tmp/fuzz_ptc_XXXXXX");
    static const std::string b_dir = [] {
        std::string d = make_dir("/tmp/fuzz_ptb_XXXXXX");
        for (const char* f : {"/0001_A.GRA", "/A", "/X.GRA"})
            if (std::FILE* fp = std::fopen((d + f).c_str(), "wb")) std::fclose(fp);
        return d;
    }();
    if (size > 200000) return 0;  // a table must fit in conventional memory
    g_data = data;
    g_size = size;
    for (opening::MBH& e : opening::mem_tbl) e = {};
    opening::memblk_cnt = 0;
    pc::MachineConfig cfg;
    cfg.data_dir = c_dir;
    cfg.drive_b = b_dir;
    pc::Machine m(cfg);
    m.make_current();
    m.console().set_echo_notes(false);
    m.run_program("FUZZ", resolve, {});
    return 0;
}
