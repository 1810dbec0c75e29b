// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window: the display scaled by the largest whole factor that fits
// (or, in fullscreen with the fit scaling, any factor with its aspect kept),
// centred, with nearest pixels drawn by the CPU into the window's own
// surface; host keys and the pointer passed to the machine in real time, and
// only the rows that changed sent to the screen. The host keys: Alt+Enter
// fullscreen, PrintScreen or Ctrl+F5 a screenshot, Pause holds the run.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/frame_scaler.h"
#include "host/headless.h"
#include "host/realtime.h"
#include "host/settings.h"
#include "pc/vga.h"

struct SDL_Window;
struct SDL_Thread;
union SDL_Event;

namespace host {

class Window {
public:
    // Opens the window, or nullptr and the reason when no display can be opened.
    static std::unique_ptr<Window> open(const std::string& title, const WindowSettings& settings, std::string* error,
                                        Aspect aspect = Aspect::FourThree);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The frame to show: brought up to date (Vga::update, or set) before present().
    pc::DisplayFrame& display() { return frame_; }
    // The driver's arrow over the frame, its tip at frame pixel (x, y).
    struct Arrow {
        bool shown = false;
        int x = 0, y = 0;
        bool operator==(const Arrow&) const = default;
    };
    // Shows what changed in display() since the last present, the arrow
    // over it; false when the window showed it already.
    bool present(const Arrow& arrow);
    bool present() { return present(Arrow{}); }
    // Shows the last frame again (after the window was uncovered or resized).
    void repaint();
    void toggle_fullscreen();
    // The window took a new size (w x h): a user's resize sets the whole
    // factor, a window manager's fullscreen is taken as Alt+Enter's.
    void resized(int w, int h);
    bool fullscreen() const { return fullscreen_; }
    int scale() const { return scale_; }
    // The settings as the window has them now.
    WindowSettings settings() const { return {scale_, fullscreen_, scaling_, {}}; }
    // The title, with a mark while the run is paused.
    void mark_paused(bool paused);
    // A note for the player after the title, outside the picture ("" for none).
    void set_note(const std::string& note);
    // Shows or hides the host's pointer over the window.
    void show_pointer(bool shown);
    bool pointer_shown() const { return pointer_shown_; }
    // True once the window was destroyed by another program.
    bool destroyed() const;
    // A point of the window as a pixel of the frame shown, clamped onto it.
    void to_frame(int wx, int wy, int* fx, int* fy) const { scaler_.to_frame(wx, wy, fx, fy); }
    // What the window shows, as RGB (for tests).
    bool read_pixels(std::vector<uint8_t>* rgb, int* w, int* h);

private:
    Window() = default;
    void apply_size();
    void update_title();
    // Draws the rows that redraw_ names (all of them when `whole`) and
    // sends them to the screen; the whole window, borders included, when
    // its surface or the frame's size is new.
    void paint(bool whole);
    void draw_row(int y, uint8_t* target, int pitch);

    SDL_Window* window_ = nullptr;
    std::string title_;
    std::string note_;
    bool paused_ = false;
    int scale_ = 2;
    bool fullscreen_ = false;
    Scaling scaling_ = Scaling::Integer;
    int64_t own_change_ns_ = 0;  // when the window last changed its own size
    bool pointer_shown_ = true;
    Aspect aspect_ = Aspect::FourThree;
    pc::DisplayFrame frame_;
    int frame_w_ = 0, frame_h_ = 0;  // the size the scaler was set for
    std::vector<bool> redraw_;       // the frame rows paint() draws
    Arrow arrow_;                    // the arrow on screen
    std::vector<uint8_t> row_buf_;   // a row with the arrow over it
    FrameScaler scaler_;
    int surface_w_ = 0, surface_h_ = 0;  // the surface the scaler was set for
    std::vector<uint32_t> staging_;      // for a surface not of 32-bit XRGB pixels
};

// Also plays the machine's sound output on the host's sound device, when
// there is one, a little ahead of machine time.
class WindowFrontend : public TerminalFrontend {
public:
    // `program` names the program in messages and screenshot names.
    WindowFrontend(Window& w, const std::string& program);
    ~WindowFrontend() override;
    // Before the program starts: the machine's lock keys as the host's are.
    void attach(pc::Machine& m);
    void pump(pc::Machine& m) override;
    // The terminal's, and what a batch file skipped noted in the title.
    void console_output(int handle, const uint8_t* bytes, size_t n) override;
    void idle(pc::Machine& m, pc::Nanos wait) override;
    // When the program's first frame reached the screen, by
    // pc::host_clock_ns(); 0 until then.
    int64_t first_frame_at() const { return pacer_.first_shown(); }
    // How many times the sound queue was started again at machine time,
    // after it drifted or fell behind (or the device opened late).
    int sound_restarts() const { return sound_.restarts(); }
    // Whether the player changed the window (size, fullscreen) during the run.
    bool window_changed() const { return window_changed_; }
    // The run's music is not part of this system (`note` says why): the
    // title says so, and F9, asked twice, runs `switch_to_cd`, which writes
    // the CD music's device code (false and why when it could not).
    void offer_cd_music(const std::string& note, std::function<bool(std::string*)> switch_to_cd);
    // A note on the terminal and in the title: for a few seconds, or
    // `lasting` until the next lasting one.
    void note(const std::string& text, bool lasting);
    // The same in the title only (the terminal has it already).
    void title_note(const std::string& text, bool lasting);

private:
    void handle(pc::Machine& m, const SDL_Event& e);
    // A host key: true if the front end took it.
    bool host_key(pc::Machine& m, const SDL_Event& e);
    void drain(pc::Machine& m);
    void sync_locks(pc::Machine& m);
    void closed(pc::Machine& m);
    // Holds the run (machine time and sound) until Pause is pressed again
    // or the window is closed.
    void pause(pc::Machine& m);
    void screenshot(pc::Machine& m);
    void show_frame(pc::Machine& m, int64_t now);
    void open_audio();
    void queue_audio(pc::Machine& m);
    void report_audio();
    void cd_music_key();

    static constexpr int64_t kNoteShown = 6'000'000'000;  // how long a passing note stays, in ns

    Window& win_;
    std::string program_;
    FramePacer pacer_;
    bool repaint_ = false;
    bool paused_ = false;
    bool window_changed_ = false;
    bool stopped_ = false;
    HeldKeys keys_;
    HostPointer pointer_;
    int64_t drained_at_ = 0;     // when the window's events were last read
    bool ctrl_f5_down_ = false;  // an F5 pressed with Ctrl, a screenshot, until released
    std::string shots_dir_;      // set at the first screenshot
    std::string lasting_note_;   // in the title when no passing note is
    int64_t note_until_ = 0;     // when the passing note gives way; 0: none shows
    bool asking_ = false;        // the F9 question shows
    std::function<bool(std::string*)> cd_music_switch_;
    std::string console_line_;  // the console's line being written
    std::string skipped_;       // the programs the interpreter skipped, for the title

    SDL_Thread* audio_opener_ = nullptr;
    std::atomic<uint32_t> audio_dev_{0};  // 0: no sound device (yet)
    std::atomic<bool> audio_failed_{false};
    std::mutex audio_error_mutex_;
    std::string audio_error_;  // why there is no sound, once known
    bool audio_reported_ = false;
    SoundQueue sound_;
};

}  // namespace host
