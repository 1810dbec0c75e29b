// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard hook: an INT 15h handler that watches the scan codes of the
// BIOS keyboard intercept (function 4Fh) and keeps the held-key flags.
#include <cstddef>

#include "opening/input/input.h"

namespace opening {

KCH KeyCode;
FarPtr KEYVECT;

// The values above as the program is loaded.
void reset_key() { fresh(KeyCode, KEYVECT); }

namespace {

// Scan code set 1: a make code sets its flag, the break code clears it.
// The E0h prefix of the grey keys matches nothing, so they count as the
// keypad keys they stand for.
struct ScanRow {
    uint8_t make, brk;
    uint8_t field;  // offset in KCH
};
// clang-format off
constexpr ScanRow kScanTable[] = {
    {0x48, 0xC8, offsetof(KCH, up)},     {0x4D, 0xCD, offsetof(KCH, right)},
    {0x4B, 0xCB, offsetof(KCH, left)},   {0x50, 0xD0, offsetof(KCH, down)},
    {0x2C, 0xAC, offsetof(KCH, b1)},     {0x2D, 0xAD, offsetof(KCH, b2)},
    {0x52, 0xD2, offsetof(KCH, esc)},    {0x01, 0x81, offsetof(KCH, esc)},  // Insert and Esc share one flag
    {0x1C, 0x9C, offsetof(KCH, ret)},    {0x49, 0xC9, offsetof(KCH, rol_up)},
    {0x51, 0xD1, offsetof(KCH, rol_dn)},
};
// clang-format on

}  // namespace

// The key is only looked at: AX and the flags go on as they came, so the
// BIOS still buffers it.
void KeyIntGet(dos::IntFrame& f) {
    if (f.carry() && f.r.h.ah == 0x4F) {
        int8_t* flags = reinterpret_cast<int8_t*>(&KeyCode);
        for (const ScanRow& row : kScanTable) {
            if (f.r.h.al == row.make) flags[row.field] = 1;
            if (f.r.h.al == row.brk) flags[row.field] = 0;
        }
    }
    dos::_chain_intr(KEYVECT, f);
}

void KeyInit() {
    KEYVECT = dos::_dos_getvect(0x15);
    dos::_dos_setvect(0x15, dos::isr_address(KeyIntGet));
}

void KeyEnd() { dos::_dos_setvect(0x15, KEYVECT); }

}  // namespace opening
