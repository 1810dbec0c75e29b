// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/command.h"

#include <algorithm>

#include "pc/dos.h"
#include "pc/dos_kernel.h"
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

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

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
    w = upper(w);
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

Target resolve(const std::string& word) {
    if (word.find_first_of("*?\"<>|") != std::string::npos) return {};
    size_t slash = word.find_last_of("\\:");
    std::string dir = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    std::string base = upper(word.substr(dir.size()));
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

class Interpreter {
public:
    int run(const std::string& tail);

private:
    struct Batch {
        dos::FILE* file = nullptr;
        std::vector<std::string> args;  // %0 to %9
        bool ended = false;
        bool skip_lf = false;  // the line before ended in CR
    };

    void execute(const std::string& command, bool call = false);
    void dispatch(const std::string& line, bool call);
    void external(const std::string& word, const std::string& rest, bool call);
    void echo_cmd(const std::string& rest);
    void if_cmd(const std::string& rest);
    void goto_cmd(const std::string& rest);
    void start_batch(const Target& t, const std::string& typed, const std::string& rest, bool call);
    void end_batch();
    bool read_line(Batch& b, std::string& line);
    void batch_line(const std::string& raw);
    std::string expand(const std::string& raw) const;
    std::string prompt() const;

    bool echo_ = true;
    int errorlevel_ = 0;
    std::vector<Batch> batches_;
};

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

std::string Interpreter::expand(const std::string& raw) const {
    const std::vector<std::string>& args = batches_.back().args;
    std::string s;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i], n = i + 1 < raw.size() ? raw[i + 1] : '\0';
        if (c == '%' && n == '%') {
            s += '%';
            ++i;
        } else if (c == '%' && n >= '0' && n <= '9') {
            if (size_t(n - '0') < args.size()) s += args[size_t(n - '0')];
            ++i;
        } else {
            s += c;
        }
    }
    if (s.size() > kLineMax) s.resize(kLineMax);
    return s;
}

std::string Interpreter::prompt() const {
    DosFiles& files = Machine::current().dos().files();
    std::string dir;
    files.current_dir(0, dir);
    return std::string(1, char('A' + files.current_drive())) + ":\\" + dir + ">";
}

void Interpreter::batch_line(const std::string& raw) {
    std::string line = expand(raw);
    size_t i = skip(line, 0, is_space);
    bool quiet = false;
    while (i < line.size() && line[i] == '@') {
        quiet = true;
        i = skip(line, i + 1, is_space);
    }
    if (i >= line.size() || line[i] == ':') return;  // empty line or label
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
    std::string word = line.substr(i, e - i), up = upper(word), rest = line.substr(e);
    if (up.starts_with("ECHO.")) out(line.substr(i + 5) + "\n");
    else if (up == "ECHO") echo_cmd(rest);
    else if (up == "REM") return;
    else if (up == "GOTO") goto_cmd(rest);
    else if (up == "IF") if_cmd(rest);
    else if (up == "CALL") execute(rest, true);
    else external(word, rest, call);
}

void Interpreter::echo_cmd(const std::string& rest) {
    std::string text = rest.substr(skip(rest, 0, is_delim));
    std::string word = upper(trim_right(text));
    if (text.empty()) out(echo_ ? "ECHO is on\n" : "ECHO is off\n");
    else if (word == "ON") echo_ = true;
    else if (word == "OFF") echo_ = false;
    else out(text + "\n");
}

void Interpreter::goto_cmd(const std::string& rest) {
    if (batches_.empty()) return;
    size_t i = skip(rest, 0, is_delim);
    if (i < rest.size() && rest[i] == ':') ++i;
    std::string label = upper(next_word(rest, i)).substr(0, kLabelChars);
    Batch& b = batches_.back();
    if (!label.empty() && dos::fseek(b.file, 0, 0) == 0) {
        b.ended = b.skip_lf = false;
        std::string line;
        while (read_line(b, line)) {
            size_t j = skip(line, 0, is_space);
            if (j >= line.size() || line[j] != ':') continue;
            ++j;
            if (upper(next_word(line, j)).substr(0, kLabelChars) == label) return;
        }
    }
    out("Label not found\n");
    end_batch();
}

void Interpreter::if_cmd(const std::string& rest) {
    size_t i = 0;
    std::string w = next_word(rest, i);
    bool negate = upper(w) == "NOT";
    size_t cond_at = negate ? i : 0;
    if (negate) w = next_word(rest, i);
    bool cond = false, ok = true;
    if (upper(w) == "ERRORLEVEL") {
        std::string n = next_word(rest, i);
        ok = !n.empty() && n.size() <= 5 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
        cond = ok && errorlevel_ >= std::stoi(n);
    } else if (upper(w) == "EXIST") {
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
        return;
    }
    if (cond != negate) execute(command);
}

void Interpreter::external(const std::string& word, const std::string& rest, bool call) {
    Target t = resolve(word);
    switch (t.kind) {
        case Target::None:
            out("Bad command or file name\n");
            return;
        case Target::Foreign:
            out(t.name + " is not part of this system; skipped\n");
            errorlevel_ = 0;
            return;
        case Target::Batch:
            start_batch(t, word, rest, call);
            return;
        case Target::Native:
            break;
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
        return;
    }
    // Without CALL, one batch file goes on in another and never comes back.
    if (!nested) end_batch();
    Batch b;
    b.file = dos::fopen(t.path.c_str(), "rb");
    if (!b.file) {
        // A file that is there but cannot be opened: every batch file of the
        // CALL chain holds a handle, and the handles have run out.
        out(file_exists(t.path) ? "Batch files nested too deeply\n" : "Batch file missing\n");
        return;
    }
    b.args.push_back(typed);
    for (size_t i = 0; b.args.size() < 10;) {
        std::string a = next_word(rest, i);
        if (a.empty()) break;
        b.args.push_back(a);
    }
    batches_.push_back(std::move(b));
}

void Interpreter::end_batch() {
    dos::fclose(batches_.back().file);
    batches_.pop_back();
}

}  // namespace

int command_main(int, char**) {
    Machine& m = Machine::current();
    uint16_t psp = m.program()->psp;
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
