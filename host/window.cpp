#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/host.h"
#include "pc/audio.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr int kScreenW = 640, kScreenH = 480;
constexpr int64_t kFrameNs = 16 * pc::kMilli;  // at most about 60 frames a second
constexpr pc::Nanos kMaxWait = 8 * pc::kMilli;
// Sound queued ahead of machine time, and the most the queue may hold
// before it is taken to have drifted and is started afresh.
constexpr pc::Nanos kAudioLead = 75 * pc::kMilli;
constexpr pc::Nanos kAudioMaxQueued = 250 * pc::kMilli;

struct KeyMap {
    SDL_Scancode code;
    const char* name;
};
// Host keys and the names the keyboard knows them by. The first group is what
// input scripts may use too; the rest reach the machine if its keyboard has them.
const KeyMap kKeys[] = {
    {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_KP_ENTER, "Enter"},
    {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_UP, "Up"}, {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LEFT, "Left"}, {SDL_SCANCODE_RIGHT, "Right"}, {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"}, {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_LSHIFT, "LeftShift"},
    {SDL_SCANCODE_RSHIFT, "RightShift"}, {SDL_SCANCODE_LCTRL, "LeftCtrl"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"}, {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"}, {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_END, "End"}, {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_RCTRL, "RightCtrl"}, {SDL_SCANCODE_LALT, "LeftAlt"},
    {SDL_SCANCODE_RALT, "RightAlt"}, {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_MINUS, "Minus"}, {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    {SDL_SCANCODE_GRAVE, "Grave"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_COMMA, "Comma"}, {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
};

void quit_video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

const char* key_name_for_scancode(int scancode) {
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                          "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                          "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return letters[scancode - SDL_SCANCODE_A];
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
        return digits[scancode - SDL_SCANCODE_1];
    for (const KeyMap& k : kKeys)
        if (k.code == scancode) return k.name;
    return nullptr;
}

// ---- Window -------------------------------------------------------------------

std::unique_ptr<Window> Window::open(const std::string& title, int scale, bool fullscreen,
                                     std::string* error) {
    // The window's surface in host memory (XShm on X11), not a texture: our
    // own scaling is cheaper than a software GL's, and starting no GL makes the
    // window appear sooner. SDL_FRAMEBUFFER_ACCELERATION=1 still asks for a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = SDL_GetError();
        quit_video();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window);
    // Fit the window on the desktop.
    SDL_Rect desk;
    if (SDL_GetDisplayUsableBounds(0, &desk) == 0)
        while (scale > 1 && (kScreenW * scale > desk.w || kScreenH * scale > desk.h)) --scale;
    w->scale_ = scale;
    w->fullscreen_ = fullscreen;
    w->frame_w_ = kScreenW;
    w->frame_h_ = kScreenH;
    w->shown_.assign(size_t(kScreenW) * kScreenH * 3, 0);
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  kScreenW * scale, kScreenH * scale,
                                  fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!w->window_ || !SDL_GetWindowSurface(w->window_)) {
        *error = SDL_GetError();
        return nullptr;  // the destructor closes what was opened
    }
    SDL_ShowCursor(SDL_DISABLE);  // hidden while over the window: the program draws its own
    w->repaint();
    return w;
}

Window::~Window() {
    if (window_) SDL_DestroyWindow(window_);
    quit_video();
}

void Window::apply_size() {
    if (!fullscreen_) SDL_SetWindowSize(window_, frame_w_ * scale_, frame_h_ * scale_);
    surface_w_ = surface_h_ = 0;  // set the scaler afresh on the next drawing
}

void Window::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    apply_size();
    repaint();
}

void Window::show_rows(int y0, int y1) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (!s) return;
    bool whole = false;
    if (s->w != surface_w_ || s->h != surface_h_) {
        surface_w_ = s->w, surface_h_ = s->h;
        scaler_.set(frame_w_, frame_h_, fit_frame(frame_w_, frame_h_, s->w, s->h, !fullscreen_));
        whole = true;
        y0 = 0, y1 = frame_h_;
    }
    if (SDL_LockSurface(s) != 0) return;
    bool direct = s->format->format == SDL_PIXELFORMAT_RGB888 ||
                  s->format->format == SDL_PIXELFORMAT_ARGB8888;
    uint8_t* target = static_cast<uint8_t*>(s->pixels);
    int pitch = s->pitch;
    if (!direct) {
        staging_.resize(size_t(s->w) * s->h);
        target = reinterpret_cast<uint8_t*>(staging_.data());
        pitch = s->w * 4;
    }
    if (whole)
        for (int y = 0; y < s->h; ++y) std::memset(target + size_t(y) * pitch, 0, size_t(s->w) * 4);
    scaler_.draw(shown_.data(), y0, y1, target, pitch);
    SDL_Rect band{0, 0, s->w, s->h};
    if (!whole) {
        int ty0 = 0, ty1 = 0;
        scaler_.target_rows(y0, y1, &ty0, &ty1);
        band = SDL_Rect{scaler_.viewport().x, ty0, scaler_.viewport().w, ty1 - ty0};
    }
    if (!direct && band.h > 0)
        SDL_ConvertPixels(band.w, band.h, SDL_PIXELFORMAT_ARGB8888,
                          target + size_t(band.y) * pitch + size_t(band.x) * 4, pitch,
                          s->format->format,
                          static_cast<uint8_t*>(s->pixels) + size_t(band.y) * s->pitch +
                              size_t(band.x) * s->format->BytesPerPixel,
                          s->pitch);
    SDL_UnlockSurface(s);
    if (band.h > 0) SDL_UpdateWindowSurfaceRects(window_, &band, 1);
}

bool Window::present(const uint8_t* rgb, int w, int h) {
    if (w != frame_w_ || h != frame_h_) {
        frame_w_ = w, frame_h_ = h;
        shown_.assign(rgb, rgb + size_t(w) * h * 3);
        apply_size();
        repaint();
        return true;
    }
    // Only the band of rows that changed is drawn and sent.
    const size_t row = size_t(w) * 3;
    int y0 = 0, y1 = h;
    while (y0 < h && std::memcmp(&shown_[y0 * row], rgb + y0 * row, row) == 0) ++y0;
    if (y0 == h) return false;
    while (std::memcmp(&shown_[(y1 - 1) * row], rgb + (y1 - 1) * row, row) == 0) --y1;
    std::memcpy(&shown_[y0 * row], rgb + y0 * row, (y1 - y0) * row);
    show_rows(y0, y1);
    return true;
}

void Window::repaint() {
    surface_w_ = surface_h_ = 0;
    show_rows(0, frame_h_);
}

bool Window::read_pixels(std::vector<uint8_t>* rgb, int* w, int* h) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    if (s->w != surface_w_ || s->h != surface_h_) show_rows(0, frame_h_);
    *w = s->w, *h = s->h;
    rgb->resize(size_t(*w) * *h * 3);
    if (SDL_LockSurface(s) != 0) return false;
    bool ok = SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch,
                                SDL_PIXELFORMAT_RGB24, rgb->data(), *w * 3) == 0;
    SDL_UnlockSurface(s);
    return ok;
}

// ---- WindowFrontend -----------------------------------------------------------------

// The sound device opens beside the machine: a sound server that is slow to
// answer (or to be found missing) must not hold back the first frame.
// An SDL thread, so that SDL frees what it keeps for the thread when it ends.
WindowFrontend::WindowFrontend(Window& w) : win_(w) {
    audio_opener_ = SDL_CreateThread(
        [](void* self) {
            static_cast<WindowFrontend*>(self)->open_audio();
            return 0;
        },
        "audio-open", this);
    if (!audio_opener_) open_audio();
}

void WindowFrontend::open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no sound: not an error
    SDL_AudioSpec want{}, have{};
    want.freq = pc::kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    if (dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(dev, 0);
    audio_dev_.store(dev, std::memory_order_release);
}

WindowFrontend::~WindowFrontend() {
    if (audio_opener_) SDL_WaitThread(audio_opener_, nullptr);
    if (uint32_t dev = audio_dev_.load()) {
        SDL_CloseAudioDevice(dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Keeps the device's queue filled up to a little past machine time.
void WindowFrontend::queue_audio(pc::Machine& m) {
    uint32_t dev = audio_dev_.load(std::memory_order_acquire);
    if (dev == 0) return;  // none, or not open yet
    int64_t now = pc::Audio::frame_at(m.now());
    int64_t queued = SDL_GetQueuedAudioSize(dev) / 4;
    if (queued > pc::Audio::frame_at(kAudioMaxQueued) || audio_next_ < now) {
        SDL_ClearQueuedAudio(dev);
        audio_next_ = now;  // drifted, or fell behind: start again at machine time
    }
    int64_t n = now + pc::Audio::frame_at(kAudioLead) - audio_next_;
    if (n <= 0) return;
    audio_buf_.resize(size_t(n) * 2);
    m.audio().render(audio_next_, int(n), audio_buf_.data());
    SDL_QueueAudio(dev, audio_buf_.data(), uint32_t(n * 4));
    audio_next_ += n;
}

void WindowFrontend::key(pc::Machine& m, const char* name, bool down) {
    if (down) held_keys_.insert(name);
    else if (!held_keys_.erase(name)) return;  // an up without its down (focus came back)
    const pc::KeyName* k = pc::find_key(name);
    if (!k) return;
    m.schedule(m.now(), [&m, k, down] { m.keyboard().host_key(*k, down); });
}

void WindowFrontend::release_all(pc::Machine& m) {
    auto held = held_keys_;
    for (const std::string& name : held) key(m, name.c_str(), false);
}

void WindowFrontend::handle(pc::Machine& m, const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: m.stop("window closed", kWindowClosedStatus); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        SDL_Scancode sc = e.key.keysym.scancode;
        if (sc == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
            if (down && !e.key.repeat) win_.toggle_fullscreen();
            break;
        }
        if (const char* name = key_name_for_scancode(sc)) key(m, name, down);
        break;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int x = 0, y = 0;
        win_.to_frame(e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x,
                      e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y, &x, &y);
        if (x != mouse_x_ || y != mouse_y_) {
            mouse_x_ = x, mouse_y_ = y;
            m.schedule(m.now(), [&m, x, y] { m.mouse().host_move(x, y); });
        }
        if (e.type == SDL_MOUSEMOTION) break;
        int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : -1;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (button >= 0) m.schedule(m.now(), [&m, button, down] { m.mouse().host_button(button, down); });
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_all(m);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            repaint_ = true;
        break;
    default: break;
    }
}

void WindowFrontend::drain(pc::Machine& m) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(m, e);
}

void WindowFrontend::pump(pc::Machine& m) {
    drain(m);
    queue_audio(m);
    int64_t now = pc::host_clock_ns();
    uint64_t gen = m.vga().generation();
    if (gen != shown_generation_ && now - last_present_ns_ >= kFrameNs) {
        int w = 0, h = 0;
        m.vga().render(frame_, w, h);
        shown_generation_ = gen;
        // Writes that leave the picture as it was (a pattern drawn over
        // itself, a line refreshed) cost no frame.
        if (win_.present(frame_.data(), w, h)) {
            if (first_frame_at_ == 0) first_frame_at_ = pc::host_clock_ns();
            last_present_ns_ = now;
            repaint_ = false;
        }
    } else if (repaint_) {
        win_.repaint();
        repaint_ = false;
    }
}

void WindowFrontend::idle(pc::Machine& m, pc::Nanos wait) {
    drain(m);
    wait = std::min(wait, kMaxWait);
    // Whole milliseconds, rounded up: waking late only lets machine time
    // fall a little behind, and one wake-up is cheaper than two.
    if (wait >= pc::kMilli) SDL_WaitEventTimeout(nullptr, int((wait + pc::kMilli - 1) / pc::kMilli));
    else if (wait > 50 * pc::kMicro) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

}  // namespace host
