// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace host {

namespace {

std::atomic<bool> g_destroyed{false};
XErrorHandler g_previous = nullptr;
Display* g_display = nullptr;
Window g_window = 0;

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

void start_window_watch() {
    g_destroyed = false;
    XErrorHandler old = XSetErrorHandler(on_x_error);
    if (old != on_x_error) g_previous = old;
}

void watch_window(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
        g_display = info.info.x11.display;
        g_window = info.info.x11.window;
    }
}

bool window_gone() {
    if (g_display && !g_destroyed) {
        XWindowAttributes attr;
        XGetWindowAttributes(g_display, g_window, &attr);  // BadWindow when it is gone
        XSync(g_display, False);
    }
    return g_destroyed;
}

bool window_destroyed() { return g_destroyed; }

void finish_window_watch() {
    if (g_display) XSync(g_display, False);
    g_display = nullptr;
    g_window = 0;
}

}  // namespace host
