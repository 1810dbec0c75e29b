// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/options.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "host/atomic_file.h"
#include "host/terminal.h"
#include "host/video_recorder.h"
#include "platform/host_files.h"
#include "platform/user_folders.h"

namespace host {

namespace {

// Turns the command line into an Options value and checks that its folders can be read and its
// outputs written. parse_options looks each word that begins with "--" up in a table of setters
// and leaves other words as DOS arguments; it opens no file itself. check_paths and
// check_output_file test folders, targets and formats, and check_clashes compares outputs with
// inputs and with one another by file identity. The checks take the Options that parsing filled
// in, so parsing comes first. Each step stops at the first problem and puts one message in *error.
constexpr pc::Nanos kMaxTime = 86400 * pc::kSecond;

// Nine digits at most keeps v below 2^32, so the sum cannot wrap before the range test. Both
// bounds are inclusive, signs and spaces are refused, and *out is unchanged on failure.
bool parse_uint(std::string_view s, unsigned lo, unsigned hi, unsigned* out) {
    if (s.empty() || s.size() > 9) return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The folder that `path` would be created in.
std::string parent_dir(const std::string& path) { return platform::folder_of(path); }

bool readable_dir(const std::string& dir, const char* what, std::string* error) {
    if (platform::folder_readable(dir)) return true;
    *error = std::string("cannot read the ") + what + " '" + printable(dir) + "': " + std::strerror(errno);
    return false;
}

bool writable_target(const std::string& file, const char* what, std::string* error) {
    // A device or a FIFO is written as it is; a file is replaced in the
    // folder of the file that a link names.
    const platform::FileKind kind = platform::file_info(file).kind;
    if (kind != platform::FileKind::kMissing && kind != platform::FileKind::kRegular &&
        kind != platform::FileKind::kFolder) {
        if (platform::may_write(file)) return true;
        *error = std::string("cannot write the ") + what + " '" + printable(file) + "': " + std::strerror(errno);
        return false;
    }
    std::string dir = parent_dir(replaced_file(file));
    if (file.empty() || file.back() == '/') {
        *error = std::string("no file name for the ") + what + " '" + printable(file) + "'";
        return false;
    }
    std::string problem = output_target_problem(file);
    if (!problem.empty()) {
        *error = std::string("cannot write the ") + what + " '" + printable(file) + "': " + problem;
        return false;
    }
    if (!platform::may_create_in(dir)) {
        *error = std::string("cannot write the ") + what + " '" + printable(file) + "': folder '" + dir +
                 "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ends_with_nocase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a bare ".gif" is not taken as a GIF. The test is
    // needed as well to keep s.size() - n from wrapping.
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The extension of the file name in `path` ("" when it has none).
std::string extension(const std::string& path) {
    size_t slash = platform::last_separator(path);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
}

// A file written in one format: a name whose extension says another is
// refused (a name without one, such as /dev/stdout, is taken as it is).
bool format_matches(const std::string& file, const char* what, const char* ext, std::string* error) {
    std::string e = extension(file);
    if (e.empty() || strcasecmp(e.c_str(), ext) == 0) return true;
    *error = std::string("cannot write the ") + what + " '" + printable(file) + "': it is written as a " + ext +
             " file, not " + printable(e);
    return false;
}

// A recording is a GIF, or a video that this FFmpeg has the encoders for.
bool recording_kind_known(const std::string& file, std::string* error) {
    if (ends_with_nocase(file, ".gif")) return true;
    if (!VideoRecorder::wants(file)) {
        *error = "cannot record to '" + printable(file) + "': the recording is a .gif, .webm or .mp4 file";
        return false;
    }
    const platform::FileKind kind = platform::file_info(file).kind;
    if (kind != platform::FileKind::kMissing && kind != platform::FileKind::kRegular) {
        // The container's index is written last, at its start.
        *error = "cannot record to '" + printable(file) +
                 "': a .webm or .mp4 recording is finished by going back in the file, which a FIFO or a "
                 "device cannot do: record to a file";
        return false;
    }
    std::string why;
    if (VideoRecorder::available(file, &why)) return true;
    *error = "cannot record to '" + printable(file) + "': " + why;
    return false;
}

using Setter = std::function<bool(Options&, const std::string& value, std::string* why)>;
// A row of the option table. set stores the value in the Options it is given and returns false
// with *why filled in to refuse it. Several setters return the result of assigning true, which
// records that the option was given and reports success at once; an assignment of false there
// would read as a refusal.
struct OptionDef {
    const char* name;
    bool takes_value;
    Setter set;
};

bool set_time(pc::Nanos* dst, const std::string& v, std::string* why) {
    if (!parse_time(v, dst)) {
        *why = "not a time (1500ms, 2.5s or milliseconds)";
        return false;
    }
    return true;
}

const std::vector<OptionDef>& option_table() {
    static const std::vector<OptionDef> table = {
        {"--data", true,
         [](Options& o, const std::string& v, std::string*) {
             o.data_dir = v;
             return o.data_given = true;
         }},
        {"--drive-b", true,
         [](Options& o, const std::string& v, std::string*) {
             o.drive_b = v;
             return true;
         }},
        {"--headless", false, [](Options& o, const std::string&, std::string*) { return o.headless = true; }},
        {"--realtime", false, [](Options& o, const std::string&, std::string*) { return o.realtime = true; }},
        {"--input", true,
         [](Options& o, const std::string& v, std::string*) {
             o.input = v;
             return true;
         }},
        {"--shot", true,
         [](Options& o, const std::string& v, std::string* why) {
             size_t eq = v.find('=');
             Shot s;
             if (eq == std::string::npos || eq + 1 == v.size()) {
                 *why = "expected TIME=FILE.png";
                 return false;
             }
             if (!set_time(&s.at, v.substr(0, eq), why)) return false;
             s.file = v.substr(eq + 1);
             o.shots.push_back(s);
             return true;
         }},
        {"--record", true,
         [](Options& o, const std::string& v, std::string*) {
             o.record = v;
             return true;
         }},
        {"--record-scale", true,
         [](Options& o, const std::string& v, std::string* why) {
             unsigned s;
             if (!parse_uint(v, 1, 4, &s)) {
                 *why = "expected a whole factor from 1 to 4";
                 return false;
             }
             o.record_scale = int(s);
             return o.record_scale_given = true;
         }},
        {"--report", true,
         [](Options& o, const std::string& v, std::string*) {
             o.report = v;
             return true;
         }},
        {"--cd", true,
         [](Options& o, const std::string& v, std::string*) {
             o.cd = v;
             return true;
         }},
        {"--audio", true,
         [](Options& o, const std::string& v, std::string*) {
             o.audio = v;
             return true;
         }},
        {"--limit", true,
         [](Options& o, const std::string& v, std::string* why) {
             if (!set_time(&o.limit, v, why)) return false;
             if (o.limit == 0) {
                 *why = "the limit must be above 0";
                 return false;
             }
             return o.limit_given = true;
         }},
        {"--no-mouse", false,
         [](Options& o, const std::string&, std::string*) {
             o.mouse = false;
             return true;
         }},
        {"--mem", true,
         [](Options& o, const std::string& v, std::string* why) {
             if (parse_uint(v, 16, 640, &o.mem_kb)) return true;
             *why = "expected kilobytes from 16 to 640";
             return false;
         }},
        {"--scale", true,
         [](Options& o, const std::string& v, std::string* why) {
             unsigned s;
             if (!parse_uint(v, 1, 16, &s)) {
                 *why = "expected a whole factor from 1 to 16";
                 return false;
             }
             o.window.scale = int(s);
             return o.scale_given = true;
         }},
        {"--fullscreen", false,
         [](Options& o, const std::string&, std::string*) { return o.window.fullscreen = o.fullscreen_given = true; }},
        {"--windowed", false,
         [](Options& o, const std::string&, std::string*) {
             o.window.fullscreen = false;
             return o.fullscreen_given = true;
         }},
        {"--scaling", true,
         [](Options& o, const std::string& v, std::string* why) {
             if (parse_scaling(v, &o.window.scaling)) return o.scaling_given = true;
             *why = "expected integer or fit";
             return false;
         }},
        {"--aspect", true,
         [](Options& o, const std::string& v, std::string* why) {
             if (parse_aspect(v, &o.aspect)) return true;
             *why = "expected 4:3 or square";
             return false;
         }},
        {"--verbose", false, [](Options& o, const std::string&, std::string*) { return o.verbose = true; }},
        {"--help", false, [](Options& o, const std::string&, std::string*) { return o.help = true; }},
        {"--version", false, [](Options& o, const std::string&, std::string*) { return o.version = true; }},
    };
    return table;
}

}  // namespace

bool parse_time(std::string_view s, pc::Nanos* out) {
    pc::Nanos unit = pc::kMilli;
    if (s.size() > 2 && s.substr(s.size() - 2) == "ms") {
        s.remove_suffix(2);
    } else if (s.size() > 1 && s.back() == 's') {
        unit = pc::kSecond;
        s.remove_suffix(1);
    }
    size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (whole.empty() || whole.size() > 9 || (dot != std::string_view::npos && frac.empty())) return false;
    pc::Nanos t = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        t = t * 10 + (c - '0');
    }
    t *= unit;
    // Fraction digits below a nanosecond are dropped.
    pc::Nanos place = unit;
    for (char c : frac) {
        if (c < '0' || c > '9') return false;
        place /= 10;
        t += (c - '0') * place;
    }
    if (t > kMaxTime) return false;
    *out = t;
    return true;
}

std::string format_seconds(pc::Nanos t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", double(t) / pc::kSecond);
    return buf;
}

bool parse_options(const std::vector<std::string>& args, Options* out, std::string* error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            o.dos_args.insert(o.dos_args.end(), args.begin() + long(i) + 1, args.end());
            break;
        }
        if (a == "-h" || a == "-V") {
            (a == "-h" ? o.help : o.version) = true;
            continue;
        }
        // The program's own arguments come after "--" only: "-h" is never
        // taken for the batch file's %1, nor a mistyped option for a DOS one.
        if (a.rfind("--", 0) != 0) {
            *error = "unexpected '" + printable(a) + "': the program's DOS arguments go after -- (see --help)";
            return false;
        }
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        const OptionDef* option = nullptr;
        for (const auto& s : option_table())
            if (name == s.name) option = &s;
        if (!option) {
            *error = "unknown option '" + name + "' (see --help)";
            return false;
        }
        std::string value;
        if (option->takes_value) {
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                *error = name + " needs a value";
                return false;
            }
            if (value.empty()) {
                *error = name + " needs a value";
                return false;
            }
        } else if (eq != std::string::npos) {
            *error = name + " takes no value";
            return false;
        }
        std::string why;
        if (!option->set(o, value, &why)) {
            *error = "bad value '" + value + "' for " + name + ": " + why;
            return false;
        }
    }
    if (o.realtime && !o.headless) o.realtime = false;  // the window always runs in real time
    *out = std::move(o);
    return true;
}

// Runs from the inputs to the outputs and stops at the first failure. Fields left empty are
// skipped, except the data folder, which is always tested. The && and || chains matter: a helper
// sets *error as it fails, so no later one may run and overwrite it.
bool check_paths(const Options& o, std::string* error) {
    if (!readable_dir(o.data_dir, "data folder", error)) return false;
    if (!o.drive_b.empty() && !readable_dir(o.drive_b, "drive B: folder", error)) return false;
    for (const Shot& s : o.shots)
        if (!writable_target(s.file, "screenshot", error) || !format_matches(s.file, "screenshot", ".png", error))
            return false;
    if (!o.record.empty() && !writable_target(o.record, "recording", error)) return false;
    if (!o.record.empty() && !recording_kind_known(o.record, error)) return false;
    if (o.record_scale_given && !VideoRecorder::wants(o.record)) {
        *error = "--record-scale scales a .webm or .mp4 recording (a GIF is at the display's size)";
        return false;
    }
    if (!o.report.empty() && !writable_target(o.report, "report", error)) return false;
    if (!o.audio.empty() && (!writable_target(o.audio, "sound recording", error) ||
                             !format_matches(o.audio, "sound recording", ".wav", error)))
        return false;
    return true;
}

// Callers choose the PNG rule by passing exactly "screenshot" as what, the word that also appears
// in the message; other kinds are tested only for being writable.
bool check_output_file(const std::string& file, const char* what, std::string* error) {
    return writable_target(file, what, error) &&
           (std::strcmp(what, "screenshot") != 0 || format_matches(file, what, ".png", error));
}

// Lists the outputs set in o, in the form check_clashes takes. The order decides a message's
// wording: of two entries for one file, the later is the one refused and the earlier the one it is
// said to be.
std::vector<OutputFile> option_outputs(const Options& o) {
    std::vector<OutputFile> out;
    if (!o.report.empty()) out.push_back({"the report", o.report});
    if (!o.audio.empty()) out.push_back({"the sound recording", o.audio});
    if (!o.record.empty()) out.push_back({"the recording", o.record});
    for (const Shot& s : o.shots) out.push_back({"the screenshot", s.file});
    return out;
}

namespace {

using platform::FileId;

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Where a file that does not exist yet would be made: its folder resolved.
std::string resolved_new(const std::string& path) {
    std::string p = replaced_file(path);
    size_t slash = platform::last_separator(p);
    std::string real = platform::resolved_path(platform::folder_of(p));
    if (real.empty()) return p;
    return real + "/" + p.substr(slash + 1);
}

std::string real_dir(const std::string& dir) { return platform::resolved_path(dir); }

// The inputs of a writer by file identity, each with a name for messages;
// the folders are walked when a lookup first needs them.
class Inputs {
public:
    explicit Inputs(const ClashSources& src) : src_(src) {}
    const std::string* find(const FileId& id) {
        if (!walked_) walk();
        auto it = files_.find(id);
        return it == files_.end() ? nullptr : &it->second;
    }

private:
    void add(const std::string& path, const std::string& what) {
        const platform::FileInfo st = platform::file_info(path);
        if (st.kind == platform::FileKind::kRegular) files_.emplace(st.id, what + " '" + printable(path) + "'");
    }
    void walk() {
        walked_ = true;
        for (const NamedPath& f : src_.files) add(f.path, f.what);
        for (const NamedPath& d : src_.folders)  // links are not followed into other folders
            platform::walk_tree(d.path, [&](const std::string& path, const platform::FileInfo& entry) {
                if (entry.exists() && entry.kind != platform::FileKind::kFolder) add(path, d.what);
                return files_.size() < kMost;
            });
    }
    static constexpr size_t kMost = 200000;  // a folder past this is not walked further
    const ClashSources& src_;
    bool walked_ = false;
    std::map<FileId, std::string> files_;
};

// A name the way DOS compares it when `resolved` lies in a folder DOS sees
// (its file part in upper case), else as it is; and the folders' "what".
std::string compared_name(const std::string& resolved, const std::vector<std::string>& dos_roots, bool* in_dos) {
    *in_dos = false;
    size_t slash = resolved.rfind('/');
    std::string dir = resolved.substr(0, slash);
    for (const std::string& root : dos_roots)
        if (!root.empty() && (dir == root || platform::path_inside(dir, root))) *in_dos = true;
    return *in_dos ? dir + "/" + upper(resolved.substr(slash + 1)) : resolved;
}

// Another spelling of `resolved`'s file part in its folder ("" when none).
std::string case_twin(const std::string& resolved) {
    size_t slash = resolved.rfind('/');
    std::string dir = resolved.substr(0, slash), name = resolved.substr(slash + 1);
    std::vector<std::string> names;
    platform::list_folder(dir, &names);
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0 && name != n) return dir + "/" + n;
    return "";
}

}  // namespace

bool check_outputs_against(const ClashSources& src, const std::vector<OutputFile>& outputs, std::string* error) {
    auto clash = [&](const OutputFile& out, const std::string& other) {
        *error = "cannot write " + out.what + " '" + printable(out.path) + "': it is " + other +
                 " (an output never replaces an input or another output)";
        return false;
    };
    Inputs inputs(src);
    std::vector<std::string> dos_roots;
    for (const NamedPath& d : src.folders) dos_roots.push_back(real_dir(d.path));
    std::map<std::string, std::string> fresh;  // by the name compared: what it is
    for (const NamedPath& p : src.planned) {
        bool in_dos;
        fresh.emplace(compared_name(resolved_new(p.path), dos_roots, &in_dos), p.what + " '" + printable(p.path) + "'");
    }
    std::map<FileId, const OutputFile*> existing;
    for (const OutputFile& out : outputs) {
        std::string target = out.path;
        bool in_dos = false;
        std::string name = compared_name(resolved_new(out.path), dos_roots, &in_dos);
        if (!platform::file_info(out.path).exists() && in_dos) {
            // DOS finds a file by either spelling: a twin of the name is the same file.
            std::string twin = case_twin(resolved_new(out.path));
            if (!twin.empty()) target = twin;
        }
        if (const platform::FileInfo st = platform::file_info(target); st.exists()) {
            if (st.kind != platform::FileKind::kRegular) continue;  // a device or a FIFO is written through
            if (const std::string* in = inputs.find(st.id)) return clash(out, *in);
            auto [it, added] = existing.emplace(st.id, &out);
            if (!added) return clash(out, "also " + it->second->what + " '" + printable(it->second->path) + "'");
        }
        auto [it, added] = fresh.emplace(name, "also " + out.what + " '" + printable(out.path) + "'");
        if (!added) return clash(out, it->second);
    }
    return true;
}

bool check_clashes(const Options& o, const std::vector<OutputFile>& outputs, std::string* error,
                   const std::vector<std::string>& program_writes) {
    ClashSources src;
    src.folders.push_back({o.data_dir, "the game folder's file"});
    if (!o.drive_b.empty()) src.folders.push_back({o.drive_b, "drive B:'s file"});
    if (!o.cd.empty()) {
        // The tracks are in the sheet's folder or below it.
        size_t slash = platform::last_separator(o.cd);
        src.folders.push_back({slash == std::string::npos ? "." : o.cd.substr(0, slash + 1), "the disc's file"});
        src.files.push_back({o.cd, "the CUE sheet"});
    }
    if (!o.input.empty() && o.input != "-") src.files.push_back({o.input, "the input script"});
    for (const std::string& name : program_writes)
        src.planned.push_back({o.data_dir + "/" + name, "the file the program writes"});
    return check_outputs_against(src, outputs, error);
}

std::string usage(const std::string& program, const std::string& purpose, const std::string& dos_options,
                  const std::string& settings_file) {
    std::string text = "usage: " + program + " [OPTIONS] [--] [DOS ARGUMENTS]\n";
    if (!purpose.empty()) text += purpose + "\n";
    if (!dos_options.empty()) text += "\nDOS arguments (after --):\n" + dos_options;
    text +=
        "\n"
        "Options:\n"
        "  --data DIR           the game folder: drive C:, the current directory (default:\n" +
        std::string(platform::game_folder_search_help()) +
        "  --drive-b DIR        the folder that drive B: holds (default: no disk in B:)\n"
        "  --headless           no window; virtual clock\n"
        "  --realtime           with --headless: real-time clock\n"
        "  --input FILE         input script: lines of 'TIME ACTION [ARGS]' (-: standard\n"
        "                       input; a pipe or FIFO is read as its lines come)\n"
        "  --shot TIME=FILE.png screenshot at machine time TIME (repeatable)\n"
        "  --record FILE        record the display: FILE.gif (an animated GIF), or with\n"
        "                       the sound FILE.webm (AV1, or VP9 where AV1 cannot start;\n"
        "                       Opus) or FILE.mp4 (H.264, AAC)\n"
        "  --record-scale N     pixels of a .webm or .mp4 recording scaled by N (1-4,\n"
        "                       default 2)\n"
        "  --report FILE.json   machine report when the program has ended\n"
        "  --cd FILE.cue        the disc in the CD-ROM drive (D:): a CUE sheet with its\n"
        "                       WAV, FLAC, Ogg Vorbis, Opus, MP3 or raw tracks (default:\n"
        "                       the one CUE sheet in the game folder's cd/ folder, else\n"
        "                       at its top)\n"
        "  --audio FILE.wav     record the sound output (16-bit 44.1 kHz stereo)\n"
        "  --limit TIME         stop at this machine time with status 124\n"
        "                       (headless default 600s; in the window only when given)\n"
        "  --no-mouse           no mouse driver\n"
        "  --mem KB             conventional memory free for the program (default 560)\n"
        "  --scale N            window size factor (default 2, fit to the desktop)\n"
        "  --fullscreen, --windowed\n"
        "                       start in fullscreen, or in a window\n"
        "  --scaling integer|fit\n"
        "                       the window's and fullscreen's pixels: whole factors\n"
        "                       with black borders (default), or any factor with the\n"
        "                       aspect kept\n"
        "  --aspect 4:3|square  the 640 x 400 text screen at 4:3, as a monitor of the time\n"
        "                       showed it (default), or with square pixels\n"
        "  --verbose            every machine note, also those after the window was closed\n"
        "  -h, --help, -V, --version\n"
        "\n"
        "Keys in the window (they never reach the program):\n"
        "  Alt+Enter            fullscreen on and off\n"
        "  PrintScreen, Ctrl+F5 screenshot of the display, as a PNG in the " +
        platform::screenshots_subfolder() +
        "\n"
        "                       folder of the pictures folder (else of\n"
        "                       " +
        platform::below(platform::user_data_folder().name, "vor2") +
        "); its path in the title a while\n"
        "  Pause                pause and resume (machine time and sound stop)\n"
        "  F9                   when the title says the music is not part of this\n"
        "                       system: twice, GAME.INI gets the CD music's device code\n"
        "Every other key reaches the program as a PC keyboard sends it.\n"
        "\n"
        "Settings file: " +
        (settings_file.empty() ? std::string("none ($HOME is not set)") : settings_file) +
        "\n"
        "  scale, fullscreen and scaling of the window; changes made in the window are\n"
        "  kept there, options override it for one run.\n"
        "\n"
        "TIME is 1500ms, 2.5s or a bare number of milliseconds from the machine's start.\n"
        "Script actions: key NAME, down NAME, up NAME, mouse X Y, press|release|click\n"
        "left|right, shot FILE.png; TIME may be +DELTA after the previous line.\n"
        "Exit status: the program's; 0 when the window was closed; 124 at the time\n"
        "limit; 130 or 143 after SIGINT or SIGTERM; 2 for bad options or outputs that\n"
        "could not be written.\n";
    return text;
}

}  // namespace host
