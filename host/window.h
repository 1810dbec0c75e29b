// The SDL2 window: the display scaled by a whole factor (or fullscreen with
// its aspect kept), host keys and the pointer passed to the machine in real
// time, a new frame shown only when the display changed.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/headless.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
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

    // Shows a frame of w x h RGB pixels.
    void present(const uint8_t* rgb, int w, int h);
    // Shows the last frame again (after the window was uncovered or resized).
    void repaint();
    void toggle_fullscreen();
    bool fullscreen() const { return fullscreen_; }
    int scale() const { return scale_; }
    // Size of the frame shown (the pointer is mapped onto it).
    int frame_width() const { return frame_w_; }
    int frame_height() const { return frame_h_; }
    // What the window shows, as RGB (for tests).
    bool read_pixels(std::vector<uint8_t>* rgb, int* w, int* h);

private:
    Window() = default;
    void apply_size();
    void draw();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int scale_ = 2;
    bool fullscreen_ = false;
    int frame_w_ = 0, frame_h_ = 0;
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
    void idle(pc::Machine& m, pc::Nanos until) override;

private:
    void handle(pc::Machine& m, const SDL_Event& e);
    void key(pc::Machine& m, const char* name, bool down);
    void drain(pc::Machine& m);
    void release_all(pc::Machine& m);
    void queue_audio(pc::Machine& m);

    Window& win_;
    uint64_t shown_generation_ = ~uint64_t(0);
    int64_t last_present_ns_ = 0;
    bool repaint_ = false;
    std::set<std::string> held_keys_;
    int mouse_x_ = -1, mouse_y_ = -1;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> shown_frame_;  // the frame on screen
    uint32_t audio_dev_ = 0;   // 0: no sound device
    int64_t audio_next_ = 0;   // next stream frame to queue
    std::vector<int16_t> audio_buf_;
};

}  // namespace host
