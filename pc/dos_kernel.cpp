// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos_kernel.h"

#include <algorithm>
#include <ctime>

#include "pc/console.h"
#include "pc/dos_errors.h"
#include "platform/calendar.h"

namespace pc {

namespace {

// Answers a program's INT 21h and INT 20h calls and keeps the DOS side of its life, from the PSP
// to the release of its memory. int21 clears carry, serves the short calls itself and passes
// files, memory, console and clock to helpers that write their results back into the same frame. A
// stack of processes, with DOS at the bottom, decides whose PSP, DTA and data area a call uses, so
// program_start and program_end must nest. Keyboard input goes through the INT 16h vector, and
// half-read keys and lines wait in members between calls.
constexpr size_t kPathArgMax = 128;  // a path argument ends within this many bytes

void int21_entry(dos::IntFrame& f) { Machine::current().dos().int21(f); }

// INT 20h: the old way to end a program.
void int20_entry(dos::IntFrame& f) {
    Machine& m = Machine::current();
    if (!m.in_program()) return;
    m.set_interrupts_enabled(true);
    m.exit_program(0);
}

// The name DOS keeps for a program's block: the file name without its extension.
std::string block_name(const std::string& program) {
    // Cut in this order, "tools\longname1.exe" loses its extension, then its directory, then the
    // ninth letter, and comes out as "LONGNAME". Eight characters are what the header's name field
    // holds.
    std::string n = program.substr(0, program.find('.'));
    size_t slash = n.find_last_of("\\/:");
    if (slash != std::string::npos) n = n.substr(slash + 1);
    n = n.substr(0, 8);
    for (char& c : n)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return n;
}

}  // namespace

Dos::Dos(Machine& m) : m_(m), arena_(m.mem()), files_(m) {
    // The free memory above the first program's block is mem_kb, as long as
    // it all lies below the video memory at A000h.
    constexpr uint16_t kAfterFirst = kFirstMcb + 1 + kProgramParas + 1;
    constexpr unsigned kMaxKb = (0xA000u - kAfterFirst) / 64;
    unsigned kb = m.config().mem_kb;
    if (kb > kMaxKb) {
        m.console().machine_note("memory size %u KB does not fit below A000h; using %u KB", kb, kMaxKb);
        kb = kMaxKb;
    }
    arena_.init(kFirstMcb, uint16_t(kAfterFirst + kb * 64));

    procs_.push_back(std::make_unique<Process>());
    procs_.back()->psp = kDosPsp;
    build_psp(kDosPsp, kDosPsp, {});
    dos_dta_ = dos::FarPtr(kDosPsp, 0x80);
    Environment::initial().write(m.mem(), kDosEnv);

    m.set_vector(0x21, m.register_isr(int21_entry, kDosCode, 0x0000));
    m.set_vector(0x20, m.register_isr(int20_entry, kDosCode, 0x0010));
    files_.console_read = [this](uint8_t* dst, uint16_t n) { return console_line(dst, n); };
}

Dos::~Dos() = default;

// ---- programs ---------------------------------------------------------------------

// PSP: 00h INT 20h, 02h end of the block, 0Ah-15h the INT 22h-24h vectors,
// 16h parent PSP, 18h handle table, 2Ch environment, 32h/34h handle table
// size and address, 50h INT 21h + RETF, 5Ch/6Ch FCBs, 80h command tail.
void Dos::build_psp(uint16_t psp, uint16_t parent, const std::vector<std::string>& args) {
    Memory& mem = m_.mem();
    mem.fill_block(dos::FarPtr(psp, 0), 0, 256);
    // Words are stored low byte first, so this leaves CDh 20h in memory, the INT 20h instruction
    // that ends a program jumping to offset 0 of its PSP.
    mem.write16(psp, 0x00, 0x20CD);
    mem.write16(psp, 0x02, uint16_t(psp + kProgramParas));
    for (int v = 0; v < 3; ++v) mem.write32(psp, uint16_t(0x0A + 4 * v), m_.vector(uint8_t(0x22 + v)).value());
    mem.write16(psp, 0x16, parent);
    files_.init_handles(psp, parent);
    mem.write16(psp, 0x32, DosFiles::kHandles);
    mem.write32(psp, 0x34, dos::FarPtr(psp, 0x18).value());
    mem.write32(psp, 0x38, 0xFFFFFFFFu);
    // CDh 21h CBh is INT 21h followed by a far return, which lets a program reach DOS with a far
    // call to offset 50h.
    mem.write8(psp, 0x50, 0xCD);
    mem.write8(psp, 0x51, 0x21);
    mem.write8(psp, 0x52, 0xCB);
    // The name fields start one byte into each FCB, after the drive byte, and an empty 8+3 name is
    // eleven spaces rather than zeros.
    mem.fill_block(dos::FarPtr(psp, 0x5D), ' ', 11);
    mem.fill_block(dos::FarPtr(psp, 0x6D), ' ', 11);
    std::string tail;
    for (const std::string& a : args) tail += " " + a;
    // The length byte at 80h leaves 127 bytes up to the end of the PSP, and one of them is for the
    // carriage return. A full tail of 126 puts that return at FFh, the last byte. The arguments
    // "A" and "BC" give " A BC", length 5, with the return at 86h.
    if (tail.size() > 126) tail.resize(126);
    mem.write8(psp, 0x80, uint8_t(tail.size()));
    mem.write_block(dos::FarPtr(psp, 0x81), tail.data(), tail.size());
    mem.write8(psp, uint16_t(0x81 + tail.size()), 0x0D);
}

void Dos::program_start(ProgramContext& p, const std::vector<std::string>& args) {
    uint16_t parent = current().psp;
    uint16_t seg = 0;
    if (arena_.allocate(kProgramParas, parent, seg) != doserr::kNone) {
        m_.console().machine_note("not enough memory to run %s (largest free block %04Xh paragraphs)", p.name.c_str(),
                                  arena_.largest_free());
        m_.exit_program(255);
    }
    arena_.set_owner(seg, seg);
    arena_.set_name(seg, block_name(p.name));
    m_.mem().fill_block(dos::FarPtr(seg, 0), 0, kProgramParas * 16);
    build_psp(seg, parent, args);
    m_.mem().write16(seg, 0x2C, copy_environment(seg, parent, p.name));
    p.psp = seg;
    p.ds = uint16_t(seg + 0x10);
    p.data_size = 0x4000;
    p.data_used = 0;
    p.dta = dos::FarPtr(seg, 0x80);
    p.ctrl_break_at_start = ctrl_break_;
    auto proc = std::make_unique<Process>();
    proc->ctx = &p;
    proc->psp = seg;
    procs_.push_back(std::move(proc));
}

uint16_t Dos::environment_seg(uint16_t psp) { return psp == kDosPsp ? kDosEnv : m_.mem().read16(psp, 0x2C); }

size_t Dos::environment_bytes(uint16_t env_seg) {
    if (env_seg == kDosEnv) return kDosEnvParas * 16;
    if (!env_seg || !arena_.owner_of(env_seg)) return 0;
    // DOS's largest environment: a block a program grew past it is read no further.
    constexpr size_t kLargest = 32768;
    return std::min(kLargest, size_t(m_.mem().read16(uint16_t(env_seg - 1), 3)) * 16);
}

Environment Dos::environment_of(uint16_t psp) {
    uint16_t seg = environment_seg(psp);
    size_t bytes = environment_bytes(seg);
    return bytes ? Environment::read(m_.mem(), seg, bytes) : Environment();
}

uint16_t Dos::copy_environment(uint16_t psp, uint16_t parent, const std::string& program) {
    Environment env = environment_of(parent);
    std::string dir;
    files_.current_dir(0, dir);
    std::string name = program.substr(program.find_last_of("\\/:") + 1);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    env.set_program(std::string(1, char('A' + files_.current_drive())) + ":\\" + dir + (dir.empty() ? "" : "\\") +
                    name);
    if (parent == kDosPsp) {
        if (env.block_bytes() > kDosEnvParas * 16) env.set_program("");
        if (env.block_bytes() > kDosEnvParas * 16) env = Environment::initial();  // a block a program overran
        env.write(m_.mem(), kDosEnv);
        return kDosEnv;
    }
    uint16_t seg = 0;
    if (arena_.allocate(uint16_t((env.block_bytes() + 15) / 16), psp, seg) != doserr::kNone) return 0;
    arena_.set_owner(seg, psp);
    env.write(m_.mem(), seg);
    return seg;
}

void Dos::program_end(ProgramContext& p, ProgramResult& r, bool completed) {
    if (procs_.size() < 2 || procs_.back()->ctx != &p) return;  // it never got its block
    uint16_t psp = procs_.back()->psp;
    // Whatever happens on the way (a run stopped while streams flush), DOS
    // takes back the program's handles and memory.
    struct Release {
        Dos& d;
        uint16_t psp;
        bool keep;
        ~Release() {
            d.files_.close_all(psp, keep);
            d.arena_.free_owned(psp);
            std::vector<DosArena::Block> chain;
            if (!d.arena_.walk(chain)) d.m_.console().machine_note("memory control blocks destroyed");
            d.procs_.pop_back();
        }
    } release{*this, psp, completed};
    if (procs_.back()->runtime) procs_.back()->runtime->program_ending();
    // Its own block and its environment's go back with it.
    uint16_t env = environment_seg(psp);
    r.memory_blocks_left =
        arena_.count_owned(psp) - (arena_.owner_of(psp) == psp ? 1 : 0) - (env && arena_.owner_of(env) == psp ? 1 : 0);
    r.open_files = files_.open_handles(psp, 5);
    if (r.memory_blocks_left || r.open_files)
        m_.console().machine_note("%s ended with %d memory block(s) and %d file(s) left", p.name.c_str(),
                                  r.memory_blocks_left, r.open_files);
}

dos::FarPtr Dos::data_alloc(uint16_t size) {
    if (current().ctx) return m_.data_alloc(size);
    // Starts are rounded up to an even offset: with 5 bytes used, a request for 3 starts at 6 and
    // leaves 9 used. The sum is 32 bits wide, so a large size cannot wrap past the limit check.
    // Nothing is ever given back from this area.
    uint32_t start = (dos_data_used_ + 1u) & ~1u;
    if (start + size > kDosDataSize) return {};
    dos_data_used_ = uint16_t(start + size);
    m_.mem().fill_block(dos::FarPtr(kDosData, uint16_t(start)), 0, size);
    return dos::FarPtr(kDosData, uint16_t(start));
}

dos::FarPtr Dos::scratch() {
    Process& proc = current();
    // Allocated on first use and then kept with the process. If no room was left the pointer stays
    // null, the caller gets null, and the next call tries again.
    if (proc.scratch.is_null()) proc.scratch = data_alloc(256);
    return proc.scratch;
}

// ---- INT 21h ------------------------------------------------------------------------

bool Dos::path_arg(const dos::IntFrame& f, std::string& out) const {
    out.clear();
    // The limit includes the terminating zero, so the longest path has 127 characters. The offset
    // wraps inside DS, as a 16-bit pointer would.
    for (size_t i = 0; i < kPathArgMax; ++i) {
        char c = char(m_.mem().read8(f.s.ds, uint16_t(f.r.x.dx + i)));
        if (!c) return true;
        out += c;
    }
    return false;
}

void Dos::int21(dos::IntFrame& f) {
    dos::REGS& r = f.r;
    f.set_carry(false);
    switch (r.h.ah) {
        case 0x01:
        case 0x02:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0B: console_call(f); return;
        case 0x0E:  // select disk
            files_.select_drive(r.h.dl);
            r.h.al = DosFiles::last_drive();
            return;
        case 0x19:  // get current disk
            r.h.al = files_.current_drive();
            return;
        case 0x1A:  // set DTA (disk transfer address)
            dta() = dos::FarPtr(f.s.ds, r.x.dx);
            return;
        case 0x2F:  // get DTA
            f.s.es = dta().seg;
            r.x.bx = dta().off;
            return;
        case 0x25:  // set interrupt vector
            m_.set_vector(r.h.al, dos::FarPtr(f.s.ds, r.x.dx));
            return;
        case 0x35: {  // get interrupt vector
            dos::FarPtr v = m_.vector(r.h.al);
            f.s.es = v.seg;
            r.x.bx = v.off;
            return;
        }
        case 0x2A:
        case 0x2C: clock_call(f); return;
        case 0x30:  // version 5.0, MS-DOS
            r.x.ax = 0x0005;
            r.x.bx = 0xFF00;
            r.x.cx = 0;
            return;
        case 0x33:  // Ctrl-Break check, boot drive, true version
            switch (r.h.al) {
                case 0x00: r.h.dl = ctrl_break_ ? 1 : 0; return;
                case 0x01: ctrl_break_ = r.h.dl != 0; return;
                case 0x05: r.h.dl = DosFiles::kDriveC + 1; return;  // started from C:
                case 0x06:
                    r.x.bx = 0x0005;
                    r.x.dx = 0;
                    return;
                default: r.h.al = 0xFF; return;
            }
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x3E:
        case 0x3F:
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x45:
        case 0x46:
        case 0x47:
        case 0x4E:
        case 0x4F: file_call(f); return;
        case 0x48:
        case 0x49:
        case 0x4A: memory_call(f); return;
        case 0x4C:  // terminate with return code
            if (!m_.in_program()) break;
            m_.set_interrupts_enabled(true);  // DOS ends the program with interrupts on
            m_.exit_program(r.h.al);
        case 0x51:
        case 0x62:  // get PSP
            r.x.bx = current().psp;
            return;
        default: break;
    }
    // Not a function of this DOS.
    r.x.ax = doserr::kInvalidFunction;
    f.set_carry(true);
}

void Dos::file_call(dos::IntFrame& f) {
    dos::REGS& r = f.r;
    uint16_t psp = current().psp;
    uint16_t err = doserr::kNone;
    std::string path;
    bool path_ok = true;
    switch (r.h.ah) {
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x41:
        case 0x43:
        case 0x4E: path_ok = path_arg(f, path); break;
        default: break;
    }
    uint16_t h = 0, n = 0;
    if (!path_ok) {
        err = doserr::kPathNotFound;
    } else {
        switch (r.h.ah) {
            case 0x3B: err = files_.change_dir(path); break;  // change directory
            case 0x3C:                                        // create
                if (!(err = files_.create(psp, path, r.x.cx, h))) r.x.ax = h;
                break;
            case 0x3D:  // open
                if (!(err = files_.open(psp, path, r.h.al, h))) r.x.ax = h;
                break;
            case 0x3E: err = files_.close(psp, r.x.bx); break;  // close
            case 0x3F:                                          // read
                if (!(err = files_.read(psp, r.x.bx, dos::FarPtr(f.s.ds, r.x.dx), r.x.cx, n))) r.x.ax = n;
                break;
            case 0x40:  // write
                if (!(err = files_.write(psp, r.x.bx, dos::FarPtr(f.s.ds, r.x.dx), r.x.cx, n))) r.x.ax = n;
                break;
            case 0x41: err = files_.remove(path); break;  // delete
            case 0x45:                                    // duplicate handle
                if (!(err = files_.duplicate(psp, r.x.bx, h))) r.x.ax = h;
                break;
            case 0x46: err = files_.force_duplicate(psp, r.x.bx, r.x.cx); break;  // force duplicate handle
            case 0x42: {                                                          // move file pointer
                uint32_t pos = 0;
                int32_t off = int32_t((uint32_t(r.x.cx) << 16) | r.x.dx);
                if (!(err = files_.seek(psp, r.x.bx, r.h.al, off, pos))) {
                    r.x.ax = uint16_t(pos);
                    r.x.dx = uint16_t(pos >> 16);
                }
                break;
            }
            case 0x43:                                            // get/set attributes
                if (r.h.al != 0) err = doserr::kInvalidFunction;  // attributes are read only here
                else err = files_.get_attributes(path, r.x.cx);
                break;
            case 0x47: {  // get current directory
                std::string dir;
                if (!(err = files_.current_dir(r.h.dl, dir))) {
                    dir.resize(std::min<size_t>(dir.size(), 63));
                    m_.mem().write_block(dos::FarPtr(f.s.ds, r.x.si), dir.c_str(), dir.size() + 1);
                    r.x.ax = 0x0100;
                }
                break;
            }
            case 0x4E: err = files_.find_first(path, r.x.cx, dta()); break;  // find first
            case 0x4F: err = files_.find_next(dta()); break;                 // find next
        }
    }
    if (err) {
        r.x.ax = err;
        f.set_carry(true);
    }
}

void Dos::memory_call(dos::IntFrame& f) {
    dos::REGS& r = f.r;
    uint16_t err = doserr::kNone;
    switch (r.h.ah) {
        case 0x48: {  // allocate memory
            uint16_t seg = 0;
            err = arena_.allocate(r.x.bx, current().psp, seg);
            // The arena uses seg for both answers: the new block on success, the largest free size
            // when memory is short. Programs rely on the second, asking for FFFFh paragraphs to
            // learn how much they can get. With a broken chain BX stays as it was.
            if (!err) r.x.ax = seg;
            else if (err == doserr::kInsufficientMemory) r.x.bx = seg;  // the largest free block
            break;
        }
        case 0x49:  // free memory
            err = arena_.free(f.s.es);
            break;
        case 0x4A: {  // resize memory block
            uint16_t max = 0;
            err = arena_.resize(f.s.es, r.x.bx, max);
            if (err == doserr::kInsufficientMemory) r.x.bx = max;
            break;
        }
    }
    if (err) {
        r.x.ax = err;
        f.set_carry(true);
    }
}

// ---- console -------------------------------------------------------------------------

void Dos::poll_idle() {
    // DOS lets interrupts in while it waits.
    bool saved = m_.interrupts_enabled();
    m_.set_interrupts_enabled(true);
    m_.poll();
    m_.set_interrupts_enabled(saved);
}

bool Dos::key_waiting() {
    // The second half of an extended key is already taken from the BIOS, so INT 16h would not
    // report it.
    if (pending_scan_ >= 0) return true;
    if (m_.vector(0x16).is_null()) return false;
    dos::IntFrame g = m_.program_frame();
    g.r.h.ah = 0x01;
    // INT 16h function 01h clears the zero flag when a key is ready. Setting it beforehand makes
    // "no key" the answer if a handler leaves the flags alone.
    g.set_zero(true);
    bool saved = m_.interrupts_enabled();
    m_.set_interrupts_enabled(true);
    m_.interrupt(0x16, g);
    m_.set_interrupts_enabled(saved);
    return !g.zero();
}

uint8_t Dos::read_key(bool wait) {
    if (pending_scan_ >= 0) {
        uint8_t scan = uint8_t(pending_scan_);
        pending_scan_ = -1;
        return scan;
    }
    if (m_.vector(0x16).is_null()) {
        m_.console().machine_note("console input: no keyboard BIOS");
        return 0;
    }
    if (wait)
        while (!key_waiting()) poll_idle();
    else if (!key_waiting()) return 0;
    dos::IntFrame g = m_.program_frame();
    g.r.h.ah = 0x00;
    m_.interrupt(0x16, g);
    uint8_t ascii = g.r.h.al, scan = g.r.h.ah;
    if ((ascii == 0 || ascii == 0xE0) && scan != 0) {
        pending_scan_ = scan;
        return 0;
    }
    return ascii;
}

void Dos::console_out(const uint8_t* bytes, size_t n) const { m_.console().write(1, bytes, n); }

// Handle reads from the console take a whole line, with echo and backspace.
uint16_t Dos::console_line(uint8_t* dst, uint16_t n) {
    // A new line is read only when the last one is used up. Typing AB and Enter stores four bytes;
    // a read of 3 gets A, B and CR, and the next read gets the LF alone.
    if (line_.empty()) {
        if (m_.vector(0x16).is_null()) return 0;
        for (;;) {
            uint8_t c = read_key(true);
            if (c == 0) {
                read_key(true);  // an extended key has no place in a line
                continue;
            }
            if (c == '\r') {
                line_ += "\r\n";
                console_out(reinterpret_cast<const uint8_t*>("\r\n"), 2);
                break;
            }
            if (c == 8) {
                if (!line_.empty()) {
                    line_.pop_back();
                    console_out(reinterpret_cast<const uint8_t*>("\b \b"), 3);
                }
                continue;
            }
            // Further characters are dropped without echo, so the screen matches the buffer. With
            // CR and LF a line has at most 128 bytes.
            if (line_.size() < 126) {
                line_ += char(c);
                console_out(&c, 1);
            }
        }
    }
    uint16_t k = uint16_t(std::min<size_t>(n, line_.size()));
    std::copy(line_.begin(), line_.begin() + k, dst);
    line_.erase(0, k);
    return k;
}

void Dos::console_call(dos::IntFrame& f) {
    dos::REGS& r = f.r;
    switch (r.h.ah) {
        case 0x01:  // input with echo
            r.h.al = read_key(true);
            // A zero is the first half of an extended key and is not echoed; the program has to
            // call again for the scan code.
            if (r.h.al) console_out(&r.h.al, 1);
            return;
        case 0x02:
            console_out(&r.h.dl, 1);
            r.h.al = r.h.dl;
            return;
        case 0x06:  // direct console I/O: DL = FFh polls for input
            if (r.h.dl != 0xFF) {
                console_out(&r.h.dl, 1);
                r.h.al = r.h.dl;
                return;
            }
            if (key_waiting()) {
                r.h.al = read_key(false);
                f.set_zero(false);
            } else {
                // A program polling in a loop may do nothing else, so each empty answer gives the
                // machine a chance to take in interrupts, among them the one that brings the key.
                poll_idle();
                r.h.al = 0;
                f.set_zero(true);
            }
            return;
        case 0x07:
        case 0x08:  // input without echo
            r.h.al = read_key(true);
            return;
        case 0x09: {  // string up to '$', never past the end of its segment
            std::string s;
            // The counter is wider than an offset so that it can reach 10000h and stop; 16 bits
            // would wrap to 0 and search a segment without '$' forever.
            for (uint32_t off = r.x.dx; off < 0x10000; ++off) {
                char c = char(m_.mem().read8(f.s.ds, uint16_t(off)));
                if (c == '$') break;
                s += c;
            }
            console_out(reinterpret_cast<const uint8_t*>(s.data()), s.size());
            r.h.al = '$';
            return;
        }
        case 0x0B:  // input status
            if (key_waiting()) {
                r.h.al = 0xFF;
            } else {
                poll_idle();
                r.h.al = 0x00;
            }
            return;
    }
}

// ---- clock ------------------------------------------------------------------------------

void Dos::clock_call(dos::IntFrame& f) {
    std::tm t{};
    int hundredths;
    if (m_.realtime()) {
        const int64_t ns = platform::wall_clock_ns();
        t = platform::local_time(std::time_t(ns / 1000000000));
        hundredths = int(ns % 1000000000 / 10000000);
    } else {
        // The virtual clock: the configured wall-clock start plus machine time.
        Nanos now = m_.now();
        time_t s = time_t(m_.config().epoch + now / kSecond);
        t = platform::utc_time(s);
        hundredths = int((now % kSecond) / (10 * kMilli));
    }
    dos::REGS& r = f.r;
    if (r.h.ah == 0x2A) {
        r.x.cx = uint16_t(1900 + t.tm_year);
        r.h.dh = uint8_t(t.tm_mon + 1);
        r.h.dl = uint8_t(t.tm_mday);
        r.h.al = uint8_t(t.tm_wday);
    } else {
        r.h.ch = uint8_t(t.tm_hour);
        r.h.cl = uint8_t(t.tm_min);
        r.h.dh = uint8_t(t.tm_sec);
        r.h.dl = uint8_t(hundredths);
    }
}

}  // namespace pc
