// SPDX-License-Identifier: GPL-2.0-or-later
// One decode of fuzzer bytes inside a machine: the first six bytes pick the
// target (buffer size and place, or video memory) and the work buffer size,
// the rest is the file. Guard bytes after every buffer must stay as they were.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace testsupport {

constexpr uint8_t kGuard = 0xC5;
constexpr uint16_t kGuardBytes = 64;

inline const uint8_t* g_data;
inline size_t g_size;
inline bool g_memory;

inline void guard(dos::FarPtr p, uint32_t at) { dos::_fmemset(dos::huge_add(p, at), kGuard, kGuardBytes); }
inline void check(dos::FarPtr p, uint32_t at) {
    uint8_t g[kGuardBytes];
    dos::far_read(g, dos::huge_add(p, at), kGuardBytes);
    for (uint8_t b : g)
        if (b != kGuard) __builtin_trap();
}

inline int decode_main(int, char**) {
    const uint8_t* d = g_data;
    bool vram = d[0] & 1;
    opening::GBH g{};
    g.lx = uint16_t(1 + d[1] % 100);
    g.ly = uint16_t(1 + d[2] * 3);
    uint16_t x = uint16_t(d[3] * 3), y = uint16_t(d[4]);
    uint16_t bufsiz = uint16_t(4200 + d[5] * 48);
    uint32_t plane = uint32_t(g.lx) * g.ly;
    dos::FarPtr work = dos::farmalloc(bufsiz + kGuardBytes), planes[4], image;
    for (auto& p : planes) p = dos::farmalloc(plane + kGuardBytes);
    g.pb = planes[0].seg, g.pr = planes[1].seg, g.pg = planes[2].seg, g.pe = planes[3].seg;
    if (vram) g.pb = 0xA800;
    guard(work, bufsiz);
    for (auto& p : planes) guard(p, plane);
    const uint8_t* file = d + 6;
    size_t n = g_size - 6;
    if (g_memory) {
        image = dos::farmalloc(uint32_t(n) + 1);
        dos::far_write(image, file, n);
    }
    opening::_vram_offset = uint16_t(d[0] >> 1) * 800;
    int16_t r = opening::_gPiLoad(&g, "FUZZ.GRA", work.seg, bufsiz, x, y, 100, 0,
                                  uint16_t((g_memory ? 0x100 : 0) | (vram ? 1 : 0)), image);
    bool known = r == 0 || r == opening::PI_SMALL_BUFFER || r == opening::PI_NOT_16_COLOURS ||
                 (r <= opening::PI_NOT_PI && r >= opening::PI_BAD_LENGTH) || r > 0;
    if (!known) __builtin_trap();
    check(work, bufsiz);
    for (auto& p : planes) check(p, plane);
    for (auto& p : planes) dos::farfree(p);
    dos::farfree(work);
    dos::farfree(image);
    return 0;
}

inline int run(const uint8_t* data, size_t size, bool memory) {
    if (size < 6) return 0;
    // The file is written anew for every input: in memory (/dev/shm) where
    // there is such a folder, since a disk file system writes back a file
    // truncated and closed at once, which made each input cost a disk write.
    static std::string dir = [] {
        char shm[] = "/dev/shm/pi_fuzz_XXXXXX", tmp[] = "/tmp/pi_fuzz_XXXXXX";
        const char* d = ::mkdtemp(shm);
        return std::string(d ? d : ::mkdtemp(tmp));
    }();
    if (!memory) {
        FILE* f = std::fopen((dir + "/FUZZ.GRA").c_str(), "wb");
        std::fwrite(data + 6, 1, size - 6, f);
        std::fclose(f);
    }
    static pc::Machine* m = [] {
        pc::MachineConfig cfg;
        cfg.data_dir = dir;
        return new pc::Machine(cfg);
    }();
    m->make_current();
    g_data = data, g_size = size, g_memory = memory;
    m->run_program("FUZZ", decode_main, {});
    return 0;
}

}  // namespace testsupport
