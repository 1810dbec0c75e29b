// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "host/atomic_file.h"
#include "host/game_folder.h"
#include "host/gif_recorder.h"
#include "host/headless.h"
#include "host/hints.h"
#include "host/input_script.h"
#include "host/message_screen.h"
#include "host/options.h"
#include "host/png_io.h"
#include "host/report.h"
#include "host/script_stream.h"
#include "host/settings.h"
#include "host/terminal.h"
#include "host/video_recorder.h"
#include "host/wav_recorder.h"
#include "host/window.h"
#include "pc/console.h"
#include "pc/cue.h"
#include "pc/dos_files.h"
#include "pc/dos_kernel.h"
#include "pc/keyboard.h"
#include "pc/temporaries.h"
#include "pc/vga.h"
#include "platform/process.h"

namespace host {

namespace {

constexpr int kUsageStatus = 2;

// One line on the standard error stream, "PROG: TEXT": what came from outside
// (names, lines of files) with its control bytes shown, never acted on.
void say(const std::string& prog, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", printable(prog, 400).c_str(), printable(text, 4000).c_str());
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
            say(prog_, "shot " + e.shot.file + " at " + format_seconds(e.shot.at) + ": the run ended at " +
                           format_seconds(m.now()) + "; taking the final display");
            take(m, e);
        }
    }
    bool failed() const { return failed_; }
    bool out_of_memory() const { return out_of_memory_; }

private:
    struct Entry {
        Shot shot;
        bool taken;
    };
    void take(pc::Machine& m, Entry& e) {
        e.taken = true;
        std::string error;
        try {
            RgbImage img;
            m.vga().render(img.rgb, img.width, img.height);
            if (write_png(e.shot.file, img, &error)) return;
        } catch (const std::bad_alloc&) {
            error = "cannot write " + e.shot.file + ": out of memory";
            out_of_memory_ = true;
        }
        say(prog_, error);
        failed_ = true;
    }
    std::string prog_;
    std::deque<Entry> entries_;  // stable addresses for the scheduled callbacks
    bool failed_ = false, out_of_memory_ = false;
};

struct Prepared {
    Options opts;
    std::vector<ScriptEvent> script;
    std::unique_ptr<ScriptStream> stream;  // a script read as it comes, instead of `script`
    std::string disc_note;                 // the disc found in the game folder, said when the run starts
};

// "keys.txt:3", where a script line is.
std::string script_place(const std::string& script, int line) {
    return (script == "-" ? std::string("standard input") : printable(script)) + ":" + std::to_string(line);
}

// Every file the run will write: the options' and the script's shots.
std::vector<OutputFile> run_outputs(const Prepared& p) {
    std::vector<OutputFile> out = option_outputs(p.opts);
    for (const ScriptEvent& e : p.script)
        if (e.kind == ScriptEvent::Shot)
            out.push_back({"the screenshot of " + script_place(p.opts.input, e.line), e.file});
    return out;
}

// The options; -1 to go on, else the exit status (after --help, say).
int parse(const std::string& prog, const Program& program, int argc, char** argv, Prepared* p) {
    std::string error;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!parse_options(args, &p->opts, &error)) {
        say(prog, error);
        return kUsageStatus;
    }
    if (p->opts.help) {
        std::fputs(usage(prog, program.purpose, program.dos_options, settings_path()).c_str(), stdout);
        return 0;
    }
    if (p->opts.version) {
        std::printf("%s %s\n", prog.c_str(), kVersion);
        return 0;
    }
    return -1;
}

// Folders, disc, script and output places, all checked before anything runs.
// Returns -1 to go on, else the exit status. A program that plays the disc
// finds it in the game folder when no --cd names one.
int check(const std::string& prog, const Program& program, Prepared* p) {
    std::string error;
    auto fail = [&](const std::string& msg) {
        say(prog, msg);
        return kUsageStatus;
    };
    if (!check_paths(p->opts, &error)) return fail(error);
    if (p->opts.cd.empty() && program.plays_disc) {
        std::string note;
        p->opts.cd = find_cue_sheet(p->opts.data_dir, &note);
        p->disc_note = p->opts.cd.empty() ? note : "the disc in the CD-ROM drive: " + p->opts.cd;
    }
    // The sheet's own text may be quoted in the message.
    if (!p->opts.cd.empty() && !pc::load_cue(p->opts.cd, &error)) return fail(printable(error, 400));
    if (!p->opts.input.empty() && ScriptStream::wanted(p->opts.input)) {
        p->stream = std::make_unique<ScriptStream>();
        if (!p->stream->open(p->opts.input, &error)) return fail(error);
    } else if (!p->opts.input.empty()) {
        if (!load_script(p->opts.input, &p->script, &error)) return fail(error);
        for (const ScriptEvent& e : p->script)
            if (e.kind == ScriptEvent::Shot && !check_output_file(e.file, "screenshot", &error))
                return fail(script_place(p->opts.input, e.line) + ": " + error);
    }
    if (!check_clashes(p->opts, run_outputs(*p), &error, program.writes)) return fail(error);
    return -1;
}

// The game folder the settings file remembers (one dropped onto the window), or "".
std::string remembered_game_folder(const std::string& file) {
    if (file.empty()) return "";
    WindowSettings s;
    std::string warning;
    load_settings(file, &s, &warning);
    return s.game_folder;
}

// The last lines the program wrote on its text screen, for the window.
std::string last_lines(const std::string& raw, size_t count) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : raw) {
        if (c == '\n') lines.push_back(line), line.clear();
        else if (static_cast<unsigned char>(c) >= 0x20) line += c;  // a bell or a carriage return draws nothing
    }
    lines.push_back(line);
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    std::string out;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

// The window's settings for this run: the settings file's, then the options.
WindowSettings window_settings(const std::string& prog, const Options& o, const std::string& file,
                               WindowSettings* remembered) {
    std::string warning;
    if (!file.empty()) load_settings(file, remembered, &warning);
    for (size_t at = 0; at < warning.size();) {  // one warning a line
        size_t end = std::min(warning.find('\n', at), warning.size());
        say(prog, "warning: " + warning.substr(at, end - at));
        at = end + 1;
    }
    WindowSettings s = *remembered;
    if (o.scale_given) s.scale = o.window.scale;
    if (o.fullscreen_given) s.fullscreen = o.window.fullscreen;
    if (o.scaling_given) s.scaling = o.window.scaling;
    return s;
}

// What the player changed in the window is remembered for the next run;
// the file is written only when that changed a setting.
void remember_window(const std::string& prog, const Options& o, const Window& w, bool changed,
                     const WindowSettings& remembered, const std::string& file) {
    if (file.empty() || !changed) return;
    WindowSettings now = w.settings(), kept = remembered;
    kept.fullscreen = now.fullscreen;
    if (!now.fullscreen) kept.scale = now.scale;
    if (kept == remembered) return;
    std::string error;
    // The settings file is an output too: a link to a game file is not followed.
    if (!check_clashes(o, {{"the window settings", file}}, &error) || !save_settings(file, kept, &error))
        say(prog, "warning: " + error);
}

// The machine's notes are warnings, each on a line of its own. After the
// run was stopped (the window closed, a signal, the time limit), what the
// unfinished program left behind is shown only when asked for.
void show_notes(pc::Machine& m, const std::string& prog, bool verbose, Terminal& terminal) {
    m.console().set_note_sink([&m, &prog, verbose, &terminal](const std::string& note) {
        if (m.stopping() && !verbose) return;
        terminal.end_line();
        // A note may quote a program's or a file's text (a DOS name, a track's).
        errno = 0;
        std::fprintf(stderr, "%s: warning: %s\n", prog.c_str(), printable(note, 400).c_str());
        // Nobody reads the messages any more (`2>&1 | head`): the run ends as on a closed output.
        if (std::fflush(stderr) != 0 && errno == EPIPE) pc::Machine::stop_on_signal(platform::kSignalBrokenPipe);
    });
}

// A headless run's keys are its script's: after the last one none comes (a
// batch file's PAUSE then goes on).
void schedule_script(pc::Machine& m, const std::vector<ScriptEvent>& script, Shots& shots, bool headless) {
    pc::Nanos last_key = -1;
    for (const ScriptEvent& e : script) {
        if (e.kind == ScriptEvent::Shot) shots.add(m, Shot{e.at, e.file});
        else m.schedule(e.at, [&m, e] { deliver_input(m, e); });
        if (e.kind == ScriptEvent::KeyDown) last_key = std::max(last_key, e.at);
    }
    if (headless) m.keyboard().set_host_keys_until(last_key);
}

// Without --data: the game folder found, or (in a window) one the player
// drops or makes on the message screen. -1 to go on, else the exit status.
// Folders named but passed over go in *passed, for the window's title.
int choose_game_folder(const std::string& prog, Options& o, const std::string& settings_file,
                       WindowSettings& remembered, std::unique_ptr<Window>& window,
                       const std::function<bool()>& open_window, std::string* passed) {
    GameFolderSearch search = find_game_folder(remembered_game_folder(settings_file));
    if (!search.found.empty()) {
        o.data_dir = search.found;
        *passed = passed_over(search);
        if (!passed->empty()) say(prog, *passed);
        if (search.places.size() > 1)
            say(prog, "the game folder: " + search.found + " (" + search.places.back().where + ")");
        return -1;
    }
    std::string message = not_found_message(prog, search);
    std::fputs(message.c_str(), stderr);
    if (o.headless || !open_window()) return 1;
    std::string folder = ask_for_game_folder(*window, prog, message);
    if (folder.empty()) return 1;
    o.data_dir = folder;
    // A dropped folder is remembered; a demo folder made here is found anyway.
    if (holds_game_files(folder) && folder != user_game_folder() && folder != remembered.game_folder) {
        remembered.game_folder = folder;
        std::string error;
        if (!save_settings(settings_file, remembered, &error)) say(prog, error);
    }
    return -1;
}

// The run's recordings: a GIF or a video, and the sound.
struct Recorders {
    std::optional<GifRecorder> gif;
    std::optional<VideoRecorder> video;
    std::optional<WavRecorder> wav;
};

// The video encoders start before the machine does: one that cannot start
// refuses the run, not spoils its end. False when the run is refused.
bool open_video(const std::string& prog, const Options& o, Recorders& rec) {
    if (!VideoRecorder::wants(o.record)) return true;
    std::string error, note;
    if (!rec.video.emplace(o.record, o.record_scale, o.verbose).open(&error, &note)) {
        say(prog, error);
        return false;
    }
    if (!note.empty()) say(prog, o.record + ": " + note);
    return true;
}

void attach_recorders(pc::Machine& m, const Options& o, Recorders& rec) {
    if (rec.video) rec.video->attach(m);
    else if (!o.record.empty()) rec.gif.emplace(o.record).attach(m);
    if (!o.audio.empty()) rec.wav.emplace(o.audio).attach(m);
}

// Every output finished and written: 0, else kUsageStatus, or
// kHostFaultStatus when the host ran out of memory for one. An output that
// runs out is given up whole (its temporary file goes, its recorder's
// memory is let go) and the others are still written.
int finish_outputs(const std::string& prog, pc::Machine& m, const Options& o, Shots& shots, Recorders& rec,
                   ReportInput& outcome) {
    shots.finish(m);
    bool ok = !shots.failed(), out_of_memory = shots.out_of_memory();
    std::string error;
    auto finish = [&](const std::string& file, const std::function<bool()>& step, const std::function<void()>& drop) {
        try {
            if (step()) return;
        } catch (const std::bad_alloc&) {
            drop();
            error = "cannot write " + file + ": out of memory";
            out_of_memory = true;
        }
        say(prog, error);
        ok = false;
    };
    if (rec.gif)
        finish(
            o.record, [&] { return rec.gif->finish(m.now(), &error); }, [&] { rec.gif.reset(); });
    if (rec.video)
        finish(
            o.record, [&] { return rec.video->finish(m, m.now(), &error); }, [&] { rec.video.reset(); });
    if (rec.wav)
        finish(
            o.audio, [&] { return rec.wav->finish(m, m.now(), &error); }, [&] { rec.wav.reset(); });
    if (out_of_memory && outcome.exit_status == 0) outcome.exit_status = kHostFaultStatus;
    if (!o.report.empty())
        finish(
            o.report, [&] { return write_report(o.report, m, outcome, &error); }, [] {});
    return out_of_memory ? kHostFaultStatus : ok ? 0 : kUsageStatus;
}

// A program that ended on a file it could not find or read: the hint on
// the terminal and, for a player who may have none, in the window with
// the program's own message. A run the player ended has no such hint.
void hint_after_run(const std::string& prog, pc::Machine& m, const Options& o, Window* window,
                    const ReportInput& outcome) {
    if (!outcome.result || outcome.stopped) return;
    std::string hint = file_hint(m, o.data_dir, o.drive_b, outcome.result->status != 0);
    if (hint.empty()) hint = write_failure_hint(m);  // said even when the program said nothing
    if (hint.empty()) return;
    say(prog, hint);
    if (window && !window->destroyed() && !SignalStop::caught())
        show_message_screen(*window,
                            prog + " ended on this message:\n\n" + last_lines(m.console().raw(), 6) + "\n" + hint,
                            "Press a key or click to close.", false);
}

// A disc in the drive while the settings ask for music this system does
// not have: the window says so and offers the CD music.
void offer_cd_music(WindowFrontend& w, const Program& program, const Options& o) {
    if (o.cd.empty() || !program.music_note || !program.switch_to_cd_music) return;
    std::string note = program.music_note(o.data_dir);
    if (note.empty()) return;
    w.offer_cd_music(
        note, [&program, dir = o.data_dir](std::string* error) { return program.switch_to_cd_music(dir, error); });
}

}  // namespace

int run(int argc, char** argv, const std::string& name, pc::ProgramMain entry,
        const std::function<void(pc::Machine&)>& after) {
    Program program;
    program.name = name;
    program.entry = entry;
    return run(argc, argv, program, after);
}

namespace {

int run_unguarded(int argc, char** argv, const Program& program, const std::function<void(pc::Machine&)>& after,
                  bool* window_opened) {
    platform::use_utf8_console();
    // The first run counts from the process's exec; later runs in the same
    // process (the tests) from their own start.
    static bool first_run = true;
    const int64_t started = std::exchange(first_run, false) ? process_started_ns() : pc::host_clock_ns();
    std::string prog = platform::program_name(argc > 0 ? argv[0] : nullptr);
    Prepared p;
    if (int status = parse(prog, program, argc, argv, &p); status >= 0) return status;
    set_leftover_note_sink([prog](const std::string& note) { say(prog, note); });
    Options& o = p.opts;

    std::unique_ptr<Window> window;
    WindowSettings remembered;  // the settings file's
    const std::string settings_file = settings_path();
    auto open_window = [&] {
        std::string error;
        window = Window::open(prog, window_settings(prog, o, settings_file, &remembered), &error, o.aspect);
        *window_opened = window != nullptr;
        if (!window) say(prog, "cannot open a window: " + error + " (use --headless to run without one)");
        return window != nullptr;
    };
    std::string passed;  // folders named but not the game's
    if (!o.data_given)
        if (int status = choose_game_folder(prog, o, settings_file, remembered, window, open_window, &passed);
            status >= 0)
            return status;
    if (int status = check(prog, program, &p); status >= 0) return status;
    if (std::string missing = program.folder_check ? program.folder_check(o.data_dir) : ""; !missing.empty()) {
        say(prog, missing);
        if (!o.headless && (window || open_window()))
            show_message_screen(*window, prog + ": " + missing, "Press a key or click to close.", false);
        return 1;
    }
    if (!o.headless && !window && !open_window()) return kUsageStatus;

    SignalStop signals(prog);
    Recorders rec;
    if (!open_video(prog, o, rec)) return kUsageStatus;

    pc::MachineConfig cfg;
    cfg.data_dir = o.data_dir;
    cfg.drive_b = o.drive_b;
    cfg.realtime = window || o.realtime;
    cfg.mouse = o.mouse;
    cfg.mem_kb = o.mem_kb;
    cfg.cd_cue = o.cd;
    pc::Machine m(cfg);
    m.make_current();
    if (!p.disc_note.empty()) say(prog, p.disc_note);
    if (!o.cd.empty() && program.disc_hint)
        if (std::string hint = program.disc_hint(o.data_dir); !hint.empty()) say(prog, hint);
    std::unique_ptr<TerminalFrontend> fe;
    if (window) {
        auto wfe = std::make_unique<WindowFrontend>(*window, prog);
        wfe->attach(m);
        offer_cd_music(*wfe, program, o);
        if (!passed.empty()) wfe->title_note(passed, false);
        fe = std::move(wfe);
    } else {
        fe = std::make_unique<TerminalFrontend>();
    }
    m.set_frontend(fe.get());
    show_notes(m, prog, o.verbose, fe->terminal());

    Shots shots(prog);
    for (const Shot& s : o.shots) shots.add(m, s);
    // No program of the run may write over what the run itself writes.
    std::vector<std::string> written;
    for (const OutputFile& out : run_outputs(p)) written.push_back(replaced_file(out.path));
    m.dos().files().protect_outputs(written);
    schedule_script(m, p.script, shots, !window);
    if (p.stream) {
        // A shot that comes in the stream is checked as the script's are before a run.
        auto shot = [&](const ScriptEvent& e, std::string* error) {
            p.script.push_back(e);
            if (!check_output_file(e.file, "screenshot", error) ||
                !check_clashes(o, run_outputs(p), error, program.writes)) {
                *error = script_place(o.input, e.line) + ": " + *error;
                return false;
            }
            shots.add(m, Shot{std::max(e.at, m.now()), e.file});
            return true;
        };
        p.stream->start(m, shot, o.limit_given ? o.limit : 0);
    }
    attach_recorders(m, o, rec);
    if (o.headless || o.limit_given)
        m.schedule(o.limit, [&m, &o] { m.stop("time limit reached at " + format_seconds(o.limit), 124); });

    ReportInput outcome;
    std::vector<std::string> dos_args = program.leading_args;
    dos_args.insert(dos_args.end(), o.dos_args.begin(), o.dos_args.end());
    int status = run_noting_end(m, program.name, program.entry, dos_args, outcome);
    fe->terminal().flush();
    if (window) {
        auto* wfe = static_cast<WindowFrontend*>(fe.get());
        if (int64_t at = wfe->first_frame_at()) outcome.first_frame_ms = double(at - started) / 1e6;
        outcome.sound_restarts = wfe->sound_restarts();
        remember_window(prog, o, *window, wfe->window_changed(), remembered, settings_file);
    }
    if (outcome.stopped) say(prog, "stopped: " + outcome.stopped->why);
    hint_after_run(prog, m, o, window.get(), outcome);
    outcome.exit_status = status;

    const int outputs = finish_outputs(prog, m, o, shots, rec, outcome);
    if (after) after(m);
    if (int sig = SignalStop::caught()) return 128 + sig;  // as the shell reports a signal
    return outputs ? outputs : status;
}

}  // namespace

// A run started without a terminal (from Explorer on Windows) that ended on
// a message no window showed has the message in a box.
int run(int argc, char** argv, const Program& program, const std::function<void(pc::Machine&)>& after) {
    static const bool left_console = platform::leave_own_console();
    bool window_opened = false;
    int status;
    try {
        status = run_unguarded(argc, argv, program, after, &window_opened);
    } catch (const std::bad_alloc&) {
        // Out of memory outside the run and its outputs (each of those says so itself):
        // what is being written is given up, its temporary files gone with it.
        pc::remove_temporaries_now();
        std::fputs("out of memory: the host gave no more (a limit such as ulimit -v?)\n", stderr);
        status = kHostFaultStatus;
    }
    if (left_console && status != 0 && !window_opened)
        if (std::string kept = platform::messages_kept(); !kept.empty())  // said already filtered
            show_message_box(platform::program_name(argc > 0 ? argv[0] : nullptr), kept);
    return status;
}

}  // namespace host
