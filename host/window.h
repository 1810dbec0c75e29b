// The SDL2 window: the display scaled by a whole factor (or fullscreen with
// its aspect kept) with nearest pixels drawn by the CPU into the window's own
// surface, host keys and the pointer passed to the machine in real time, and
// only the rows that changed sent to the screen.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/frame_scaler.h"
#include "host/headless.h"

struct SDL_Window;
struct SDL_Thread;
union SDL_Event;

namespace host {

class Window {
public:
    // Opens the window, or nullptr and the reason when no display can be opened.
    static std::unique_ptr<Window> open(const std::string& title, int scale, bool fullscreen,
                                        std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows a frame of w x h RGB pixels; false when it is the one on screen.
    bool present(const uint8_t* rgb, int w, int h);
    // Shows the last frame again (after the window was uncovered or resized).
    void repaint();
    void toggle_fullscreen();
    bool fullscreen() const { return fullscreen_; }
    int scale() const { return scale_; }
    // A point of the window as a pixel of the frame shown, clamped onto it.
    void to_frame(int wx, int wy, int* fx, int* fy) const { scaler_.to_frame(wx, wy, fx, fy); }
    // What the window shows, as RGB (for tests).
    bool read_pixels(std::vector<uint8_t>* rgb, int* w, int* h);

private:
    Window() = default;
    void apply_size();
    // Draws frame rows [y0, y1) and sends them to the screen; the whole
    // window, borders included, when its surface is new.
    void show_rows(int y0, int y1);

    SDL_Window* window_ = nullptr;
    int scale_ = 2;
    bool fullscreen_ = false;
    int frame_w_ = 0, frame_h_ = 0;
    std::vector<uint8_t> shown_;  // the frame on screen, RGB
    FrameScaler scaler_;
    int surface_w_ = 0, surface_h_ = 0;  // the surface the scaler was set for
    std::vector<uint32_t> staging_;     // for a surface not of 32-bit XRGB pixels
};

// The name, as input scripts spell it, of the key with an SDL scancode; nullptr if unmapped.
const char* key_name_for_scancode(int scancode);

// Also plays the machine's sound output on the host's sound device, when
// there is one, a little ahead of machine time.
class WindowFrontend : public HeadlessFrontend {
public:
    explicit WindowFrontend(Window& w);
    ~WindowFrontend() override;
    void pump(pc::Machine& m) override;
    void idle(pc::Machine& m, pc::Nanos wait) override;
    // When the program's first frame reached the screen, by
    // pc::host_clock_ns(); 0 until then.
    int64_t first_frame_at() const { return first_frame_at_; }

private:
    void handle(pc::Machine& m, const SDL_Event& e);
    void key(pc::Machine& m, const char* name, bool down);
    void drain(pc::Machine& m);
    void release_all(pc::Machine& m);
    void queue_audio(pc::Machine& m);

    Window& win_;
    uint64_t shown_generation_ = ~uint64_t(0);
    int64_t last_present_ns_ = 0;
    int64_t first_frame_at_ = 0;
    bool repaint_ = false;
    std::set<std::string> held_keys_;
    int mouse_x_ = -1, mouse_y_ = -1;
    std::vector<uint8_t> frame_;
    void open_audio();
    SDL_Thread* audio_opener_ = nullptr;
    std::atomic<uint32_t> audio_dev_{0};  // 0: no sound device (yet)
    int64_t audio_next_ = 0;   // next stream frame to queue
    std::vector<int16_t> audio_buf_;
};

}  // namespace host
