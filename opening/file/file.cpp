// SPDX-License-Identifier: GPL-2.0-or-later
// File access for the library: path resolution (the current directory, or
// the path table of a floppy installation), loose files and archive members,
// transfers in 16 KB chunks. Every failure ends the program with a message.
#include "opening/file/file.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "opening/memory/memory.h"

namespace opening {

int16_t harddisk = 1;
FarPtr File_PathTbl;
ARCH ArcTbl[kArcEntries];
char ArcFname[kNameMax];
uint16_t ArcHandle;

// The values above as the program is loaded.
void reset_file() {
    fresh(File_PathTbl, ArcTbl, ArcFname, ArcHandle);
    harddisk = 1;
}

namespace {

constexpr int kPathTblEntries = 1600;  // entries of the path table ever consulted
constexpr uint32_t kChunk = 0x4000;    // bytes a transfer asks DOS for at a time
constexpr uint32_t kArcHeader = 4;
constexpr uint32_t kArcDirBytes = kArcEntries * sizeof(ARCH);
static_assert(sizeof(ARCH) == 20);

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(uint8_t(*a)) != std::toupper(uint8_t(*b))) return false;
    return *a == *b;
}

void upper_in_place(char* s) {
    for (; *s; ++s) *s = char(std::toupper(uint8_t(*s)));
}

// dst = prefix + name; a path that does not fit the destination cannot be opened.
void put_path(char* dst, const char* prefix, const char* name) {
    size_t p = std::strlen(prefix), n = std::strlen(name);
    if (p + n >= kNameMax) fatal_exit("\r\nCan't file open. [%s]", name);
    std::memmove(dst + p, name, n + 1);
    std::memmove(dst, prefix, p);
}

// The loaded path table, copied out of its block (whose size the registry keeps).
std::vector<char> path_table() {
    std::vector<char> t;
    if (File_PathTbl.is_null()) return t;
    t.resize(sizeof_memblk(File_PathTbl));
    for (size_t done = 0; done < t.size();) {
        size_t run = std::min<size_t>(t.size() - done, 0x8000);
        dos::far_read(t.data() + done, dos::huge_add(File_PathTbl, uint32_t(done)), run);
        done += run;
    }
    return t;
}

// The table's string at `at`, or null when its terminator lies past the end.
const char* table_string(const std::vector<char>& t, size_t& at) {
    const void* nul = at < t.size() ? std::memchr(t.data() + at, 0, t.size() - at) : nullptr;
    if (!nul) return nullptr;
    const char* s = t.data() + at;
    at = size_t(static_cast<const char*>(nul) - t.data()) + 1;
    return s;
}

// A file of a disk label: looked for in drive B: under the table's name.
uint8_t on_drive_b(const char* table_name, char* name, char* dst, uint8_t label) {
    std::string probe = std::string("B:") + table_name;
    dos::find_t rec{};
    if (dos::_dos_findfirst(probe.c_str(), dos::_A_NORMAL, &rec) != 0) return label;
    put_path(dst, "b:", name);
    return 0;
}

// Archive switch: open the archive and read its directory once.
void open_archive(const char* arc, const char* mode) {
    if (std::strlen(arc) >= kNameMax) fatal_exit("\r\nCan't file open. [%s]", arc);
    std::strcpy(ArcFname, arc);
    char path[kNameMax] = "";
    if (make_path(ArcFname, path) != 0) fatal_exit("\r\nCan't file open. [%s]", arc);
    if (ArcHandle) {
        dos::_dos_close(ArcHandle);
        ArcHandle = 0;
    }
    int h = 0;
    if (dos::_dos_open(path, std::strchr(mode, 'w') ? dos::O_RDWR : dos::O_RDONLY, &h) != 0)
        fatal_exit("\r\nCan't file open. [%s]", path);
    ArcHandle = uint16_t(h);
    // DOS reads into the machine's memory: the directory passes through a
    // short-lived block. A short archive leaves the rest of the directory free.
    FarPtr scratch = Farmalloc(kArcDirBytes);
    std::memset(ArcTbl, 0, sizeof ArcTbl);
    unsigned got = 0;
    if (dos::_dos_read(ArcHandle, scratch, kArcHeader, &got) != 0 ||
        dos::_dos_read(ArcHandle, scratch, kArcDirBytes, &got) != 0)
        fatal_exit("\r\nRead error. [%d]", ArcHandle);
    dos::far_read(ArcTbl, scratch, got);
    Farfree(scratch);
}

// First directory entry holding `member`; a stored name ends at its first
// NUL or after 12 characters. Free entries (empty names) hold nothing.
const ARCH* find_member(const char* member) {
    if (!*member) return nullptr;
    for (const ARCH& e : ArcTbl) {
        char stored[sizeof e.f_name + 1] = {};
        std::memcpy(stored, e.f_name, sizeof e.f_name);
        if (same_name(stored, member)) return &e;
    }
    return nullptr;
}

uint16_t open_member(const char* name, const char* mode, const char* arc) {
    if (ArcHandle == 0 || !same_name(arc, ArcFname)) open_archive(arc, mode);
    const char* slash = std::strrchr(name, '\\');
    const ARCH* e = find_member(slash ? slash + 1 : name);
    unsigned long pos = 0;
    if (!e || dos::_dos_seek(ArcHandle, e->adr, 0, &pos) != 0) fatal_exit("\r\nCan't file open. [%s]", name);
    return ArcHandle;
}

using DosTransfer = unsigned (*)(int, FarPtr, unsigned, unsigned*);

// Chunks of 16 KB with a normalised pointer between them, so that a transfer
// crosses segments. A short transfer goes on with the next chunk.
uint32_t transfer(DosTransfer call, const char* error, FarPtr buf, uint32_t count, uint16_t handle) {
    uint32_t total = 0;
    while (count > 0) {
        uint32_t chunk = count < kChunk ? count : kChunk;
        count -= chunk;
        unsigned done = 0;
        if (call(handle, buf, unsigned(chunk), &done) != 0) fatal_exit(error, handle);
        buf = dos::huge_add(buf, chunk);
        total += done;
    }
    return total;
}

uint32_t multi(const char* name, const char* mode, ACH* list, int n, const char* arc,
               uint32_t (*io)(FarPtr, uint32_t, uint16_t, const char*)) {
    uint16_t h = gFopen(name, mode, arc);
    uint32_t last = 0;
    for (int i = 0; i < n && !list[i].buf.is_null(); ++i) last = io(list[i].buf, list[i].size, h, arc);
    gFclose(h, arc);
    return last;
}

}  // namespace

uint8_t make_path(char* name, char* dst) {
    if (harddisk) {
        put_path(dst, ".\\", name);
        return 0;
    }
    if (std::strchr(name, ':')) {
        put_path(dst, dst, name);
        return 0;
    }
    upper_in_place(name);
    const std::vector<char> t = path_table();
    size_t at = 0;
    for (int i = 0; i < kPathTblEntries; ++i) {
        const char* file = table_string(t, at);
        const char* value = file ? table_string(t, at) : nullptr;
        if (!value) break;
        if (!same_name(file, name)) continue;
        // A prefix starts with a character up to "A" (".\", "A:\", a Shift_JIS
        // directory name); anything above is the label of a disk.
        char first = char(std::toupper(uint8_t(value[0])));
        if (first <= 'A') {
            put_path(dst, value, name);
            return 0;
        }
        return on_drive_b(file, name, dst, uint8_t(first));
    }
    put_path(dst, dst, name);
    return 0;
}

uint16_t gFopen(const char* name, const char* mode, const char* arc) {
    if (arc) return open_member(name, mode, arc);
    int h = 0;
    if (!std::strchr(mode, 'r')) {
        if (dos::_dos_creat(name, dos::_A_NORMAL, &h) != 0) fatal_exit("\r\nCan't file creat. [%s]", name);
    } else if (dos::_dos_open(name, std::strchr(mode, 'w') ? dos::O_RDWR : dos::O_RDONLY, &h) != 0) {
        fatal_exit("\r\nCan't file open. [%s]", name);
    }
    return uint16_t(h);
}

uint32_t gFread(FarPtr buf, uint32_t count, uint16_t handle, const char*) {
    return transfer(dos::_dos_read, "\r\nRead error. [%d]", buf, count, handle);
}

uint32_t gFwrite(FarPtr buf, uint32_t count, uint16_t handle, const char*) {
    return transfer(dos::_dos_write, "\r\nWrite error. [%d]", buf, count, handle);
}

// An archive stays open for its next member.
void gFclose(uint16_t handle, const char* arc) {
    if (arc) return;
    if (dos::_dos_close(handle) != 0) fatal_exit("\r\nCan't file close. [%d]", handle);
}

uint32_t gLoad(const char* name, FarPtr buf, uint32_t count, const char* arc) {
    uint16_t h = gFopen(name, "r", arc);
    uint32_t n = gFread(buf, count, h, arc);
    gFclose(h, arc);
    return n;
}

uint32_t gSave(const char* name, FarPtr buf, uint32_t count, const char* arc) {
    uint16_t h = gFopen(name, "w", arc);
    uint32_t n = gFwrite(buf, count, h, arc);
    gFclose(h, arc);
    return n;
}

uint32_t Multi_Load(const char* name, ACH* list, int n, const char* arc) {
    return multi(name, "r", list, n, arc, gFread);
}

uint32_t Multi_Save(const char* name, ACH* list, int n, const char* arc) {
    return multi(name, "w", list, n, arc, gFwrite);
}

uint32_t gFindFirst(const char* path, dos::find_t* rec, unsigned attr) {
    if (dos::_dos_findfirst(path, attr, rec) != 0) fatal_exit("\r\nFile not found. [%s]", path);
    return rec->size;
}

}  // namespace opening
