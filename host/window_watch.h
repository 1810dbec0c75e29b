// Telling that another program destroyed the window. On X11 every request on
// a window that is gone is an error whose default handler ends the process;
// here such errors mark the window as destroyed and the run ends as if the
// window had been closed. Kept apart: the X headers' macros clash with ours.
#pragma once

struct SDL_Window;

namespace host {

// Starts watching `w` (on X11; elsewhere the window system tells SDL itself).
void watch_window_destruction(SDL_Window* w);
bool window_destroyed();

}  // namespace host
