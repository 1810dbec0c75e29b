// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>

#include "host/host.h"
#include "host/icon.h"
#include "host/key_table.h"
#include "host/png_io.h"
#include "host/terminal.h"
#include "host/window_watch.h"
#include "pc/audio.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/vga.h"
#include "platform/calendar.h"
#include "platform/dynamic_library.h"
#include "platform/host_files.h"
#include "platform/user_folders.h"

namespace host {

namespace {

constexpr int kScreenW = 640, kScreenH = 480;

// Gives `window` the icon, for the window manager's title bar and task list.
void set_window_icon(SDL_Window* window) {
    constexpr int kSize = 64;
    std::vector<uint8_t> px = draw_icon(kSize);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
}
// The longest wait, a display frame: the host has nothing to show or
// play sooner, and machine time stays within the lag the machine allows.
constexpr pc::Nanos kMaxWait = FramePacer::kFrameNs;
constexpr int64_t kEventsEvery = 8 * pc::kMilli;
// Machine time this far behind the host clock is catching up on the events
// of a wait: what it shows meanwhile is already past.
constexpr pc::Nanos kCatchingUp = 2 * pc::kMilli;
// Sound queued ahead of machine time, topped up in blocks of 25 ms or more
// (each top-up renders every source), and the most the queue may hold
// before it is taken to have drifted.
constexpr SoundQueue::Lead kAudioLead{50 * pc::kMilli, 75 * pc::kMilli, 250 * pc::kMilli};
// A size change this soon after the window changed its own size is the echo of that change.
constexpr int64_t kOwnChangeEcho = 500 * pc::kMilli;
// ASCII only: SDL converts a title through the C locale for X11, and one it
// cannot convert leaves the window manager showing the old one.
const char kPausedMark[] = " - paused";

// ---- quiet sound libraries ----------------------------------------------------------

// The ALSA library prints its probing (no card found, no default device) to
// the terminal; the one line that says there is no sound is ours.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa() {
    void* lib = platform::load_library("libasound.so.2", true, nullptr);
    if (!lib) return;  // kept open: SDL loads this same library
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(platform::library_symbol(lib, "snd_lib_error_set_handler")))
        set(quiet_alsa);
}

void quit_video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The mouse driver's arrow, drawn into the frame while a program shows it:
// '#' black, '+' white.
// clang-format off
const char* const kArrow[] = {
    "#", "##", "#+#", "#++#", "#+++#", "#++++#", "#+++++#", "#++++++#", "#+++++++#", "#++++####",
    "#++#++#", "#+# #++#", "##  #++#", "#    #++#", "     #++#", "      ##",
};
// clang-format on

constexpr int kArrowRows = int(std::size(kArrow));
// The arrow's colours, after the frame's 16.
constexpr uint8_t kArrowBlack = 16, kArrowWhite = 17;

// Row r of the arrow over a row of w codes, its tip at column x.
void draw_arrow_row(uint8_t* codes, int w, int x, int r) {
    for (int c = 0; kArrow[r][c]; ++c)
        if (kArrow[r][c] != ' ' && x + c < w) codes[x + c] = kArrow[r][c] == '+' ? kArrowWhite : kArrowBlack;
}

std::string timestamp() {
    std::time_t t = std::time(nullptr);
    const std::tm tm = platform::local_time(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

using platform::exists;

}  // namespace

// ---- Window -------------------------------------------------------------------

std::unique_ptr<Window> Window::open(const std::string& title, const WindowSettings& settings, std::string* error,
                                     Aspect aspect) {
    // The window's surface in host memory (XShm on X11), not a texture: our
    // own scaling is cheaper than a software GL's, and starting no GL makes the
    // window appear sooner. SDL_FRAMEBUFFER_ACCELERATION=1 still asks for a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SIGINT and SIGTERM are the run's (host::SignalStop), not SDL's quit
    // events: a process that no longer reads its events still ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    start_window_watch();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = SDL_GetError();
        quit_video();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window);
    int scale = settings.scale;
    // Fit the window on the desktop.
    SDL_Rect desk;
    if (SDL_GetDisplayUsableBounds(0, &desk) == 0) {
        while (scale > 1 && (kScreenW * scale > desk.w || kScreenH * scale > desk.h)) --scale;
        if (scale != settings.scale)
            std::fprintf(stderr, "%s: scale %d does not fit the desktop's %d x %d: the window uses %d\n", title.c_str(),
                         settings.scale, desk.w, desk.h, scale);
    }
    w->title_ = title;
    w->scale_ = scale;
    w->fullscreen_ = settings.fullscreen;
    w->scaling_ = settings.scaling;
    w->aspect_ = aspect;
    const std::vector<uint8_t> black(size_t(kScreenW) * kScreenH, 0);
    const uint32_t colours[16] = {0xFF000000u};
    w->frame_.set(kScreenW, kScreenH, black.data(), colours);
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenW * scale,
                                  kScreenH * scale,
                                  SDL_WINDOW_RESIZABLE | (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!w->window_ || !SDL_GetWindowSurface(w->window_)) {
        *error = SDL_GetError();
        return nullptr;  // the destructor closes what was opened
    }
    SDL_SetWindowMinimumSize(w->window_, kScreenW / 2, kScreenH / 2);
    set_window_icon(w->window_);
    watch_window(w->window_);
    w->show_pointer(true);
    w->repaint();
    return w;
}

Window::~Window() {
    // A window that another program destroyed is left as SDL has it: SDL
    // would hide it first and wait, on X11, for the server to say that a
    // window which no longer exists was unmapped, for ever. The process ends
    // soon after, and the server has dropped the window already.
    if (window_ && window_gone()) return;
    if (window_) SDL_DestroyWindow(window_);
    finish_window_watch();
    quit_video();
}

bool Window::destroyed() const { return window_destroyed(); }

void Window::apply_size() {
    own_change_ns_ = pc::host_clock_ns();
    if (!fullscreen_) SDL_SetWindowSize(window_, kScreenW * scale_, kScreenH * scale_);
    surface_w_ = surface_h_ = 0;  // set the scaler afresh on the next drawing
}

void Window::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    apply_size();
    repaint();
}

void Window::resized(int w, int h) {
    if (fullscreen_) return;
    SDL_Rect b;
    int display = SDL_GetWindowDisplayIndex(window_);
    bool echo = pc::host_clock_ns() - own_change_ns_ < kOwnChangeEcho;
    bool maximized = SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED;
    if (!echo && !maximized && SDL_GetDisplayBounds(display < 0 ? 0 : display, &b) == 0 && w == b.w && h == b.h) {
        // The window manager made it fullscreen: ours, so that Alt+Enter leaves it.
        fullscreen_ = true;
        own_change_ns_ = pc::host_clock_ns();
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        scale_ = std::max(1, std::min(w / kScreenW, h / kScreenH));
    }
    repaint();
}

void Window::mark_paused(bool paused) {
    paused_ = paused;
    update_title();
}

void Window::set_note(const std::string& note) {
    if (note == note_) return;
    note_ = note;
    update_title();
}

void Window::update_title() {
    std::string title = title_ + (note_.empty() ? "" : " - " + note_) + (paused_ ? kPausedMark : "");
    for (char& c : title)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) c = '?';  // see kPausedMark
    SDL_SetWindowTitle(window_, title.c_str());
}

void Window::show_pointer(bool shown) {
    pointer_shown_ = shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Window::draw_row(int y, uint8_t* target, int pitch) {
    const uint32_t* frame_colours = frame_.colours();
    uint32_t colours[18];
    std::copy(frame_colours, frame_colours + 16, colours);
    colours[kArrowBlack] = 0xFF000000u, colours[kArrowWhite] = 0xFFFFFFFFu;
    const uint8_t* codes = frame_.row(y);
    if (arrow_.shown && y >= arrow_.y && y < arrow_.y + kArrowRows) {
        row_buf_.assign(codes, codes + frame_w_);
        draw_arrow_row(row_buf_.data(), frame_w_, arrow_.x, y - arrow_.y);
        codes = row_buf_.data();
    }
    scaler_.draw_row(codes, colours, y, target, pitch);
}

void Window::paint(bool whole) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (!s) return;
    if (s->w != surface_w_ || s->h != surface_h_ || frame_.width() != frame_w_ || frame_.height() != frame_h_) {
        surface_w_ = s->w, surface_h_ = s->h;
        frame_w_ = frame_.width(), frame_h_ = frame_.height();
        int dw = 0, dh = 0;
        display_size(frame_w_, frame_h_, aspect_, &dw, &dh);
        bool whole_factor = scaling_ == Scaling::Integer;  // in the window and in fullscreen alike
        scaler_.set(frame_w_, frame_h_, fit_frame(dw, dh, s->w, s->h, whole_factor));
        whole = true;
    }
    if (whole) redraw_.assign(size_t(frame_h_), true);
    if (SDL_LockSurface(s) != 0) {
        surface_w_ = 0;  // what the surface shows is not known: all of it next time
        return;
    }
    bool direct = s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
    uint8_t* target = static_cast<uint8_t*>(s->pixels);
    int pitch = s->pitch;
    if (!direct) {
        staging_.resize(size_t(s->w) * s->h);
        target = reinterpret_cast<uint8_t*>(staging_.data());
        pitch = s->w * 4;
    }
    if (whole)
        for (int y = 0; y < s->h; ++y) std::memset(target + size_t(y) * pitch, 0, size_t(s->w) * 4);
    int y0 = frame_h_, y1 = 0;
    for (int y = 0; y < frame_h_; ++y) {
        if (!redraw_[size_t(y)]) continue;
        draw_row(y, target, pitch);
        y0 = std::min(y0, y), y1 = y + 1;
    }
    SDL_Rect band{0, 0, s->w, s->h};
    if (!whole) {
        int ty0 = 0, ty1 = 0;
        scaler_.target_rows(y0, std::max(y0, y1), &ty0, &ty1);
        band = SDL_Rect{scaler_.viewport().x, ty0, scaler_.viewport().w, ty1 - ty0};
    }
    if (!direct && band.h > 0)
        SDL_ConvertPixels(
            band.w, band.h, SDL_PIXELFORMAT_ARGB8888, target + size_t(band.y) * pitch + size_t(band.x) * 4, pitch,
            s->format->format,
            static_cast<uint8_t*>(s->pixels) + size_t(band.y) * s->pitch + size_t(band.x) * s->format->BytesPerPixel,
            s->pitch);
    SDL_UnlockSurface(s);
    if (band.h > 0) SDL_UpdateWindowSurfaceRects(window_, &band, 1);
}

// The rows that changed are drawn again (drawing a row costs less than
// moving one in the window's memory, after a scroll); so are the rows of the
// arrow, where it was and where it is, when it moved.
bool Window::present(const Arrow& arrow) {
    const pc::DisplayFrame& f = frame_;
    const int h = f.height();
    if (f.width() != frame_w_ || h != frame_h_) {
        arrow_ = arrow;
        paint(true);
        return true;
    }
    auto under = [](const Arrow& a, int y) { return a.shown && y >= a.y && y < a.y + kArrowRows; };
    const bool arrow_moved = arrow != arrow_;
    bool any = false;
    redraw_.resize(size_t(h));
    for (int y = 0; y < h; ++y) {
        bool again = f.recoloured() || f.source(y) != y || (arrow_moved && (under(arrow, y) || under(arrow_, y)));
        redraw_[size_t(y)] = again;
        any |= again;
    }
    arrow_ = arrow;
    if (any) paint(false);
    return any;
}

void Window::repaint() {
    surface_w_ = surface_h_ = 0;
    paint(true);
}

bool Window::read_pixels(std::vector<uint8_t>* rgb, int* w, int* h) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    if (s->w != surface_w_ || s->h != surface_h_) paint(true);
    *w = s->w, *h = s->h;
    rgb->resize(size_t(*w) * *h * 3);
    if (SDL_LockSurface(s) != 0) return false;
    bool ok = SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB24, rgb->data(),
                                *w * 3) == 0;
    SDL_UnlockSurface(s);
    return ok;
}

// ---- WindowFrontend -----------------------------------------------------------------

// The sound device opens beside the machine: a sound server that is slow to
// answer (or to be found missing) must not hold back the first frame.
// An SDL thread, so that SDL frees what it keeps for the thread when it ends.
WindowFrontend::WindowFrontend(Window& w, const std::string& program) : win_(w), program_(program), sound_(kAudioLead) {
    audio_opener_ = SDL_CreateThread(
        [](void* self) {
            static_cast<WindowFrontend*>(self)->open_audio();
            return 0;
        },
        "audio-open", this);
    if (!audio_opener_) open_audio();
}

void WindowFrontend::open_audio() {
    silence_alsa();
    SDL_AudioDeviceID dev = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = pc::kAudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
        if (dev == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (dev == 0) {
        std::lock_guard<std::mutex> lock(audio_error_mutex_);
        audio_error_ = SDL_GetError();
        audio_failed_.store(true, std::memory_order_release);
        return;
    }
    SDL_PauseAudioDevice(dev, 0);
    audio_dev_.store(dev, std::memory_order_release);
}

// Once, on the terminal: why the run is silent.
void WindowFrontend::report_audio() {
    if (audio_reported_ || !audio_failed_.load(std::memory_order_acquire)) return;
    audio_reported_ = true;
    std::lock_guard<std::mutex> lock(audio_error_mutex_);
    terminal().end_line();  // after the program's open line, a line of its own
    std::fprintf(stderr, "%s: no sound: %s; the run goes on without it\n", program_.c_str(),
                 audio_error_.empty() ? "no sound device" : audio_error_.c_str());
}

WindowFrontend::~WindowFrontend() {
    if (audio_opener_) SDL_WaitThread(audio_opener_, nullptr);
    if (uint32_t dev = audio_dev_.load()) {
        SDL_CloseAudioDevice(dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void WindowFrontend::attach(pc::Machine& m) { sync_locks(m); }

// The machine's Num Lock, Caps Lock and Scroll Lock as the host keyboard has them.
void WindowFrontend::sync_locks(pc::Machine& m) {
    SDL_Keymod mod = SDL_GetModState();
    bool num = mod & KMOD_NUM, caps = mod & KMOD_CAPS, scroll = mod & KMOD_SCROLL;
    m.schedule(m.now(), [&m, num, caps, scroll] { m.keyboard().set_locks(num, caps, scroll); });
}

namespace {

// An SDL sound device's own queue.
class SdlSoundOut : public SoundOut {
public:
    explicit SdlSoundOut(SDL_AudioDeviceID dev) : dev_(dev) {}
    int64_t queued() override { return SDL_GetQueuedAudioSize(dev_) / 4; }
    void clear() override { SDL_ClearQueuedAudio(dev_); }
    void send(int64_t, const int16_t* samples, int frames) override {
        SDL_QueueAudio(dev_, samples, uint32_t(frames) * 4);
    }

private:
    SDL_AudioDeviceID dev_;
};

}  // namespace

void WindowFrontend::queue_audio(pc::Machine& m) {
    uint32_t dev = audio_dev_.load(std::memory_order_acquire);
    if (dev == 0) return;  // none, or not open yet
    SdlSoundOut out(dev);
    sound_.top_up(m, out);
}

void WindowFrontend::closed(pc::Machine& m) {
    if (stopped_) return;
    stopped_ = true;
    m.stop("window closed", kWindowClosedStatus);
}

bool WindowFrontend::host_key(pc::Machine& m, const SDL_Event& e) {
    SDL_Scancode sc = e.key.keysym.scancode;
    bool press = e.type == SDL_KEYDOWN && !e.key.repeat;
    if (sc == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
        if (press) {
            win_.toggle_fullscreen();
            window_changed_ = true;
        }
        return true;
    }
    // Ctrl+F5 takes a screenshot too, as desktops keep PrintScreen for
    // their own; the release of that F5 stays here as well.
    if (sc == SDL_SCANCODE_F5 && (e.type == SDL_KEYDOWN ? (e.key.keysym.mod & KMOD_CTRL) != 0 : ctrl_f5_down_)) {
        ctrl_f5_down_ = e.type == SDL_KEYDOWN;
        if (press) screenshot(m);
        return true;
    }
    if (sc == SDL_SCANCODE_F9 && cd_music_switch_) {
        if (press) cd_music_key();
        return true;
    }
    switch (host_key_for_scancode(sc)) {
        case HostKey::Screenshot:
            if (press) screenshot(m);
            return true;
        case HostKey::Pause:
            if (press) {
                if (paused_) paused_ = false;  // the pause loop ends
                else pause(m);
            }
            return true;
        case HostKey::None: return false;
    }
    return false;
}

void WindowFrontend::handle(pc::Machine& m, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: closed(m); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (host_key(m, e)) break;
            bool down = e.type == SDL_KEYDOWN;
            if (paused_ && down) break;  // a paused run takes no keys; a release still counts
            if (const char* name = pc_key_for_scancode(e.key.keysym.scancode)) keys_.key(m, name, down);
            break;
        }
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (paused_) break;
            int x = 0, y = 0;
            win_.to_frame(e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x,
                          e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y, &x, &y);
            pointer_.move(m, x, y);
            if (e.type == SDL_MOUSEMOTION) break;
            // clang-format off
        int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : -1;
            // clang-format on
            pointer_.button(m, button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST: keys_.release_all(m); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: sync_locks(m); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    bool was_fullscreen = win_.fullscreen();
                    int was_scale = win_.scale();
                    win_.resized(e.window.data1, e.window.data2);
                    if (win_.fullscreen() != was_fullscreen || win_.scale() != was_scale) window_changed_ = true;
                    repaint_ = true;
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED: repaint_ = true; break;
                case SDL_WINDOWEVENT_CLOSE: closed(m); break;
                default: break;
            }
            break;
        default: break;
    }
}

void WindowFrontend::pause(pc::Machine& m) {
    paused_ = true;
    int64_t start = pc::host_clock_ns();
    uint32_t dev = audio_dev_.load(std::memory_order_acquire);
    if (dev) SDL_PauseAudioDevice(dev, 1);
    win_.mark_paused(true);
    keys_.release_all(m);
    while (paused_ && !m.stop_pending() && !win_.destroyed()) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) handle(m, e);
        if (repaint_) {
            win_.repaint();
            repaint_ = false;
        }
    }
    paused_ = false;
    if (!win_.destroyed()) win_.mark_paused(false);
    if (dev) SDL_PauseAudioDevice(dev, 0);
    m.discount_real_time(pc::host_clock_ns() - start);
}

// The current frame as a PNG in the screenshots folder; its path on the
// terminal and, for a few seconds, in the title.
void WindowFrontend::screenshot(pc::Machine& m) {
    if (shots_dir_.empty()) shots_dir_ = screenshots_folder();
    std::string error;
    if (shots_dir_.empty()) {
        note("no screenshot: no pictures folder, and neither $XDG_DATA_HOME nor $HOME is set", false);
        return;
    }
    if (!make_dirs(shots_dir_)) {
        note("cannot make the screenshots folder " + shots_dir_ + ": " + std::strerror(errno), false);
        return;
    }
    std::string base = platform::below(shots_dir_, program_ + "-" + timestamp());
    std::string path = base + ".png";
    for (int n = 2; exists(path); ++n) path = base + "-" + std::to_string(n) + ".png";
    RgbImage img;
    m.vga().render(img.rgb, img.width, img.height);
    note(write_png(path, img, &error) ? "screenshot " + path : error, false);
}

void WindowFrontend::drain(pc::Machine& m) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(m, e);
    if (win_.destroyed()) closed(m);
}

// The display, with the driver's arrow where a program shows it; the host
// pointer stands for the cursor while the program shows none.
void WindowFrontend::show_frame(pc::Machine& m, int64_t now) {
    pc::Mouse& mouse = m.mouse();
    bool arrow = mouse.present() && mouse.cursor_counter() >= 0;
    int cursor = arrow ? mouse.x() * 4096 + mouse.y() : -1;
    if (win_.pointer_shown() == arrow) win_.show_pointer(!arrow);
    uint64_t gen = m.vga().generation();
    if (!pacer_.due(gen, cursor, now)) {
        if (repaint_) {
            win_.repaint();
            repaint_ = false;
        }
        return;
    }
    m.vga().update(win_.display());
    Window::Arrow a;
    if (arrow) a = {true, mouse.x(), mouse.y() * win_.display().height() / std::max(1, mouse.screen_height())};
    pacer_.made(gen, cursor);
    // Writes that leave the picture as it was (a pattern drawn over
    // itself, a line refreshed) cost no frame.
    if (win_.present(a)) {
        pacer_.shown(now);
        repaint_ = false;
    } else if (repaint_) {
        win_.repaint();
        repaint_ = false;
    }
}

// Reading the window's events asks the X server each time: while the
// machine runs they are read every kEventsEvery, and a wait ends early for them.
void WindowFrontend::offer_cd_music(const std::string& note, std::function<bool(std::string*)> switch_to_cd) {
    cd_music_switch_ = std::move(switch_to_cd);
    lasting_note_ = note + "; F9 switches this folder to the CD music";
    win_.set_note(lasting_note_);
}

void WindowFrontend::note(const std::string& text, bool lasting) {
    terminal().end_line();
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), printable(text, 1000).c_str());
    title_note(text, lasting);
}

void WindowFrontend::title_note(const std::string& text, bool lasting) {
    asking_ = false;
    if (lasting) lasting_note_ = text;
    note_until_ = lasting ? 0 : pc::host_clock_ns() + kNoteShown;
    win_.set_note(text);
}

// F9 once asks, a second F9 while the question shows writes GAME.INI.
void WindowFrontend::cd_music_key() {
    if (!asking_) {
        note("F9 again to write device code 4, the CD music, into GAME.INI (it plays from the next run)", false);
        asking_ = true;
        return;
    }
    asking_ = false;
    std::string error;
    if (!cd_music_switch_(&error)) {
        note("GAME.INI was not changed: " + error, false);
        return;
    }
    cd_music_switch_ = nullptr;
    note("GAME.INI now holds device code 4: the CD music plays from the next run", true);
}

// The command interpreter says "NAME is not part of this system; skipped"
// on the console, which a player who started from the desktop never sees.
void WindowFrontend::console_output(int handle, const uint8_t* bytes, size_t n) {
    TerminalFrontend::console_output(handle, bytes, n);
    static constexpr std::string_view kSkipped = " is not part of this system; skipped";
    for (size_t i = 0; i < n; ++i) {
        char c = char(bytes[i]);
        if (c != '\n' && c != '\r') {
            if (console_line_.size() < 200) console_line_ += c;
            continue;
        }
        if (console_line_.size() > kSkipped.size() && console_line_.ends_with(kSkipped)) {
            skipped_ +=
                (skipped_.empty() ? "" : ", ") + console_line_.substr(0, console_line_.size() - kSkipped.size());
            title_note("PLAY.BAT skipped " + skipped_ + ": not part of this system", false);
        }
        console_line_.clear();
    }
}

void WindowFrontend::pump(pc::Machine& m) {
    int64_t now = pc::host_clock_ns();
    if (note_until_ && now >= note_until_) {  // a passing note gives way to the lasting one
        note_until_ = 0;
        asking_ = false;
        win_.set_note(lasting_note_);
    }
    if (now - drained_at_ >= kEventsEvery) {
        drain(m);
        drained_at_ = now;
    }
    report_audio();
    queue_audio(m);
    // While machine time catches up after a wait, the frame waits for the
    // next wait (a host too slow to catch up still gets one a frame or two).
    if (m.behind() < kCatchingUp || now - pacer_.last_shown() >= 2 * FramePacer::kFrameNs) show_frame(m, now);
}

// Machine time has caught up: the frame and the sound reach the host now,
// and the wait lasts until the next frame may be shown. Timer ticks that fall
// due meanwhile run on waking, each at its own machine time; a host event
// ends the wait early.
void WindowFrontend::idle(pc::Machine& m, pc::Nanos wait) {
    int64_t now = pc::host_clock_ns();
    report_audio();
    queue_audio(m);
    show_frame(m, now);
    int64_t next_frame = pacer_.last_shown() + FramePacer::kFrameNs - now;
    wait = std::min(std::max(wait, next_frame > 0 ? next_frame : kMaxWait), kMaxWait);
    // Whole milliseconds, rounded up: waking late only lets machine time
    // fall a little behind, and one wake-up is cheaper than two.
    if (wait >= pc::kMilli) {
        if (SDL_WaitEventTimeout(nullptr, int((wait + pc::kMilli - 1) / pc::kMilli))) {
            drain(m);
            drained_at_ = pc::host_clock_ns();
        }
    } else if (wait > 50 * pc::kMicro) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }
}

}  // namespace host
