// SPDX-License-Identifier: GPL-2.0-or-later
// The run-time library that the system code is written against, modelled on
// a DOS compiler's: interrupt calls with register records, port I/O, far
// pointers into the machine's address space, DOS file and memory calls, a
// small stdio and conio, exit handlers, delay and rand.
//
// Every call here is a safe point of the machine (see pc/machine.h). A wait
// loop in system code must make one call per pass; `_enable()` is the
// natural one for a loop that reads a counter kept by an interrupt handler.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "pc/dos_types.h"
#include "pc/memory.h"
#include "platform/c_runtime_macros.h"  // before the DOS names below: see there

namespace dos {

// ---- interrupts -----------------------------------------------------------------
int int86(int intno, const REGS* in, REGS* out);
int int86x(int intno, const REGS* in, REGS* out, SREGS* segs);
int intdos(const REGS* in, REGS* out);
int intdosx(const REGS* in, REGS* out, SREGS* segs);
void segread(SREGS* segs);
void _disable();
void _enable();  // lets pending interrupts in; a poll of the machine
FarPtr _dos_getvect(unsigned intno);
void _dos_setvect(unsigned intno, FarPtr handler);
// The far address under which a handler of the running program is called.
FarPtr isr_address(IsrFn fn);
// Pass the interrupt on to the handler at `target` (the vector found before hooking).
void _chain_intr(FarPtr target, IntFrame& frame);

// ---- ports --------------------------------------------------------------------
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

// ---- far memory ---------------------------------------------------------------
inline uint8_t peekb(uint16_t seg, uint16_t off) { return pc::g_memory->read8(seg, off); }
inline void pokeb(uint16_t seg, uint16_t off, uint8_t v) { pc::g_memory->write8(seg, off, v); }
inline uint16_t peek(uint16_t seg, uint16_t off) { return pc::g_memory->read16(seg, off); }
inline void poke(uint16_t seg, uint16_t off, uint16_t v) { pc::g_memory->write16(seg, off, v); }
inline uint32_t peekl(uint16_t seg, uint16_t off) { return pc::g_memory->read32(seg, off); }
inline void pokel(uint16_t seg, uint16_t off, uint32_t v) { pc::g_memory->write32(seg, off, v); }
void _fmemcpy(FarPtr dst, FarPtr src, size_t n);
void _fmemset(FarPtr dst, int c, size_t n);
int _fmemcmp(FarPtr a, FarPtr b, size_t n);
// Copies between the machine's memory and native (near) memory.
void far_read(void* dst, FarPtr src, size_t n);
void far_write(FarPtr dst, const void* src, size_t n);
// A zero-terminated string in the machine's memory, read into native memory.
size_t far_strcpy_in(char* dst, size_t cap, FarPtr src);

// Reference to one value of type T in the machine's memory.
template <class T>
class FarRef {
public:
    explicit FarRef(FarPtr p) : p_(p) {}
    operator T() const { return load(); }
    // clang-format off
    FarRef& operator=(T v) { store(v); return *this; }
    FarRef& operator=(const FarRef& o) { store(o.load()); return *this; }
    FarRef& operator|=(T v) { store(T(load() | v)); return *this; }
    FarRef& operator&=(T v) { store(T(load() & v)); return *this; }
    FarRef& operator^=(T v) { store(T(load() ^ v)); return *this; }
    FarRef& operator+=(T v) { store(T(load() + v)); return *this; }
    FarRef& operator-=(T v) { store(T(load() - v)); return *this; }
    FarRef& operator++() { store(T(load() + 1)); return *this; }
    FarRef& operator--() { store(T(load() - 1)); return *this; }
    // clang-format on

private:
    T load() const {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
        if constexpr (sizeof(T) == 1) return T(pc::g_memory->read8(p_.seg, p_.off));
        else if constexpr (sizeof(T) == 2) return T(pc::g_memory->read16(p_.seg, p_.off));
        else return T(pc::g_memory->read32(p_.seg, p_.off));
    }
    void store(T v) const {
        if constexpr (sizeof(T) == 1) pc::g_memory->write8(p_.seg, p_.off, uint8_t(v));
        else if constexpr (sizeof(T) == 2) pc::g_memory->write16(p_.seg, p_.off, uint16_t(v));
        else pc::g_memory->write32(p_.seg, p_.off, uint32_t(v));
    }
    FarPtr p_;
};

// A typed far pointer: `T far *`. Arithmetic wraps the offset in its segment.
template <class T>
struct far_ptr : FarPtr {
    constexpr far_ptr() = default;
    constexpr far_ptr(FarPtr p) : FarPtr(p) {}
    constexpr far_ptr(uint16_t s, uint16_t o) : FarPtr(s, o) {}
    FarRef<T> operator*() const { return FarRef<T>(*this); }
    FarRef<T> operator[](int32_t i) const { return FarRef<T>(FarPtr(seg, uint16_t(off + i * int32_t(sizeof(T))))); }
    far_ptr operator+(int32_t n) const { return far_ptr(seg, uint16_t(off + n * int32_t(sizeof(T)))); }
    far_ptr operator-(int32_t n) const { return far_ptr(seg, uint16_t(off - n * int32_t(sizeof(T)))); }
    // clang-format off
    far_ptr& operator+=(int32_t n) { off = uint16_t(off + n * int32_t(sizeof(T))); return *this; }
    far_ptr& operator-=(int32_t n) { off = uint16_t(off - n * int32_t(sizeof(T))); return *this; }
    far_ptr& operator++() { off = uint16_t(off + sizeof(T)); return *this; }
    far_ptr operator++(int) { far_ptr t = *this; ++*this; return t; }
    far_ptr& operator--() { off = uint16_t(off - sizeof(T)); return *this; }
    far_ptr operator--(int) { far_ptr t = *this; --*this; return t; }
    // clang-format on
};

// Far-addressable data of the running program (in its data segment): for
// bytes that a BIOS or DOS service reads or writes by far address.
FarPtr data_alloc(uint16_t size);

// ---- program ----------------------------------------------------------------------
int atexit(void (*fn)());
[[noreturn]] void exit(int status);
// Milliseconds of machine time.
void delay(unsigned ms);
int rand();  // 0 to 32767
void srand(unsigned seed);
long time(long* t);  // seconds since 1970, from the DOS clock
// Runs a command line through the command interpreter; its exit status, or -1.
int system(const char* command);

// ---- DOS calls ----------------------------------------------------------------------
// Each returns 0 or the DOS error code.
struct find_t {
    char reserved[21];
    uint8_t attrib;
    uint16_t wr_time;
    uint16_t wr_date;
    uint32_t size;
    char name[13];
};
#undef _A_NORMAL
#undef _A_RDONLY
#undef _A_HIDDEN
#undef _A_SYSTEM
#undef _A_SUBDIR
#undef _A_ARCH
constexpr unsigned _A_NORMAL = 0x00, _A_RDONLY = 0x01, _A_HIDDEN = 0x02, _A_SYSTEM = 0x04, _A_SUBDIR = 0x10,
                   _A_ARCH = 0x20;
// The C runtime's open flags and attributes are macros (included at the top,
// platform/c_runtime_macros.h); code that includes this header means the DOS
// ones.
#undef O_RDONLY
#undef O_WRONLY
#undef O_RDWR
constexpr unsigned O_RDONLY = 0, O_WRONLY = 1, O_RDWR = 2;
unsigned _dos_open(const char* path, unsigned mode, int* handle);
unsigned _dos_creat(const char* path, unsigned attrib, int* handle);
unsigned _dos_close(int handle);
unsigned _dos_read(int handle, FarPtr buf, unsigned count, unsigned* done);
unsigned _dos_write(int handle, FarPtr buf, unsigned count, unsigned* done);
// Seek: whence 0 start, 1 current, 2 end; the new position in *pos.
unsigned _dos_seek(int handle, long offset, int whence, unsigned long* pos);
unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* found);
unsigned _dos_findnext(find_t* found);
unsigned _dos_chdir(const char* path);                           // 3Bh: the folder of the path's drive
unsigned _dos_allocmem(unsigned paragraphs, uint16_t* segment);  // on refusal *segment = largest free
unsigned _dos_freemem(uint16_t segment);
unsigned _dos_getcbrk(uint8_t* state);
unsigned _dos_setcbrk(uint8_t state);

// ---- heap (far blocks from DOS) ----------------------------------------------------------
FarPtr farmalloc(uint32_t size);  // null when DOS refuses
void farfree(FarPtr block);

// ---- stdio --------------------------------------------------------------------------
struct FILE;
FILE* std_out();
FILE* std_err();
FILE* fopen(const char* path, const char* mode);  // "r" "w" "a" with "+", "b" or "t"
int fclose(FILE* f);
size_t fread(void* buf, size_t size, size_t n, FILE* f);
size_t fwrite(const void* buf, size_t size, size_t n, FILE* f);
size_t fread_far(FarPtr buf, size_t size, size_t n, FILE* f);
size_t fwrite_far(FarPtr buf, size_t size, size_t n, FILE* f);
int fseek(FILE* f, long offset, int whence);
long ftell(FILE* f);
int fgetc(FILE* f);
int fputc(int c, FILE* f);
int fputs(const char* s, FILE* f);
int fflush(FILE* f);
int feof(FILE* f);
int ferror(FILE* f);
int fprintf(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* f, const char* fmt, va_list ap);
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int puts(const char* s);
int remove(const char* path);

// ---- conio --------------------------------------------------------------------------
int kbhit();  // a key is waiting (DOS console status)
int getch();  // one character, no echo; extended keys come as 0 and then the scan code

}  // namespace dos
