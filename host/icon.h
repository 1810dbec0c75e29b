// SPDX-License-Identifier: GPL-2.0-or-later
// The programs' icon: a disc on a night-blue tile, drawn at any size. The
// window shows it; the data kit writes it as the PNGs that are installed.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

// `size` x `size` pixels as R, G, B, A bytes, row by row.
std::vector<uint8_t> draw_icon(int size);

}  // namespace host

struct SDL_Window;

namespace host {

// Gives `window` the icon, for the window manager's title bar and task list.
void set_window_icon(SDL_Window* window);

}  // namespace host
