#include "host/host.h"

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "host/gif_recorder.h"
#include "host/headless.h"
#include "host/hints.h"
#include "host/input_script.h"
#include "host/options.h"
#include "host/png_io.h"
#include "host/report.h"
#include "host/settings.h"
#include "host/video_recorder.h"
#include "host/wav_recorder.h"
#include "host/window.h"
#include "pc/console.h"
#include "pc/cue.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr int kUsageStatus = 2;

// What --help says of the program (describe_program).
std::string g_purpose, g_dos_options;

std::string base_name(const char* path) {
    std::string s = path ? path : "program";
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Screenshots asked for by options and the script; each is taken once, at
// its time or, if the run ends first, of the final display.
class Shots {
public:
    Shots(const std::string& prog) : prog_(prog) {}
    void add(pc::Machine& m, const Shot& s) {
        entries_.push_back({s, false});
        Entry* e = &entries_.back();
        m.schedule(s.at, [this, &m, e] { take(m, *e); });
    }
    // Takes the shots that the run ended before.
    void finish(pc::Machine& m) {
        for (Entry& e : entries_) {
            if (e.taken) continue;
            std::fprintf(stderr, "%s: shot %s at %s: the run ended at %s; taking the final display\n",
                         prog_.c_str(), e.shot.file.c_str(), format_seconds(e.shot.at).c_str(),
                         format_seconds(m.now()).c_str());
            take(m, e);
        }
    }
    bool failed() const { return failed_; }

private:
    struct Entry {
        Shot shot;
        bool taken;
    };
    void take(pc::Machine& m, Entry& e) {
        e.taken = true;
        RgbImage img;
        m.vga().render(img.rgb, img.width, img.height);
        std::string error;
        if (!write_png(e.shot.file, img, &error)) {
            std::fprintf(stderr, "%s: %s\n", prog_.c_str(), error.c_str());
            failed_ = true;
        }
    }
    std::string prog_;
    std::deque<Entry> entries_;  // stable addresses for the scheduled callbacks
    bool failed_ = false;
};

struct Prepared {
    Options opts;
    std::vector<ScriptEvent> script;
};

// Options, folders, script and output places, all checked before anything runs.
// Returns -1 to go on, else the exit status.
int prepare(const std::string& prog, int argc, char** argv, Prepared* p) {
    std::string error;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto fail = [&](const std::string& msg) {
        std::fprintf(stderr, "%s: %s\n", prog.c_str(), msg.c_str());
        return kUsageStatus;
    };
    if (!parse_options(args, &p->opts, &error)) return fail(error);
    if (p->opts.help) {
        std::fputs(usage(prog, g_purpose, g_dos_options, settings_path()).c_str(), stdout);
        return 0;
    }
    if (p->opts.version) {
        std::printf("%s %s\n", prog.c_str(), kVersion);
        return 0;
    }
    if (!check_paths(p->opts, &error)) return fail(error);
    if (!p->opts.cd.empty() && !pc::load_cue(p->opts.cd, &error)) return fail(error);
    if (!p->opts.input.empty()) {
        if (!load_script(p->opts.input, &p->script, &error)) return fail(error);
        for (const ScriptEvent& e : p->script)
            if (e.kind == ScriptEvent::Shot && !check_output_file(e.file, "screenshot", &error))
                return fail(p->opts.input + ":" + std::to_string(e.line) + ": " + error);
    }
    return -1;
}

// The window's settings for this run: the settings file's, then the options.
WindowSettings window_settings(const std::string& prog, const Options& o, const std::string& file,
                               WindowSettings* remembered) {
    std::string warning;
    if (!file.empty()) load_settings(file, remembered, &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s: %s\n", prog.c_str(), warning.c_str());
    WindowSettings s = *remembered;
    if (o.scale_given) s.scale = o.window.scale;
    if (o.fullscreen_given) s.fullscreen = o.window.fullscreen;
    if (o.scaling_given) s.scaling = o.window.scaling;
    return s;
}

// What the player changed in the window is remembered for the next run;
// the file is written when that changed it, or when there is none yet.
void remember_window(const std::string& prog, const Window& w, bool changed, WindowSettings remembered,
                     const std::string& file) {
    if (file.empty()) return;
    struct stat st;
    bool missing = stat(file.c_str(), &st) != 0;
    if (changed) {
        WindowSettings now = w.settings();
        remembered.fullscreen = now.fullscreen;
        if (!now.fullscreen) remembered.scale = now.scale;
    }
    if (!changed && !missing) return;
    std::string error;
    if (!save_settings(file, remembered, &error)) std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
}

void schedule_script(pc::Machine& m, const std::vector<ScriptEvent>& script, Shots& shots) {
    for (const ScriptEvent& e : script) {
        if (e.kind == ScriptEvent::Shot) shots.add(m, Shot{e.at, e.file});
        else m.schedule(e.at, [&m, e] { deliver_input(m, e); });
    }
}

}  // namespace

void describe_program(const std::string& purpose, const std::string& dos_options) {
    g_purpose = purpose;
    g_dos_options = dos_options;
}

int run(int argc, char** argv, const std::string& name, pc::ProgramMain entry,
        std::function<void(pc::Machine&)> after) {
    // The first run counts from the process's exec; later runs in the same
    // process (the tests) from their own start.
    static bool first_run = true;
    const int64_t started = std::exchange(first_run, false) ? process_started_ns() : pc::host_clock_ns();
    std::string prog = base_name(argc > 0 ? argv[0] : nullptr);
    Prepared p;
    if (int status = prepare(prog, argc, argv, &p); status >= 0) return status;
    const Options& o = p.opts;

    std::unique_ptr<Window> window;
    WindowSettings remembered;  // the settings file's
    const std::string settings_file = settings_path();
    if (!o.headless) {
        std::string error;
        window = Window::open(prog, window_settings(prog, o, settings_file, &remembered), &error, o.aspect);
        if (!window) {
            std::fprintf(stderr, "%s: cannot open a window: %s (use --headless to run without one)\n",
                         prog.c_str(), error.c_str());
            return kUsageStatus;
        }
    }

    SignalStop signals;
    pc::MachineConfig cfg;
    cfg.data_dir = o.data_dir;
    cfg.drive_b = o.drive_b;
    cfg.realtime = window || o.realtime;
    cfg.mouse = o.mouse;
    cfg.mem_kb = o.mem_kb;
    cfg.cd_cue = o.cd;
    pc::Machine m(cfg);
    m.make_current();
    // The machine's notes are warnings; after the user closed the window,
    // what the unfinished program left behind is shown only when asked for.
    m.console().set_note_sink([&m, &prog, verbose = o.verbose](const std::string& note) {
        const pc::RunStopped* s = m.stopping();
        if (s && s->status == kWindowClosedStatus && !verbose) return;
        std::fprintf(stderr, "%s: warning: %s\n", prog.c_str(), note.c_str());
    });
    // The programs that play the opening take its music from the disc only
    // with a CD device code in GAME.INI.
    if (!o.cd.empty() && name != "SETUP")
        if (std::string hint = cd_device_hint(o.data_dir); !hint.empty())
            std::fprintf(stderr, "%s: %s\n", prog.c_str(), hint.c_str());
    std::unique_ptr<TerminalFrontend> fe;
    if (window) {
        auto wfe = std::make_unique<WindowFrontend>(*window, prog);
        wfe->attach(m);
        fe = std::move(wfe);
    } else {
        fe = std::make_unique<TerminalFrontend>();
    }
    m.set_frontend(fe.get());

    Shots shots(prog);
    for (const Shot& s : o.shots) shots.add(m, s);
    schedule_script(m, p.script, shots);
    std::optional<GifRecorder> gif;
    std::optional<VideoRecorder> video;
    if (VideoRecorder::wants(o.record)) video.emplace(o.record, o.record_scale).attach(m);
    else if (!o.record.empty()) gif.emplace(o.record).attach(m);
    std::optional<WavRecorder> wav;
    if (!o.audio.empty()) wav.emplace(o.audio).attach(m);
    if (o.headless || o.limit_given)
        m.schedule(o.limit, [&m, &o] { m.stop("time limit reached at " + format_seconds(o.limit), 124); });

    ReportInput outcome;
    int status = run_noting_end(m, name, entry, o.dos_args, outcome);
    fe->terminal().flush();
    if (window) {
        auto* wfe = static_cast<WindowFrontend*>(fe.get());
        if (int64_t at = wfe->first_frame_at())
            outcome.first_frame_ms = double(at - started) / 1e6;
        outcome.sound_restarts = wfe->sound_restarts();
        remember_window(prog, *window, wfe->window_changed(), remembered, settings_file);
    }
    if (outcome.stopped) std::fprintf(stderr, "%s: stopped: %s\n", prog.c_str(), outcome.stopped->why.c_str());
    if (outcome.result && outcome.result->status != 0)
        if (std::string hint = file_hint(m, o.data_dir, o.drive_b); !hint.empty())
            std::fprintf(stderr, "%s: %s\n", prog.c_str(), hint.c_str());
    outcome.exit_status = status;

    bool outputs_ok = true;
    shots.finish(m);
    outputs_ok = !shots.failed();
    std::string error;
    if (gif && !gif->finish(m.now(), &error)) {
        std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
        outputs_ok = false;
    }
    if (video && !video->finish(m, m.now(), &error)) {
        std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
        outputs_ok = false;
    }
    if (wav && !wav->finish(m, m.now(), &error)) {
        std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
        outputs_ok = false;
    }
    if (!o.report.empty() && !write_report(o.report, m, outcome, &error)) {
        std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
        outputs_ok = false;
    }
    if (after) after(m);
    if (int sig = SignalStop::caught()) return 128 + sig;  // as the shell reports a signal
    return outputs_ok ? status : kUsageStatus;
}

}  // namespace host
