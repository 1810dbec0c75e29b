// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_errors.h"
#include "pc/dos_kernel.h"
#include "pc/dos_names.h"
#include "pc/keyboard.h"
#include "pc/programs.h"

namespace pc {

namespace {

constexpr size_t kLineMax = 127;   // longest batch or command line; the rest is cut
constexpr size_t kCallDepth = 16;  // batch files that CALL each other
constexpr size_t kLabelChars = 8;  // labels compare on this many characters
constexpr int kEof = -1, kCtrlZ = 0x1A;
// Machine time the interpreter's own work takes, about what COMMAND.COM
// needs on a 386 with a disk cache: it reopens the batch file for every
// line it reads, and looks each command up before it runs it.
constexpr Nanos kLineTime = kMilli;
constexpr Nanos kCommandTime = kMilli;
// Past the line buffer, the rest of a long line is read and dropped at
// about the speed of a disk cache of the time; charged as it is read.
constexpr Nanos kByteTime = kMicro;
constexpr size_t kChargeEvery = 4096;

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_delim(char c) { return is_space(c) || c == ',' || c == ';' || c == '='; }

size_t skip(const std::string& s, size_t i, bool (*pred)(char)) {
    while (i < s.size() && pred(s[i])) ++i;
    return i;
}

// The word at `i` (after delimiters), up to the next delimiter; `i` moves past it.
std::string next_word(const std::string& s, size_t& i) {
    i = skip(s, i, is_delim);
    size_t e = i;
    while (e < s.size() && !is_delim(s[e])) ++e;
    std::string w = s.substr(i, e - i);
    i = e;
    return w;
}

std::string trim_right(std::string s) {
    while (!s.empty() && is_space(s.back())) s.pop_back();
    return s;
}

void out(const std::string& s) { dos::fwrite(s.data(), 1, s.size(), dos::std_out()); }

// The interpreter at work for `t`: machine time passes, interrupts come in.
void spend(Nanos t) {
    Machine& m = Machine::current();
    m.wait_until(m.now() + t);
}

// The argument vector a C program gets: words apart by blanks, double quotes group.
std::vector<std::string> c_args(const std::string& tail) {
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        i = skip(tail, i, is_space);
        if (i >= tail.size()) return args;
        std::string a;
        bool quoted = false;
        for (; i < tail.size() && (quoted || !is_space(tail[i])); ++i) {
            if (tail[i] == '"') quoted = !quoted;
            else a += tail[i];
        }
        args.push_back(a);
    }
}

bool file_exists(const std::string& path) {
    dos::find_t f;
    return dos::_dos_findfirst(path.c_str(), dos::_A_RDONLY | dos::_A_HIDDEN | dos::_A_SYSTEM, &f) == 0;
}

// Handle `from` copied onto `to` (INT 21h function 46h).
void force_dup(int from, int to) {
    dos::REGS r{};
    r.h.ah = 0x46;
    r.x.bx = uint16_t(from);
    r.x.cx = uint16_t(to);
    dos::intdos(&r, &r);
}

// A new handle for the file of `h` (function 45h), or -1.
int dup(int h) {
    dos::REGS r{};
    r.h.ah = 0x45;
    r.x.bx = uint16_t(h);
    dos::intdos(&r, &r);
    return r.x.cflag ? -1 : r.x.ax;
}

// ">file", ">>file" and "<file" of a command line: taken out of the line,
// then standard output or input goes to the file while the command runs.
class Redirection {
public:
    enum Mode {
        Read,
        Create,
        Append
    };
    // The line without its redirections.
    std::string parse(const std::string& line) {
        std::string rest;
        for (size_t i = 0; i < line.size();) {
            char c = line[i];
            if (c != '<' && c != '>') {
                rest += c;
                ++i;
                continue;
            }
            bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
            i = skip(line, i + (append ? 2 : 1), is_space);
            size_t e = i;
            while (e < line.size() && !is_delim(line[e]) && line[e] != '<' && line[e] != '>') ++e;
            Target& t = c == '<' ? in_ : out_;
            // clang-format off
            t = {line.substr(i, e - i), c == '<' ? Read : append ? Append : Create, true};
            // clang-format on
            i = e;
        }
        return rest;
    }
    // False, with DOS's message, when a file cannot be had.
    bool apply() {
        if (in_.given && !redirect(0, in_)) return fail("File not found\n");
        if (out_.given && !redirect(1, out_)) return fail("File creation error\n");
        return true;
    }
    // Back to the handles from before. Not a destructor: DOS calls may stop
    // the run, and a run that stops or a program that ends takes its handles
    // with it anyway.
    void restore() {
        for (int std_handle : {1, 0})
            if (saved_[std_handle] >= 0) {
                force_dup(saved_[std_handle], std_handle);
                dos::_dos_close(saved_[std_handle]);
                saved_[std_handle] = -1;
            }
    }

private:
    struct Target {
        std::string name;
        Mode mode = Read;
        bool given = false;
    };
    bool redirect(int std_handle, const Target& t) {
        int h = -1;
        unsigned err = 2;
        if (t.name.empty()) return false;
        if (t.mode != Create) err = dos::_dos_open(t.name.c_str(), t.mode == Read ? dos::O_RDONLY : dos::O_WRONLY, &h);
        if (t.mode == Create || (t.mode == Append && err == 2)) err = dos::_dos_creat(t.name.c_str(), 0, &h);
        if (err) return false;
        if (t.mode == Append) dos::_dos_seek(h, 0, 2, nullptr);
        saved_[std_handle] = dup(std_handle);
        if (saved_[std_handle] >= 0) force_dup(h, std_handle);
        dos::_dos_close(h);
        return saved_[std_handle] >= 0;
    }
    bool fail(const char* message) {
        dos::fputs(message, dos::std_out());
        return false;
    }
    Target in_, out_;
    int saved_[2] = {-1, -1};
};

// "NUL", "nul:" and the like as the device's name; "" if the word is no device.
std::string device_name(std::string w) {
    w = dos_upper(w);
    if (!w.empty() && w.back() == ':') w.pop_back();
    return w == "NUL" || w == "CON" || w == "AUX" || w == "PRN" ? w : "";
}

// The console becomes the device: standard input, output and error.
void redirect_console(const std::string& device) {
    int h = -1;
    if (dos::_dos_open(device.c_str(), dos::O_RDWR, &h)) return;
    for (int std_handle = 0; std_handle < 3; ++std_handle) force_dup(h, std_handle);
    dos::_dos_close(h);
}

// What a command name stands for.
struct Target {
    enum Kind {
        None,
        Native,
        Foreign,
        Batch
    } kind = None;
    std::string name;  // file name, upper case, without the path
    std::string path;  // batch file as DOS finds it
    ProgramMain entry = nullptr;
};

// `names` looked up in one folder (`dir` ends in \\ or :, or is empty for
// the current one), in order; a native program is found wherever it is named.
Target resolve_in(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        if (n.ends_with(".BAT")) {
            if (file_exists(dir + n)) return {Target::Batch, n, dir + n};
            continue;
        }
        KnownProgram k = find_program(n);
        if (k.kind == ProgramKind::Native) return {Target::Native, n, "", k.entry};
        // A program file that the machine cannot run counts as foreign.
        if (k.kind == ProgramKind::Foreign || file_exists(dir + n)) return {Target::Foreign, n, "", nullptr};
    }
    return {};
}

// A command name as DOS finds it: in the folder it names, or else in the
// current folder and then each folder of `path` (PATH's value), trying
// .COM, .EXE and .BAT in each where it has no extension.
Target resolve(const std::string& word, const std::string& path) {
    if (word.find_first_of("*?\"<>|") != std::string::npos) return {};
    size_t slash = word.find_last_of("\\:");
    std::string dir = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    std::string base = dos_upper(word.substr(dir.size()));
    if (base.empty()) return {};
    std::vector<std::string> names;
    size_t dot = base.find('.');
    if (dot == std::string::npos) {
        names = {base + ".COM", base + ".EXE", base + ".BAT"};
    } else {
        std::string ext = base.substr(dot + 1);
        if (ext != "COM" && ext != "EXE" && ext != "BAT") return {};
        names = {base};
    }
    Target t = resolve_in(dir, names);
    for (size_t i = 0; t.kind == Target::None && dir.empty() && i < path.size();) {
        size_t end = std::min(path.find(';', i), path.size());
        std::string folder = trim_right(path.substr(i, end - i));
        i = end + 1;
        if (folder.empty()) continue;
        if (folder.back() != '\\' && folder.back() != ':') folder += '\\';
        t = resolve_in(folder, names);
    }
    return t;
}

// The length of CD or CHDIR at the start of a command word ("CD", "CD..",
// "CHDIR\\GAME"), or 0 when the word is another command.
size_t cd_word(const std::string& up) {
    for (const std::string name : {"CHDIR", "CD"})
        if (up.starts_with(name) && (up.size() == name.size() || up[name.size()] == '.' || up[name.size()] == '\\'))
            return name.size();
    return 0;
}

class Interpreter {
public:
    int run(const std::string& tail);

private:
    struct Batch {
        dos::FILE* file = nullptr;
        std::string path;               // as DOS found it
        std::vector<std::string> args;  // %0 and every argument; SHIFT drops the first
        int line = 0;                   // of the line being run
        bool ended = false;
        bool skip_lf = false;  // the line before ended in CR
    };

    void execute(const std::string& command, bool call = false);
    void dispatch(const std::string& line, bool call);
    void external(const std::string& word, const std::string& rest, bool call);
    void echo_cmd(const std::string& rest);
    void if_cmd(const std::string& rest);
    void goto_cmd(const std::string& rest);
    void set_cmd(const std::string& rest);
    void path_cmd(const std::string& rest);
    void prompt_cmd(const std::string& rest);
    void for_cmd(const std::string& rest);
    void pause_cmd();
    void cls_cmd();
    void cd_cmd(const std::string& rest);
    void drive_cmd(char letter);
    bool drive_fault(unsigned err, char letter);
    void start_batch(const Target& t, const std::string& typed, const std::string& rest, bool call);
    void end_batch();
    bool read_line(Batch& b, std::string& line);
    void batch_line(const std::string& raw);
    std::string expand(const std::string& raw) const;
    std::string prompt() const;
    // A fault of the batch file (DOS's message already on the console), for
    // the host's messages with the file and line; the first few only.
    void note(const std::string& what);

    // The environment: this interpreter's block (PSP 2Ch), read and written whole.
    Environment env() const;
    bool set_var(const std::string& name, const std::string& value);

    bool echo_ = true;
    bool in_for_ = false;
    int errorlevel_ = 0;
    int notes_ = 0;
    uint64_t moves_ = 0;  // GOTOs taken, batch files started and ended
    std::vector<Batch> batches_;
};

// DOS 5's default environment size: the strings SET may add up to.
constexpr size_t kEnvironmentSize = 256;
constexpr int kNotesShown = 10;

Environment Interpreter::env() const {
    Dos& d = Machine::current().dos();
    return d.environment_of(d.current_psp());
}

bool Interpreter::set_var(const std::string& name, const std::string& value) {
    Machine& m = Machine::current();
    Dos& d = m.dos();
    uint16_t seg = d.environment_seg(d.current_psp());
    Environment e = env();
    e.set(name, value);
    if (!seg || e.strings_bytes() > kEnvironmentSize || e.block_bytes() > d.environment_bytes(seg)) {
        out("Out of environment space\n");
        note("out of environment space for " + name);
        return false;
    }
    e.write(m.mem(), seg);
    return true;
}

void Interpreter::note(const std::string& what) {
    if (batches_.empty() || ++notes_ > kNotesShown) return;
    const Batch& b = batches_.back();
    Console& c = Machine::current().console();
    c.machine_note("%s:%d: %s", b.path.c_str(), b.line, what.c_str());
    if (notes_ == kNotesShown) c.machine_note("%s: further faults of its batch files are not noted", kInterpreterName);
}

int Interpreter::run(const std::string& tail) {
    std::string command;
    bool has_c = false;
    for (size_t i = 0;;) {
        i = skip(tail, i, is_delim);
        if (i >= tail.size()) break;
        if (tail[i] == '/' && i + 1 < tail.size() && (tail[i + 1] == 'c' || tail[i + 1] == 'C')) {
            command = tail.substr(skip(tail, i + 2, is_space));
            has_c = true;
            break;
        }
        std::string device = device_name(next_word(tail, i));
        if (!device.empty()) redirect_console(device);
    }
    if (!has_c) return 0;
    command = command.substr(0, command.find_first_of("\r\n"));
    execute(command);
    std::string line;
    while (!batches_.empty()) {
        if (read_line(batches_.back(), line)) batch_line(line);
        else end_batch();
    }
    return errorlevel_;
}

bool Interpreter::read_line(Batch& b, std::string& line) {
    line.clear();
    if (b.ended) return false;
    spend(kLineTime);
    ++b.line;
    bool any = false;
    size_t dropped = 0;
    for (;;) {
        int c = dos::fgetc(b.file);
        if (c == kEof || c == kCtrlZ) {
            b.ended = true;
            return any;
        }
        if (b.skip_lf) {
            b.skip_lf = false;
            if (c == '\n') continue;
        }
        any = true;
        if (c == '\r') {
            b.skip_lf = true;
            return true;
        }
        if (c == '\n') return true;
        if (line.size() < kLineMax) line += char(c);
        else if (++dropped % kChargeEvery == 0) spend(kChargeEvery * kByteTime);
    }
}

// A batch line as DOS 5 reads it: %% is one %, %0-%9 the arguments, %NAME%
// the environment's value (nothing when unset); a % that none of these
// follows is dropped, the text after it kept.
std::string Interpreter::expand(const std::string& raw) const {
    const Batch& b = batches_.back();
    std::optional<Environment> e;
    std::string s;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i], n = i + 1 < raw.size() ? raw[i + 1] : '\0';
        if (c != '%') {
            s += c;
        } else if (n == '%') {
            s += '%';
            ++i;
        } else if (n >= '0' && n <= '9') {
            if (size_t(n - '0') < b.args.size()) s += b.args[size_t(n - '0')];
            ++i;
        } else if (size_t close = raw.find('%', i + 1); close != std::string::npos) {
            if (!e) e = env();
            if (auto v = e->get(raw.substr(i + 1, close - i - 1))) s += *v;
            i = close;
        }
    }
    if (s.size() > kLineMax) s.resize(kLineMax);
    return s;
}

// The DOS clock (INT 21h 2Ch) as the prompt's $t shows it: "13:05:09.42",
// the hour padded with a blank.
std::string clock_text() {
    dos::REGS r{};
    r.h.ah = 0x2C;
    dos::intdos(&r, &r);
    char s[16];
    std::snprintf(s, sizeof s, "%2u:%02u:%02u.%02u", r.h.ch % 100u, r.h.cl % 100u, r.h.dh % 100u, r.h.dl % 100u);
    return s;
}

// The DOS date (INT 21h 2Ah) as $d shows it in the United States format:
// "Tue 01-05-1993".
std::string date_text() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    dos::REGS r{};
    r.h.ah = 0x2A;
    dos::intdos(&r, &r);
    char s[24];
    std::snprintf(s, sizeof s, "%s %02u-%02u-%04u", kDays[r.h.al % 7u], r.h.dh % 100u, r.h.dl % 100u, r.x.cx % 10000u);
    return s;
}

// The prompt as PROMPT says ($p$g and the like; DOS's $n$g without one).
std::string Interpreter::prompt() const {
    DosFiles& files = Machine::current().dos().files();
    std::string dir, p = env().get("PROMPT").value_or("$n$g"), s;
    files.current_dir(0, dir);
    const char drive = char('A' + files.current_drive());
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '$' || i + 1 >= p.size()) {
            if (p[i] != '$') s += p[i];
            continue;
        }
        switch (std::tolower(uint8_t(p[++i]))) {
            case 'p': s += std::string(1, drive) + ":\\" + dir; break;
            case 'n': s += drive; break;
            case 'g': s += '>'; break;
            case 'l': s += '<'; break;
            case 'b': s += '|'; break;
            case 'q': s += '='; break;
            case '$': s += '$'; break;
            case '_': s += '\n'; break;  // the console stream writes CR LF
            case 'e': s += '\x1b'; break;
            case 'h': s += '\b'; break;
            case 'v': s += "MS-DOS Version 5.00"; break;
            case 't': s += clock_text(); break;
            case 'd': s += date_text(); break;
            default: break;  // codes DOS does not know: nothing
        }
    }
    return s;
}

void Interpreter::batch_line(const std::string& raw) {
    std::string line = expand(raw);
    size_t i = skip(line, 0, is_space);
    bool quiet = false;
    while (i < line.size() && line[i] == '@') {
        quiet = true;
        i = skip(line, i + 1, is_space);
    }
    if (i >= line.size() || line[i] == ':') return;  // empty line, label, or "::" comment
    std::string command = line.substr(i);
    if (echo_ && !quiet) out("\n" + prompt() + command + "\n");
    execute(command);
}

void Interpreter::execute(const std::string& command, bool call) {
    spend(kCommandTime);
    Redirection redirection;
    std::string line = redirection.parse(command);
    if (redirection.apply()) dispatch(line, call);
    redirection.restore();
}

void Interpreter::dispatch(const std::string& line, bool call) {
    size_t i = skip(line, 0, is_delim);
    if (i >= line.size()) return;
    size_t e = i;
    while (e < line.size() && !is_delim(line[e]) && line[e] != '/' && line[e] != '+') ++e;
    std::string word = line.substr(i, e - i), up = dos_upper(word), rest = line.substr(e);
    if (up.starts_with("ECHO.")) out(line.substr(i + 5) + "\n");
    else if (up == "ECHO") echo_cmd(rest);
    else if (up == "REM") return;
    else if (up == "GOTO") goto_cmd(rest);
    else if (up == "IF") if_cmd(rest);
    else if (up == "CALL") execute(rest, true);
    else if (up == "SET") set_cmd(rest);
    else if (up == "PATH") path_cmd(rest);
    else if (up == "PROMPT") prompt_cmd(rest);
    else if (up == "FOR") for_cmd(rest);
    else if (up == "PAUSE") pause_cmd();
    else if (up == "CLS") cls_cmd();
    else if (const size_t n = cd_word(up)) cd_cmd(line.substr(i + n));
    else if (up.size() == 2 && up[1] == ':' && trim_right(rest).empty()) drive_cmd(up[0]);
    else if (up == "SHIFT") {
        if (!batches_.empty() && !batches_.back().args.empty())
            batches_.back().args.erase(batches_.back().args.begin());
    } else {
        external(word, rest, call);
    }
}

// SET alone lists the environment; SET NAME=value sets (the name in upper
// case, the value as it stands), SET NAME= removes.
void Interpreter::set_cmd(const std::string& rest) {
    size_t i = skip(rest, 0, is_space);
    if (i >= rest.size()) {
        Environment e = env();
        for (const std::string& v : e.strings()) out(v + "\n");
        return;
    }
    size_t eq = rest.find('=', i);
    if (eq == std::string::npos || eq == i) {
        out("Syntax error\n");
        note("SET needs NAME=value");
        return;
    }
    set_var(rest.substr(i, eq - i), rest.substr(eq + 1));
}

// PATH alone shows it; PATH ; clears it; PATH dirs sets it, in upper case.
void Interpreter::path_cmd(const std::string& rest) {
    std::string dirs = trim_right(rest.substr(skip(rest, 0, is_delim)));
    if (dirs.empty() && rest.find(';') == std::string::npos) {
        auto p = env().get("PATH");
        out(p ? "PATH=" + *p + "\n" : std::string("No Path\n"));
        return;
    }
    set_var("PATH", dirs == ";" ? "" : dos_upper(dirs));
}

void Interpreter::prompt_cmd(const std::string& rest) { set_var("PROMPT", rest.substr(skip(rest, 0, is_delim))); }

// FOR %v IN (set) DO command: the command once for each word of the set,
// %v replaced by it; a word with * or ? stands for the files it matches
// (names as DOS lists them, after the word's drive and folder).
void Interpreter::for_cmd(const std::string& rest) {
    size_t i = skip(rest, 0, is_space);
    auto syntax = [&](const char* what) {
        out("Syntax error\n");
        note(std::string("FOR: ") + what);
    };
    if (in_for_) {
        out("FOR cannot be nested\n");
        note("FOR inside FOR");
        return;
    }
    if (i + 1 >= rest.size() || rest[i] != '%' || is_delim(rest[i + 1]))
        return syntax("expected FOR %v IN (set) DO command");
    const std::string var = rest.substr(i, 2);
    i = skip(rest, i + 2, is_delim);
    const bool in = dos_upper(rest.substr(i, 2)) == "IN";  // "IN (" or "IN("
    i = skip(rest, in ? i + 2 : i, is_delim);
    size_t close = rest.find(')', i);
    if (!in || i >= rest.size() || rest[i] != '(' || close == std::string::npos)
        return syntax("expected FOR %v IN (set) DO command");
    std::string set = rest.substr(i + 1, close - i - 1);
    i = close + 1;
    std::string doword = next_word(rest, i);
    std::string command = rest.substr(skip(rest, i, is_space));
    if (dos_upper(doword) != "DO" || command.empty()) return syntax("expected DO and a command after the set");
    std::vector<std::string> items;
    for (size_t k = 0;;) {
        std::string w = next_word(set, k);
        if (w.empty()) break;
        if (w.find_first_of("*?") == std::string::npos) {
            items.push_back(w);
            continue;
        }
        std::string dir = w.substr(0, w.find_last_of("\\:") + 1);
        dos::find_t f;
        for (unsigned err = dos::_dos_findfirst(w.c_str(), dos::_A_NORMAL | dos::_A_RDONLY | dos::_A_ARCH, &f); !err;
             err = dos::_dos_findnext(&f))
            items.push_back(dir + f.name);
    }
    in_for_ = true;
    const size_t depth = batches_.size();
    for (const std::string& item : items) {
        std::string c;
        for (size_t k = 0; k < command.size(); ++k) {
            if (command.compare(k, 2, var) == 0) {
                c += item;
                ++k;
            } else {
                c += command[k];
            }
        }
        if (echo_) out("\n" + prompt() + c + "\n");
        const uint64_t moves = moves_;
        execute(c);
        if (batches_.size() > depth) {
            // A CALLed batch file runs to its end before the next word.
            in_for_ = false;
            std::string line;
            while (batches_.size() > depth) {
                if (read_line(batches_.back(), line)) batch_line(line);
                else end_batch();
            }
            in_for_ = true;
        } else if (moves_ != moves) {
            break;  // a GOTO, or another batch file in place of this one: the FOR is over
        }
    }
    in_for_ = false;
}

// PAUSE waits for a key from the keyboard. When none can come (a headless
// run whose input script has no more keys) it goes on, and says so once.
void Interpreter::pause_cmd() {
    out("Press any key to continue . . .");
    Machine& m = Machine::current();
    const bool wait = m.keyboard().buffered_keys() || m.keyboard().host_keys_may_come(m.now());
    if (wait) {
        dos::REGS r{};
        r.h.ah = 0x08;  // console input without echo
        dos::intdos(&r, &r);
        if (r.h.al == 0) dos::intdos(&r, &r);  // the second byte of an extended key
    }
    out("\n");
    if (wait) return;
    static const char kNote[] = "PAUSE with no key to come (a headless run without input); going on";
    const auto& notes = m.console().notes();
    if (std::none_of(notes.begin(), notes.end(), [](const std::string& n) { return n.ends_with(kNote); }))
        m.console().machine_note("%s: %s", batches_.empty() ? kInterpreterName : batches_.back().path.c_str(), kNote);
}

// DOS's message for a drive that cannot be used; false when `err` is none.
// A drive without a disk is a critical error, which this machine fails: the
// current drive stays as it was.
bool Interpreter::drive_fault(unsigned err, char letter) {
    if (!err) return false;
    if (err == doserr::kNotReady) {
        out(std::string("\nNot ready reading drive ") + letter + "\nAbort, Retry, Fail?\n");
        note(std::string("no disk in drive ") + letter + ":; failed");
    } else {
        out("Invalid drive specification\n");
        note(std::string("no drive ") + letter + ":");
    }
    return true;
}

// INT 21h 3Bh on `path`, whose drive is `letter`: A is the floppy drive
// every PC has, without a disk in it here.
unsigned change_folder(char letter, const std::string& path) {
    return letter == 'A' ? doserr::kNotReady : dos::_dos_chdir(path.c_str());
}

// Whether drive `letter` is there with a disk: its own folder, "X:.", as
// the folder to change to changes nothing.
unsigned drive_state(char letter) { return change_folder(letter, std::string(1, letter) + ":."); }

// A:, B:, C: and the like: the drive becomes the current one where it has a
// disk.
void Interpreter::drive_cmd(char letter) {
    unsigned err = drive_state(letter);
    if (drive_fault(err, letter)) return;
    dos::REGS r{};
    r.h.ah = 0x0E;  // select disk
    r.h.dl = uint8_t(letter - 'A');
    dos::intdos(&r, &r);
}

// CD alone shows the current folder, CD X: that of drive X; CD path changes
// the folder of the path's drive (".." stops at the drive's root).
void Interpreter::cd_cmd(const std::string& rest) {
    std::string arg = trim_right(rest.substr(skip(rest, 0, is_delim)));
    char letter = char('A' + Machine::current().dos().files().current_drive());
    if (arg.size() >= 2 && arg[1] == ':') letter = dos_upper(arg.substr(0, 1))[0];
    if (arg.empty() || (arg.size() == 2 && arg[1] == ':')) {
        std::string dir;
        unsigned err = drive_state(letter);
        if (!err) err = Machine::current().dos().files().current_dir(uint8_t(letter - 'A' + 1), dir);
        if (!drive_fault(err, letter)) out(std::string(1, letter) + ":\\" + dir + "\n");
        return;
    }
    unsigned err = change_folder(letter, arg);
    if (err == doserr::kNotReady || err == doserr::kInvalidDrive) {
        drive_fault(err, letter);
    } else if (err) {
        out("Invalid directory\n");
        note("CD " + arg + ": no such folder");
    }
}

// CLS: the screen cleared by setting its video mode again, the cursor home.
void Interpreter::cls_cmd() {
    dos::REGS r{};
    r.h.ah = 0x0F;  // current video mode
    dos::int86(0x10, &r, &r);
    uint8_t mode = uint8_t(r.h.al & 0x7F);
    r = {};
    r.h.al = mode;  // AH 00h: set video mode
    dos::int86(0x10, &r, &r);
}

void Interpreter::echo_cmd(const std::string& rest) {
    std::string text = rest.substr(skip(rest, 0, is_delim));
    std::string word = dos_upper(trim_right(text));
    if (text.empty()) out(echo_ ? "ECHO is on\n" : "ECHO is off\n");
    else if (word == "ON") echo_ = true;
    else if (word == "OFF") echo_ = false;
    else out(text + "\n");
}

void Interpreter::goto_cmd(const std::string& rest) {
    if (batches_.empty()) return;
    size_t i = skip(rest, 0, is_delim);
    if (i < rest.size() && rest[i] == ':') ++i;
    std::string label = dos_upper(next_word(rest, i)).substr(0, kLabelChars);
    Batch& b = batches_.back();
    const int from = b.line;
    if (!label.empty() && dos::fseek(b.file, 0, 0) == 0) {
        b.ended = b.skip_lf = false;
        b.line = 0;
        std::string line;
        while (read_line(b, line)) {
            size_t j = skip(line, 0, is_space);
            if (j >= line.size() || line[j] != ':') continue;
            ++j;
            if (dos_upper(next_word(line, j)).substr(0, kLabelChars) == label) {
                ++moves_;
                return;
            }
        }
    }
    out("Label not found\n");
    b.line = from;
    note("GOTO " + (label.empty() ? std::string("without a label") : label) + ": label not found");
    end_batch();
}

void Interpreter::if_cmd(const std::string& rest) {
    size_t i = 0;
    std::string w = next_word(rest, i);
    bool negate = dos_upper(w) == "NOT";
    size_t cond_at = negate ? i : 0;
    if (negate) w = next_word(rest, i);
    bool cond = false, ok = true;
    if (dos_upper(w) == "ERRORLEVEL") {
        std::string n = next_word(rest, i);
        ok =
            !n.empty() && n.size() <= 5 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
        cond = ok && errorlevel_ >= std::stoi(n);
    } else if (dos_upper(w) == "EXIST") {
        std::string f = next_word(rest, i);
        ok = !f.empty();
        cond = ok && file_exists(f);
    } else {
        // a==b: both sides compared as they stand, case and all.
        size_t p = skip(rest, cond_at, is_space), eq = rest.find("==", p);
        std::string left = eq == std::string::npos ? "" : trim_right(rest.substr(p, eq - p));
        ok = !left.empty() && std::none_of(left.begin(), left.end(), is_space);
        if (ok) {
            size_t q = skip(rest, eq + 2, is_space);
            i = q;
            while (i < rest.size() && !is_space(rest[i])) ++i;
            std::string right = rest.substr(q, i - q);
            ok = !right.empty();
            cond = left == right;
        }
    }
    std::string command = rest.substr(std::min(skip(rest, i, is_delim), rest.size()));
    if (!ok || command.empty()) {
        out("Syntax error\n");
        note("IF: expected [NOT] ERRORLEVEL n, [NOT] EXIST file or [NOT] a==b, then a command");
        return;
    }
    if (cond != negate) execute(command);
}

void Interpreter::external(const std::string& word, const std::string& rest, bool call) {
    Target t = resolve(word, env().get("PATH").value_or(""));
    switch (t.kind) {
        case Target::None: out("Bad command or file name\n"); return;
        case Target::Foreign:
            out(t.name + " is not part of this system; skipped\n");
            errorlevel_ = 0;
            return;
        case Target::Batch: start_batch(t, word, rest, call); return;
        case Target::Native: break;
    }
    Machine& m = Machine::current();
    if (m.dos().arena().largest_free() < Dos::kProgramParas) {
        out("Program too big to fit in memory\n");
        return;
    }
    // Another interpreter reads its command tail as it stands.
    std::vector<std::string> args;
    if (t.entry == command_main) {
        std::string tail = rest.substr(skip(rest, 0, is_space));
        if (!tail.empty()) args.push_back(tail);
    } else {
        args = c_args(rest);
    }
    errorlevel_ = m.run_program(t.name, t.entry, args).status;
}

void Interpreter::start_batch(const Target& t, const std::string& typed, const std::string& rest, bool call) {
    bool nested = call || batches_.empty();
    if (nested && batches_.size() >= kCallDepth) {
        out("Batch files nested too deeply\n");
        note("CALL " + t.name + ": batch files nested too deeply (" + std::to_string(batches_.size()) + " open)");
        return;
    }
    // Without CALL, one batch file goes on in another and never comes back.
    if (!nested) end_batch();
    Batch b;
    b.file = dos::fopen(t.path.c_str(), "rb");
    if (!b.file) {
        // A file that is there but cannot be opened: every batch file of the
        // CALL chain holds a handle, and the handles have run out.
        bool there = file_exists(t.path);
        out(there ? "Batch files nested too deeply\n" : "Batch file missing\n");
        note(there ? "CALL " + t.name + ": batch files nested too deeply (" + std::to_string(batches_.size()) + " open)"
                   : t.name + ": batch file missing");
        return;
    }
    b.path = t.path;
    b.args.push_back(typed);
    for (size_t i = 0;;) {
        std::string a = next_word(rest, i);
        if (a.empty()) break;
        b.args.push_back(a);
    }
    batches_.push_back(std::move(b));
    ++moves_;
}

void Interpreter::end_batch() {
    dos::fclose(batches_.back().file);
    batches_.pop_back();
    ++moves_;
}

// Room in the interpreter's environment block for DOS 5's default
// environment size: the block grows in place where the memory after it is
// free (the master environment has its room already).
void make_room_for_environment(Dos& d, uint16_t psp) {
    uint16_t seg = d.environment_seg(psp);
    if (!seg || seg == Dos::kDosEnv) return;
    Environment e = d.environment_of(psp);
    size_t want = kEnvironmentSize + e.block_bytes() - e.strings_bytes();
    uint16_t max = 0;
    if (want > d.environment_bytes(seg)) d.arena().resize(seg, uint16_t((want + 15) / 16), max);
}

}  // namespace

int command_main(int, char**) {
    Machine& m = Machine::current();
    uint16_t psp = m.program()->psp;
    make_room_for_environment(m.dos(), psp);
    size_t n = std::min<size_t>(dos::peekb(psp, 0x80), 126);
    std::string tail;
    for (size_t k = 0; k < n; ++k) tail += char(dos::peekb(psp, uint16_t(0x81 + k)));
    Interpreter interpreter;
    return interpreter.run(tail);
}

int run_command(Machine& m, const std::string& line) {
    if (m.dos().arena().largest_free() < Dos::kProgramParas) return -1;
    return m.run_program(kInterpreterName, command_main, {"/C " + line}).status;
}

int run_batch(Machine& m, const std::string& name, const std::vector<std::string>& args) {
    std::string line = name;
    for (const std::string& a : args) line += " " + a;
    return run_command(m, line);
}

}  // namespace pc
