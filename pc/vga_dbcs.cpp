// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/vga_dbcs.h"

namespace pc {

namespace {
#include "vga_font_932.inc"

// The slot of a double-byte code in kWide932: lead bytes 81h-9Fh then E0h-FCh, trail bytes 40h-FCh.
int wide_slot(uint8_t lead, uint8_t trail) {
    int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F;
    return row * 189 + (trail - 0x40);
}
}  // namespace

const uint8_t* cp932_wide_glyph(uint8_t lead, uint8_t trail) {
    if (!cp932_lead(lead) || !cp932_trail(trail)) return nullptr;
    int slot = wide_slot(lead, trail);
    return kHasWide932[slot / 8] & (1 << (slot % 8)) ? kWide932[slot] : nullptr;
}

const uint8_t* cp932_kana_glyph(uint8_t ch) { return ch >= 0xA1 && ch <= 0xDF ? kKana932[ch - 0xA1] : nullptr; }

}  // namespace pc
