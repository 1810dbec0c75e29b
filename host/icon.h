// SPDX-License-Identifier: GPL-2.0-or-later
// The programs' icon: a disc on a night-blue tile, drawn at any size. The
// window shows it; the data kit writes it as the PNGs that are installed;
// the Windows build puts it in each program as its icon resource.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

// `size` x `size` pixels as R, G, B, A bytes, row by row.
std::vector<uint8_t> draw_icon(int size);

}  // namespace host
