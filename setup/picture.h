// SPDX-License-Identifier: GPL-2.0-or-later
// SETUP's background picture INSTALL.R16: a 256-entry DAC palette and four
// run-length packed planes of 38400 bytes, unpacked in memory and put into
// video memory under a black palette.
#pragma once
#include <cstdint>

#include "pc/dos_types.h"

namespace setup {

constexpr uint16_t kPlaneBytes = 38400;  // 640 x 480 / 8

int16_t load_install_picture(const char* name, uint8_t* palette);
// Unpacks `count` packed bytes from src into dst, writing at most `limit`
// bytes. Returns the number of bytes written, or -1 when the packed data
// would write past `limit` or a block runs past `count`.
int32_t rle_unpack(dos::FarPtr src, uint16_t count, dos::FarPtr dst, uint16_t limit = kPlaneBytes);

}  // namespace setup
