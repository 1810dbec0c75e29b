// SPDX-License-Identifier: GPL-2.0-or-later
// Types shared across the opening program's system library, and the fatal
// error exit that file, memory and picture failures end in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/dos.h"

namespace opening {

using dos::FarPtr;

// Graphic buffer header: a planar 16-colour picture in memory.
struct GBH {
    uint16_t lx;              // width in bytes of a plane row (8 pixels a byte), also the row stride
    uint16_t ly;              // height in lines
    uint8_t pal[16][3];       // palette: red, green, blue, 0-15 each
    uint16_t pb, pr, pg, pe;  // plane segments: colour bits 0, 1, 2, 3
    int16_t v_flg;            // 0: planes in conventional memory; 1: in off-screen video memory
    uint16_t sx;              // where the Pi decoder places a picture inside the buffer: pixels
    uint16_t sy;              //   and lines
};

// A registered far block. Sizes are kept in 32 bits so that blocks of 64 KB
// and more are whole wherever their size is used.
struct MBH {
    FarPtr memblk_ptr;
    uint32_t memblk_size;
};

// One block of a multi-block transfer.
struct ACH {
    FarPtr buf;
    uint32_t size;
};

// Archive directory entry, 20 bytes on disk.
struct ARCH {
    char f_name[12];  // DOS name, NUL padded; 12 characters fill it without a terminator
    int32_t adr;      // offset of the member's data from the start of the archive
    int32_t size;
};

// Writes "\r\n" + the message to the standard error stream and ends the
// program with status 255 through the normal exit path.
[[noreturn]] void fatal_exit(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Puts each global back to its zero value (arrays element by element): what
// a module's reset uses for the globals that load as zero.
template <class T>
void fresh(T& v) {
    v = T{};
}
template <class T, size_t N>
void fresh(T (&a)[N]) {
    for (T& e : a) fresh(e);
}
template <class T, class... More>
void fresh(T& v, More&... more) {
    fresh(v);
    (fresh(more), ...);
}

}  // namespace opening
