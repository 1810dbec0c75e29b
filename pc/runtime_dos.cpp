// SPDX-License-Identifier: GPL-2.0-or-later
// The run-time layer's DOS part: the _dos_* calls, the far heap, stdio,
// conio and the clock. Everything goes through INT 21h with register
// records; the bytes DOS reads or writes lie in the machine's memory (the
// program's scratch area or a stream's buffer).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "pc/command.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_kernel.h"
#include "pc/machine.h"
#include "platform/calendar.h"

namespace dos {

namespace {

pc::Machine& M() { return pc::Machine::current(); }
pc::Dos& D() { return M().dos(); }

constexpr size_t kPathMax = 127;
constexpr uint16_t kScratchDta = 128;  // find-first record inside the scratch area
constexpr uint16_t kDtaSize = 43;
constexpr uint16_t kBufSize = 512;  // stream buffer
constexpr int kEof = -1;

// INT 21h: 0, or the DOS error code when the carry flag comes back set.
unsigned call(REGS& r, SREGS& s) {
    int86x(0x21, &r, &r, &s);
    return r.x.cflag ? r.x.ax : 0;
}

SREGS segs() {
    SREGS s;
    segread(&s);
    return s;
}

// A path copied into the scratch area for DS:DX; false if DOS could not take it.
bool put_path(const char* path, REGS& r, SREGS& s) {
    size_t n = path ? std::strlen(path) : kPathMax + 1;
    FarPtr at = D().scratch();
    if (n > kPathMax || at.is_null()) return false;
    far_write(at, path, n + 1);
    s.ds = at.seg;
    r.x.dx = at.off;
    return true;
}

unsigned path_call(uint8_t ah, uint8_t al, uint16_t cx, const char* path, REGS& r) {
    SREGS s = segs();
    r = REGS{};
    if (!put_path(path, r, s)) return 3;  // path not found
    r.h.ah = ah;
    r.h.al = al;
    r.x.cx = cx;
    return call(r, s);
}

unsigned transfer(uint8_t ah, int handle, FarPtr buf, unsigned count, unsigned* done) {
    REGS r{};
    SREGS s = segs();
    r.h.ah = ah;
    r.x.bx = uint16_t(handle);
    r.x.cx = uint16_t(std::min(count, 0xFFFFu));
    r.x.dx = buf.off;
    s.ds = buf.seg;
    unsigned err = call(r, s);
    if (done) *done = err ? 0 : r.x.ax;
    return err;
}

FarPtr get_dta() {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x2F;
    call(r, s);
    return FarPtr(s.es, r.x.bx);
}

void set_dta(FarPtr p) {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x1A;
    r.x.dx = p.off;
    s.ds = p.seg;
    call(r, s);
}

// find_t is native, so the search runs on a DTA in the scratch area.
unsigned find_call(uint8_t ah, const char* path, unsigned attrib, find_t* found) {
    FarPtr area = D().scratch();
    if (area.is_null() || !found) return 0x12;
    area = area + kScratchDta;
    uint8_t rec[kDtaSize];
    if (ah == 0x4F) {
        std::memcpy(rec, found->reserved, 21);
        rec[0x15] = found->attrib;
        std::memcpy(rec + 0x16, &found->wr_time, 2);
        std::memcpy(rec + 0x18, &found->wr_date, 2);
        std::memcpy(rec + 0x1A, &found->size, 4);
        std::memcpy(rec + 0x1E, found->name, 13);
        far_write(area, rec, kDtaSize);
    }
    FarPtr old = get_dta();
    set_dta(area);
    REGS r{};
    unsigned err;
    if (ah == 0x4E) {
        err = path_call(0x4E, 0, uint16_t(attrib), path, r);
    } else {
        SREGS s = segs();
        r.h.ah = 0x4F;
        err = call(r, s);
    }
    set_dta(old);
    if (err) return err;
    far_read(rec, area, kDtaSize);
    std::memcpy(found->reserved, rec, 21);
    found->attrib = rec[0x15];
    std::memcpy(&found->wr_time, rec + 0x16, 2);
    std::memcpy(&found->wr_date, rec + 0x18, 2);
    std::memcpy(&found->size, rec + 0x1A, 4);
    std::memcpy(found->name, rec + 0x1E, 13);
    found->name[12] = 0;
    return 0;
}

}  // namespace

// ---- DOS calls ------------------------------------------------------------------------

unsigned _dos_open(const char* path, unsigned mode, int* handle) {
    REGS r;
    unsigned err = path_call(0x3D, uint8_t(mode), 0, path, r);
    if (!err && handle) *handle = r.x.ax;
    return err;
}

unsigned _dos_creat(const char* path, unsigned attrib, int* handle) {
    REGS r;
    unsigned err = path_call(0x3C, 0, uint16_t(attrib), path, r);
    if (!err && handle) *handle = r.x.ax;
    return err;
}

unsigned _dos_close(int handle) {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x3E;
    r.x.bx = uint16_t(handle);
    return call(r, s);
}

unsigned _dos_read(int handle, FarPtr buf, unsigned count, unsigned* done) {
    return transfer(0x3F, handle, buf, count, done);
}

unsigned _dos_write(int handle, FarPtr buf, unsigned count, unsigned* done) {
    return transfer(0x40, handle, buf, count, done);
}

unsigned _dos_seek(int handle, long offset, int whence, unsigned long* pos) {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x42;
    r.h.al = uint8_t(whence);
    r.x.bx = uint16_t(handle);
    r.x.cx = uint16_t(uint32_t(offset) >> 16);
    r.x.dx = uint16_t(offset);
    unsigned err = call(r, s);
    if (!err && pos) *pos = (uint32_t(r.x.dx) << 16) | r.x.ax;
    return err;
}

unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* found) {
    return find_call(0x4E, path, attrib, found);
}

unsigned _dos_findnext(find_t* found) { return find_call(0x4F, nullptr, 0, found); }

unsigned _dos_chdir(const char* path) {
    REGS r;
    return path_call(0x3B, 0, 0, path, r);
}

unsigned _dos_allocmem(unsigned paragraphs, uint16_t* segment) {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x48;
    r.x.bx = uint16_t(std::min(paragraphs, 0xFFFFu));
    unsigned err = call(r, s);
    if (segment) *segment = err ? r.x.bx : r.x.ax;
    return err;
}

unsigned _dos_freemem(uint16_t segment) {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x49;
    s.es = segment;
    return call(r, s);
}

unsigned _dos_getcbrk(uint8_t* state) {
    REGS r{};
    SREGS s = segs();
    r.x.ax = 0x3300;
    unsigned err = call(r, s);
    if (state) *state = r.h.dl;
    return err;
}

unsigned _dos_setcbrk(uint8_t state) {
    REGS r{};
    SREGS s = segs();
    r.x.ax = 0x3301;
    r.h.dl = state ? 1 : 0;
    return call(r, s);
}

// ---- far heap: one DOS block per allocation ---------------------------------------------

FarPtr farmalloc(uint32_t size) {
    if (size > 0xFFFF0u) return {};
    uint16_t seg = 0;
    if (_dos_allocmem((size + 15) / 16, &seg)) return {};
    return FarPtr(seg, 0);
}

void farfree(FarPtr block) {
    if (!block.is_null()) _dos_freemem(block.seg);
}

// ---- program -----------------------------------------------------------------------------

long time(long* t) {
    REGS d{}, c{}, again{};
    SREGS s = segs();
    do {  // the date read again, in case midnight passed in between
        d.h.ah = 0x2A;
        call(d, s);
        c.h.ah = 0x2C;
        call(c, s);
        again.h.ah = 0x2A;
        call(again, s);
    } while (again.h.dl != d.h.dl);
    std::tm tm{};
    tm.tm_year = d.x.cx - 1900;
    tm.tm_mon = d.h.dh - 1;
    tm.tm_mday = d.h.dl;
    tm.tm_hour = c.h.ch;
    tm.tm_min = c.h.cl;
    tm.tm_sec = c.h.dh;
    tm.tm_isdst = -1;
    // The DOS clock is local time: the host's in real time, the epoch's own otherwise.
    long v = long(M().realtime() ? std::mktime(&tm) : platform::utc_seconds(tm));
    if (t) *t = v;
    return v;
}

int system(const char* command) {
    M().service();
    if (!command) return 1;  // there is an interpreter to ask
    return pc::run_command(M(), command);
}

// ---- stdio -------------------------------------------------------------------------------

struct FILE {
    bool in_use = false;
    int handle = -1;
    bool can_read = false, can_write = false, append = false, text = true;
    bool eof = false, err = false;
    bool unbuffered = false;    // written through at the end of every call
    FarPtr buf;                 // kBufSize bytes in the machine's memory
    uint16_t pos = 0, len = 0;  // reading: pos..len unread; writing: 0..pos pending
    enum : uint8_t {
        Idle,
        Reading,
        Writing
    } mode = Idle;
};

namespace {

constexpr size_t kStreams = 18;  // besides the standard output and error streams

bool flush_write(FILE* f);

struct Streams : pc::Dos::RuntimeState {
    FILE out, err;
    std::array<FILE, kStreams> files;
    Streams() {
        for (FILE* f : {&out, &err}) {
            f->in_use = f->can_write = f->unbuffered = true;
            f->text = true;
        }
        out.handle = 1;
        err.handle = 2;
    }
    template <class Fn>
    void each(Fn fn) {
        fn(&out);
        fn(&err);
        for (FILE& f : files) fn(&f);
    }
    // The run-time flushes its streams when the program ends; DOS closes the handles.
    void program_ending() override {
        each([](FILE* f) {
            if (f->in_use) flush_write(f);
        });
    }
};

Streams& streams() {
    pc::Dos& d = D();
    if (!d.runtime_state()) d.set_runtime_state(std::make_unique<Streams>());
    return static_cast<Streams&>(*d.runtime_state());
}

// Only streams of the running program are used; anything else is refused.
FILE* valid(FILE* f) {
    if (!f) return nullptr;
    Streams& s = streams();
    bool ours = f == &s.out || f == &s.err || (f >= s.files.data() && f < s.files.data() + kStreams);
    return ours && f->in_use ? f : nullptr;
}

bool ensure_buffer(FILE* f) {
    if (f->buf.is_null()) f->buf = D().data_alloc(kBufSize);
    return !f->buf.is_null();
}

bool flush_write(FILE* f) {
    if (f->mode != FILE::Writing) return true;
    uint16_t n = f->pos;
    f->pos = 0;
    f->mode = FILE::Idle;
    if (n == 0) return true;
    if (f->append) _dos_seek(f->handle, 0, 2, nullptr);
    unsigned done = 0;
    if (_dos_write(f->handle, f->buf, n, &done) || done != n) {
        f->err = true;
        return false;
    }
    return true;
}

// Leaves reading: the file position goes back to what the program has consumed.
void drop_read(FILE* f) {
    if (f->mode != FILE::Reading) return;
    if (f->len > f->pos) _dos_seek(f->handle, -long(f->len - f->pos), 1, nullptr);
    f->pos = f->len = 0;
    f->mode = FILE::Idle;
}

int raw_get(FILE* f, bool consume = true) {
    if (f->mode != FILE::Reading) {
        if (!f->can_read || !flush_write(f) || !ensure_buffer(f)) {
            f->err = f->err || !f->can_read;
            return kEof;
        }
        f->mode = FILE::Reading;
        f->pos = f->len = 0;
    }
    if (f->pos >= f->len) {
        unsigned got = 0;
        if (_dos_read(f->handle, f->buf, kBufSize, &got)) {
            f->err = true;
            return kEof;
        }
        f->pos = 0;
        f->len = uint16_t(got);
        if (got == 0) return kEof;
    }
    int c = peekb(f->buf.seg, uint16_t(f->buf.off + f->pos));
    if (consume) ++f->pos;
    return c;
}

bool raw_put(FILE* f, uint8_t c) {
    if (f->mode != FILE::Writing) {
        if (!f->can_write || !ensure_buffer(f)) {
            f->err = true;
            return false;
        }
        drop_read(f);
        f->mode = FILE::Writing;
        f->pos = 0;
    }
    if (f->pos == kBufSize) {
        if (!flush_write(f)) return false;
        f->mode = FILE::Writing;
    }
    pokeb(f->buf.seg, uint16_t(f->buf.off + f->pos++), c);
    return true;
}

// One character as the program sees it: in text mode CR LF reads as LF and
// Ctrl-Z ends the file.
int get(FILE* f) {
    if (f->eof) return kEof;
    int c = raw_get(f);
    if (c != kEof && f->text) {
        if (c == 0x1A) {
            --f->pos;  // stays the end of the file
            c = kEof;
        } else if (c == '\r' && raw_get(f, false) == '\n') {
            c = raw_get(f);
        }
    }
    if (c == kEof) f->eof = true;
    return c;
}

// In text mode LF is written as CR LF.
bool put(FILE* f, uint8_t c) {
    if (f->text && c == '\n' && !raw_put(f, '\r')) return false;
    return raw_put(f, c);
}

bool put_bytes(FILE* f, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!put(f, p[i])) return false;
    return true;
}

// The end of a call on a stream that is written through.
void end_call(FILE* f) {
    if (f->unbuffered) flush_write(f);
}

size_t read_bytes(FILE* f, uint8_t* dst, size_t n) {
    size_t got = 0;
    if (f->text) {
        for (int c; got < n && (c = get(f)) != kEof;) dst[got++] = uint8_t(c);
        return got;
    }
    while (got < n && !f->eof) {
        if (f->mode == FILE::Reading && f->pos < f->len) {
            size_t k = std::min<size_t>(n - got, f->len - f->pos);
            far_read(dst + got, f->buf + f->pos, k);
            f->pos = uint16_t(f->pos + k);
            got += k;
        } else if (raw_get(f, false) == kEof) {
            f->eof = true;
        }
    }
    return got;
}

bool item_bytes(size_t size, size_t n, size_t& total) {
    if (size && n > SIZE_MAX / size) return false;
    total = size * n;
    return total != 0;
}

}  // namespace

FILE* std_out() { return &streams().out; }
FILE* std_err() { return &streams().err; }

FILE* fopen(const char* path, const char* mode) {
    if (!path || !mode || !std::strchr("rwa", mode[0]) || !mode[0]) return nullptr;
    for (const char* p = mode + 1; *p; ++p)
        if (!std::strchr("+bt", *p)) return nullptr;
    Streams& s = streams();
    auto slot = std::find_if(s.files.begin(), s.files.end(), [](const FILE& f) { return !f.in_use; });
    if (slot == s.files.end()) return nullptr;
    FILE* f = &*slot;
    if (!ensure_buffer(f)) return nullptr;
    bool plus = std::strchr(mode, '+');
    int h = -1;
    unsigned err;
    switch (mode[0]) {
        case 'r': err = _dos_open(path, plus ? O_RDWR : O_RDONLY, &h); break;
        case 'w': err = _dos_creat(path, _A_NORMAL, &h); break;
        default:
            err = _dos_open(path, plus ? O_RDWR : O_WRONLY, &h);
            if (err == 2) err = _dos_creat(path, _A_NORMAL, &h);
            if (!err) _dos_seek(h, 0, 2, nullptr);
            break;
    }
    if (err) return nullptr;
    FarPtr buf = f->buf;
    *f = FILE{};
    f->buf = buf;
    f->in_use = true;
    f->handle = h;
    f->can_read = mode[0] == 'r' || plus;
    f->can_write = mode[0] != 'r' || plus;
    f->append = mode[0] == 'a';
    f->text = !std::strchr(mode, 'b');
    return f;
}

int fclose(FILE* f) {
    if (!(f = valid(f))) return kEof;
    bool ok = flush_write(f);
    ok = _dos_close(f->handle) == 0 && ok;
    FarPtr buf = f->buf;
    *f = FILE{};
    f->buf = buf;
    return ok ? 0 : kEof;
}

size_t fread(void* buf, size_t size, size_t n, FILE* f) {
    size_t total;
    if (!(f = valid(f)) || !buf || !item_bytes(size, n, total)) return 0;
    return read_bytes(f, static_cast<uint8_t*>(buf), total) / size;
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    size_t total;
    if (!(f = valid(f)) || !buf || !item_bytes(size, n, total)) return 0;
    bool ok = put_bytes(f, static_cast<const uint8_t*>(buf), total);
    end_call(f);
    return ok && !f->err ? n : 0;
}

size_t fread_far(FarPtr buf, size_t size, size_t n, FILE* f) {
    size_t total;
    if (!(f = valid(f)) || !item_bytes(size, n, total)) return 0;
    size_t got = 0;
    uint8_t chunk[4096];
    while (got < total && !f->eof) {
        size_t rest = total - got;
        FarPtr dst = huge_add(buf, uint32_t(got));
        // Large binary reads go straight into the far buffer once the stream's is empty.
        bool drained = f->mode != FILE::Reading || f->pos >= f->len;
        if (!f->text && drained && rest >= kBufSize) {
            drop_read(f);
            if (!flush_write(f)) break;
            unsigned done = 0;
            if (_dos_read(f->handle, dst, unsigned(std::min<size_t>(rest, 0x8000)), &done)) {
                f->err = true;
                break;
            }
            if (done == 0) f->eof = true;
            got += done;
            continue;
        }
        size_t k = read_bytes(f, chunk, std::min(rest, sizeof chunk));
        far_write(dst, chunk, k);
        got += k;
        if (k == 0) break;
    }
    return got / size;
}

size_t fwrite_far(FarPtr buf, size_t size, size_t n, FILE* f) {
    size_t total;
    if (!(f = valid(f)) || !item_bytes(size, n, total)) return 0;
    uint8_t chunk[4096];
    bool ok = true;
    for (size_t done = 0; ok && done < total;) {
        size_t k = std::min(total - done, sizeof chunk);
        far_read(chunk, huge_add(buf, uint32_t(done)), k);
        ok = put_bytes(f, chunk, k);
        done += k;
    }
    end_call(f);
    return ok && !f->err ? n : 0;
}

int fseek(FILE* f, long offset, int whence) {
    if (!(f = valid(f)) || !flush_write(f)) return -1;
    if (f->mode == FILE::Reading) {
        if (whence == 1) offset -= long(f->len - f->pos);
        f->pos = f->len = 0;
        f->mode = FILE::Idle;
    }
    if (_dos_seek(f->handle, offset, whence, nullptr)) return -1;
    f->eof = false;
    return 0;
}

long ftell(FILE* f) {
    unsigned long pos = 0;
    if (!(f = valid(f)) || _dos_seek(f->handle, 0, 1, &pos)) return -1;
    if (f->mode == FILE::Reading) return long(pos) - long(f->len - f->pos);
    if (f->mode == FILE::Writing) return long(pos) + f->pos;
    return long(pos);
}

int fgetc(FILE* f) {
    if (!(f = valid(f))) return kEof;
    return get(f);
}

int fputc(int c, FILE* f) {
    if (!(f = valid(f))) return kEof;
    bool ok = put(f, uint8_t(c));
    end_call(f);
    return ok && !f->err ? uint8_t(c) : kEof;
}

int fputs(const char* s, FILE* f) {
    if (!(f = valid(f)) || !s) return kEof;
    bool ok = put_bytes(f, reinterpret_cast<const uint8_t*>(s), std::strlen(s));
    end_call(f);
    return ok && !f->err ? 0 : kEof;
}

int fflush(FILE* f) {
    if (!f) {
        int r = 0;
        streams().each([&](FILE* g) {
            if (g->in_use && fflush(g)) r = kEof;
        });
        return r;
    }
    if (!(f = valid(f))) return kEof;
    drop_read(f);
    return flush_write(f) ? 0 : kEof;
}

int feof(FILE* f) { return (f = valid(f)) && f->eof ? 1 : 0; }
int ferror(FILE* f) { return (f = valid(f)) && f->err ? 1 : 0; }

int vfprintf(FILE* f, const char* fmt, va_list ap) {
    if (!(f = valid(f)) || !fmt) return -1;
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return -1;
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    bool ok = put_bytes(f, reinterpret_cast<const uint8_t*>(text.data()), size_t(n));
    end_call(f);
    return ok && !f->err ? n : -1;
}

int fprintf(FILE* f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

int printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(std_out(), fmt, ap);
    va_end(ap);
    return n;
}

int puts(const char* s) {
    FILE* f = std_out();
    if (!s || fputs(s, f) == kEof) return kEof;
    return fputc('\n', f) == kEof ? kEof : 0;
}

int remove(const char* path) {
    REGS r;
    return path_call(0x41, 0, 0, path, r) ? -1 : 0;
}

// ---- conio --------------------------------------------------------------------------------

int kbhit() {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x0B;
    call(r, s);
    return r.h.al ? 1 : 0;
}

int getch() {
    REGS r{};
    SREGS s = segs();
    r.h.ah = 0x07;
    call(r, s);
    return r.h.al;
}

}  // namespace dos
