// SPDX-License-Identifier: GPL-2.0-or-later
// DOS memory blocks at the lowest level: INT 21h functions 48h and 49h.
#include "opening/memory/memory.h"

namespace opening {

uint16_t _gAlloc_largest;

// The values above as the program is loaded.
void reset_memsub() { fresh(_gAlloc_largest); }

// Function 48h, BX = paragraphs: AX = segment, or carry with BX = the
// largest block DOS could still give.
uint16_t _gAlloc(uint16_t PARA) {
    dos::REGS r{};
    dos::SREGS s{};
    dos::segread(&s);
    r.h.ah = 0x48;
    r.x.bx = PARA;
    dos::int86x(0x21, &r, &r, &s);
    if (r.x.cflag) {
        _gAlloc_largest = r.x.bx;
        return 0;
    }
    return r.x.ax;
}

// Function 49h, ES = the block's segment.
uint16_t _gFree(uint16_t seg) {
    dos::REGS r{};
    dos::SREGS s{};
    dos::segread(&s);
    r.h.ah = 0x49;
    s.es = seg;
    dos::int86x(0x21, &r, &r, &s);
    return r.x.cflag ? 0xFFFF : 0;
}

}  // namespace opening
