// SPDX-License-Identifier: GPL-2.0-or-later
// Telling that another program destroyed the window. On X11 every request on
// a window that is gone is an error whose default handler ends the process;
// here such errors mark the window as destroyed and the run ends as if the
// window had been closed. Kept apart: the X headers' macros clash with ours.
#pragma once

struct SDL_Window;

namespace host {

#if VOR2_WINDOW_WATCH
// Before SDL's video starts: SDL keeps the handler it finds and hands it
// the errors it does not handle itself.
void start_window_watch();
// The window to watch (on X11; elsewhere the window system tells SDL itself).
void watch_window(SDL_Window* w);
bool window_destroyed();
// The same, asking the X server now (a round trip): true when the window is
// gone, whether or not a request of the run has found out yet.
bool window_gone();
// After SDL_DestroyWindow, before SDL's video ends (and puts the handler it
// found back): the errors still on their way are taken here.
void finish_window_watch();
#else
// Without Xlib the window system tells SDL itself.
inline void start_window_watch() {}
inline void watch_window(SDL_Window*) {}
inline bool window_destroyed() { return false; }
inline bool window_gone() { return false; }
inline void finish_window_watch() {}
#endif

}  // namespace host
