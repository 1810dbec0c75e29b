#include "host/window_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace host {

namespace {

std::atomic<bool> g_destroyed{false};
XErrorHandler g_previous = nullptr;

// Errors about windows and drawables are the window's end; the rest go to
// the handler there was.
int on_x_error(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) {
        g_destroyed = true;
        return 0;
    }
    return g_previous ? g_previous(d, e) : 0;
}

}  // namespace

void watch_window_destruction(SDL_Window* w) {
    g_destroyed = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XErrorHandler old = XSetErrorHandler(on_x_error);
    if (old != on_x_error) g_previous = old;
}

bool window_destroyed() { return g_destroyed; }

}  // namespace host
