// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's front end: a program runs on the machine inside the
// browser tab. Frames go to the page's canvas and the sound to its Web Audio
// worklet; keys, the mouse and input-script lines come in from the page. The
// machine's waits sleep through Asyncify, giving the tab back to the browser,
// so the page stays responsive and the machine costs nothing while it waits.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/hints.h"
#include "host/input_script.h"
#include "host/options.h"
#include "host/realtime.h"
#include "host/report.h"
#include "pc/audio.h"
#include "pc/cue.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/vga.h"
#include "play/program_table.h"
#include "web/dom_keys.h"

// ---- the page's side (page.js provides these on the module) -----------------------

// The frame `rgba` (w x h) of which rows [first, first + rows) changed; the
// page draws them straight from the module's memory.
EM_JS(void, js_present, (const uint32_t* rgba, int w, int h, int first, int rows), {
    Module.pcPresent(new Uint8ClampedArray(HEAPU8.buffer, rgba + first * w * 4, rows * w * 4), w, h, first, rows);
});
EM_JS(void, js_shot, (const char* name, const uint32_t* rgba, int w, int h),
      { Module.pcShot(UTF8ToString(name), HEAPU8.slice(rgba, rgba + w * h * 4), w, h); });
// Stereo frames the page's sound output holds and has not played yet; -1
// while it has not started (browsers start sound only after a click or key).
EM_JS(int, js_audio_queued, (), { return Module.pcAudioQueued(); });
EM_JS(void, js_audio_reset, (), { Module.pcAudioReset(); });
EM_JS(void, js_audio_send, (double first, const int16_t* samples, int frames),
      { Module.pcAudioSend(first, HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2)); });
EM_JS(void, js_first_frame, (), { Module.pcFirstFrame(); });

namespace {

constexpr int64_t kSliceNs = 12 * pc::kMilli;        // longest stretch without giving the tab back
constexpr pc::Nanos kVirtualTick = 10 * pc::kMilli;  // virtual clock: how often to look at host time
constexpr int kMinSleepMs = 30;
// While the display has not changed for kStillNs, the machine sleeps at
// least kStillSleepMs: each wake-up of the tab costs far more than the
// machine's work, and a still picture needs none.
constexpr int kStillSleepMs = 33;
constexpr int64_t kStillNs = 250 * pc::kMilli;
constexpr pc::Nanos kVirtualLimit = 600 * pc::kSecond;  // as a headless run's default --limit
// Sound sent ahead of machine time: topped up to 140 ms when less than 75 ms
// is left, so that it goes in blocks of about 65 ms (each message wakes the
// sound thread) and lasts through two of the machine's shortest sleeps that
// a loaded browser made late; the most the page may hold before it is taken
// to have drifted is the window's.
constexpr host::SoundQueue::Lead kAudioLead{75 * pc::kMilli, 140 * pc::kMilli, 250 * pc::kMilli};
constexpr int kUsageStatus = 2;
constexpr int kPausedSleepMs = 100;

// The page's sound output (its worklet's queue).
class PageSoundOut : public host::SoundOut {
public:
    int64_t queued() override { return js_audio_queued(); }
    void clear() override { js_audio_reset(); }
    void send(int64_t first, const int16_t* samples, int frames) override {
        js_audio_send(double(first), samples, frames);
    }
};

class WebFrontend : public host::TerminalFrontend {
public:
    explicit WebFrontend(bool realtime) : realtime_(realtime), sound_(kAudioLead) { last_yield_ = pc::host_clock_ns(); }

    void pump(pc::Machine& m) override {
        hold_while_paused(m);
        present(m);
        if (realtime_) sound_.top_up(m, sound_out_);
        if (pc::host_clock_ns() - last_yield_ >= kSliceNs) sleep_ms(0);
    }
    // Sleeps a display frame at least: every wake-up of a tab costs the
    // browser far more than the machine's work, and machine time catches up
    // on what fell due meanwhile, each event at its own time.
    void idle(pc::Machine& m, pc::Nanos wait) override {
        hold_while_paused(m);
        present(m);
        bool still = pc::host_clock_ns() - pacer_.last_shown() >= kStillNs;
        sleep_ms(std::max(still ? kStillSleepMs : kMinSleepMs, int((wait + pc::kMilli - 1) / pc::kMilli)));
    }
    // Virtual clock: a tick in machine time that gives the tab back now and then.
    void tick(pc::Machine& m) {
        if (pc::host_clock_ns() - last_yield_ >= kSliceNs) {
            present(m);
            sleep_ms(0);
        }
        m.schedule(m.now() + kVirtualTick, [this, &m] { tick(m); });
    }
    // Host input: held keys, so that an up never comes without its down.
    host::HeldKeys& keys() { return keys_; }
    int64_t first_frame_at() const { return pacer_.first_shown(); }
    int sound_restarts() const { return sound_.restarts(); }
    // The page's Pause: asked for from outside, held at the machine's next
    // slice or wait.
    void set_paused(bool paused) { pause_asked_ = paused; }

private:
    // As the window's Pause key: machine time stands still (the time held is
    // taken out of real time), held keys go up; the page stops the sound.
    void hold_while_paused(pc::Machine& m) {
        if (!pause_asked_ || !realtime_) return;
        int64_t start = pc::host_clock_ns();
        keys_.release_all(m);
        while (pause_asked_ && !m.stop_pending()) sleep_ms(kPausedSleepMs);
        m.discount_real_time(pc::host_clock_ns() - start);
    }
    void sleep_ms(int ms) {
        emscripten_sleep(unsigned(ms));
        last_yield_ = pc::host_clock_ns();
    }
    // Sends the rows that changed since the last frame shown (one band, from
    // the first changed row to the last): the VGA renders again only the
    // lines whose memory changed, and only the band is made RGBA; the page
    // redraws only those rows.
    void present(pc::Machine& m) {
        int64_t now = pc::host_clock_ns();
        uint64_t gen = m.vga().generation();
        if (!pacer_.due(gen, -1, now)) return;
        pacer_.made(gen, -1);
        m.vga().update(display_);
        const int w = display_.width(), h = display_.height();
        const bool all = display_.resized() || display_.recoloured();
        int first = 0, end = h;
        if (!all) {
            while (first < end && display_.source(first) == first) ++first;
            while (end > first && display_.source(end - 1) == end - 1) --end;
            if (first == end) return;  // drawn over itself: no new frame
        }
        rgba_.resize(size_t(w) * size_t(h));
        uint32_t colours[16];
        for (int i = 0; i < 16; ++i) {  // 0xFFRRGGBB as the bytes R, G, B, A
            const uint32_t c = display_.colours()[i];
            colours[i] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
        }
        for (int y = first; y < end; ++y) {
            const uint8_t* codes = display_.row(y);
            uint32_t* out = rgba_.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) out[x] = colours[codes[x] & 15];
        }
        js_present(rgba_.data(), w, h, first, end - first);
        bool first_frame = pacer_.first_shown() == 0;
        pacer_.shown(now);
        if (first_frame) js_first_frame();
    }
    bool realtime_;
    bool pause_asked_ = false;
    int64_t last_yield_ = 0;
    host::FramePacer pacer_;
    pc::DisplayFrame display_;    // the colour codes shown
    std::vector<uint32_t> rgba_;  // the same as RGBA words, for the page
    host::HeldKeys keys_;
    PageSoundOut sound_out_;
    host::SoundQueue sound_;
};

// The run in progress: the page's input reaches it between the machine's slices.
struct Run {
    pc::Machine* machine = nullptr;
    WebFrontend* frontend = nullptr;
    int64_t started = 0;
    host::HostPointer pointer;
};
Run g_run;
std::string g_report;
std::string g_hint;
std::vector<uint32_t> g_frame;  // RGBA words of a shot or of web_frame()

std::vector<std::string> split_args(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Script shots are kept by the page under their file names.
void take_shot(pc::Machine& m, const std::string& name) {
    int w = 0, h = 0;
    m.vga().render_rgba(g_frame, w, h);
    js_shot(name.c_str(), g_frame.data(), w, h);
}

int fail(const std::string& prog, const std::string& msg) {
    std::fprintf(stderr, "%s: %s\n", prog.c_str(), msg.c_str());
    return kUsageStatus;
}

}  // namespace

extern "C" {

// Runs `program` ("setup", "opening" or "play") on drive C: at `data_dir`
// with the disc `cue` (empty: no drive) and the input script `script`;
// returns its exit status when it has ended. The same outcome as the native
// programs': 2 for a bad disc or script, 124 at a virtual run's time limit.
EMSCRIPTEN_KEEPALIVE int web_run(const char* program, const char* args, const char* data_dir, const char* cue,
                                 int virtual_clock, const char* script) {
    std::string prog = program;
    const play::ProgramEntry* chosen = play::find_program(prog);
    if (!chosen) return fail("page", "no program '" + prog + "'");
    host::Program p = chosen->make();
    std::vector<std::string> dos_args = p.leading_args;
    for (std::string& a : split_args(args)) dos_args.push_back(std::move(a));
    std::string error;
    if (*cue && !pc::load_cue(cue, &error)) return fail(prog, error);
    // As natively: a disc whose music GAME.INI's device code does not play.
    if (*cue && p.disc_hint)
        if (std::string hint = p.disc_hint(data_dir); !hint.empty())
            std::fprintf(stderr, "%s: %s\n", prog.c_str(), hint.c_str());
    std::vector<host::ScriptEvent> events;
    if (*script && !host::parse_script(script, "input", &events, &error)) return fail(prog, error);

    pc::MachineConfig cfg;
    cfg.data_dir = data_dir;
    cfg.realtime = !virtual_clock;
    cfg.cd_cue = cue;
    pc::Machine m(cfg);
    m.make_current();
    WebFrontend fe(cfg.realtime);
    m.set_frontend(&fe);
    g_run = Run{};
    g_run.machine = &m;
    g_run.frontend = &fe;
    g_run.started = pc::host_clock_ns();

    for (const host::ScriptEvent& e : events) {
        if (e.kind == host::ScriptEvent::Shot) m.schedule(e.at, [&m, e] { take_shot(m, e.file); });
        else m.schedule(e.at, [&m, e] { host::deliver_input(m, e); });
    }
    if (virtual_clock) {
        fe.tick(m);
        m.schedule(kVirtualLimit,
                   [&m] { m.stop("time limit reached at " + host::format_seconds(kVirtualLimit), 124); });
    }

    host::ReportInput outcome;
    int status = host::run_noting_end(m, p.name, p.entry, dos_args, outcome);
    fe.terminal().flush();
    if (outcome.stopped) std::fprintf(stderr, "%s: stopped: %s\n", prog.c_str(), outcome.stopped->why.c_str());
    if (int64_t at = fe.first_frame_at()) outcome.first_frame_ms = double(at - g_run.started) / 1e6;
    if (cfg.realtime) outcome.sound_restarts = fe.sound_restarts();
    g_report = host::make_report(m, outcome);
    // As natively: none after a run that was stopped, and after one that
    // ended 0 only for a file it looked for and did not find.
    g_hint = outcome.result && !outcome.stopped ? host::file_hint(m, data_dir, "", outcome.result->status != 0) : "";
    g_run = Run{};
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The report of the last run that ended (JSON), empty before.
EMSCRIPTEN_KEEPALIVE const char* web_report() { return g_report.c_str(); }

// After a program's message about a file: the line that says which file,
// where it was looked for and what to do; empty otherwise.
EMSCRIPTEN_KEEPALIVE const char* web_hint() { return g_hint.c_str(); }

// The page's Pause button: machine time and sound stop while `paused` is 1.
EMSCRIPTEN_KEEPALIVE void web_pause(int paused) {
    if (g_run.frontend) g_run.frontend->set_paused(paused != 0);
}

// Machine time of the run in progress in milliseconds; -1 when none runs.
EMSCRIPTEN_KEEPALIVE double web_machine_ms() { return g_run.machine ? double(g_run.machine->now()) / 1e6 : -1; }

// The display as it is now, RGBA; its size in *w, *h (0 when nothing runs).
EMSCRIPTEN_KEEPALIVE const uint8_t* web_frame(int* w, int* h) {
    *w = *h = 0;
    if (!g_run.machine) return nullptr;
    g_run.machine->vga().render_rgba(g_frame, *w, *h);
    return reinterpret_cast<const uint8_t*>(g_frame.data());
}

// One line of the input-script language; its time counts from now ("+0"
// when it has none: "key Enter"). False and the message for a bad line.
EMSCRIPTEN_KEEPALIVE int web_input(const char* line) {
    if (!g_run.machine) return 0;
    pc::Machine& m = *g_run.machine;
    std::string text = line;
    size_t first = text.find_first_not_of(" \t");
    bool timed = first != std::string::npos && (text[first] == '+' || (text[first] >= '0' && text[first] <= '9'));
    bool relative = !timed || text[first] == '+';
    if (!timed) text = "+0 " + text;
    std::vector<host::ScriptEvent> events;
    std::string error;
    if (!host::parse_script(text, "input", &events, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    for (const host::ScriptEvent& e : events) {
        pc::Nanos at = relative ? m.now() + e.at : std::max(e.at, m.now());
        if (e.kind == host::ScriptEvent::Shot) m.schedule(at, [&m, e] { take_shot(m, e.file); });
        else m.schedule(at, [&m, e] { host::deliver_input(m, e); });
    }
    return 1;
}

// A browser key (KeyboardEvent.code) went down or up; false if the machine has no such key.
EMSCRIPTEN_KEEPALIVE int web_key(const char* code, int down) {
    const char* name = web::key_name_for_dom_code(code);
    if (!name || !g_run.machine) return name != nullptr;
    g_run.frontend->keys().key(*g_run.machine, name, down != 0);
    return 1;
}

// The page lost the keyboard: every held key goes up.
EMSCRIPTEN_KEEPALIVE void web_release_keys() {
    if (g_run.machine) g_run.frontend->keys().release_all(*g_run.machine);
}

// The pointer at frame pixel (x, y); button 0 left, 1 right, -1 none.
EMSCRIPTEN_KEEPALIVE void web_mouse(int x, int y, int button, int down) {
    if (!g_run.machine) return;
    pc::Machine& m = *g_run.machine;
    g_run.pointer.move(m, x, y);
    g_run.pointer.button(m, button, down != 0);
}

// Ends the run in progress at its next safe point (another folder was opened).
EMSCRIPTEN_KEEPALIVE void web_stop(const char* why) {
    if (g_run.machine) g_run.machine->stop(why, 0);
}

// As the window's F9, for `program`'s run on `data_dir`: the note when
// GAME.INI asks for music this system does not have ("" otherwise), and the
// switch to the CD music, which returns "" when GAME.INI was written, else why not.
EMSCRIPTEN_KEEPALIVE const char* web_music_note(const char* program, const char* data_dir) {
    static std::string note;
    const play::ProgramEntry* chosen = play::find_program(program);
    host::Program p = chosen ? chosen->make() : host::Program{};
    note = p.music_note ? p.music_note(data_dir) : "";
    return note.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_cd_music(const char* program, const char* data_dir) {
    static std::string error;
    error.clear();
    const play::ProgramEntry* chosen = play::find_program(program);
    host::Program p = chosen ? chosen->make() : host::Program{};
    if (!p.switch_to_cd_music) error = "the program plays no CD music";
    else if (!p.switch_to_cd_music(data_dir, &error) && error.empty()) error = "it could not be written";
    return error.c_str();
}

}  // extern "C"
