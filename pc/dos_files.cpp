// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos_files.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/console.h"
#include "pc/dos_errors.h"
#include "pc/dos_names.h"
#include "pc/machine.h"
#include "pc/temporaries.h"
#include "platform/calendar.h"
#include "platform/process.h"

namespace pc {

namespace {

constexpr uint16_t kJft = 0x18;  // handle table in the PSP
constexpr uint8_t kNoFile = 0xFF;
constexpr uint8_t kSftAux = 0, kSftCon = 1, kSftPrn = 2;
constexpr size_t kMaxPath = 127;         // longest path DOS takes, without its zero
constexpr size_t kMaxDir = 64;           // longest directory below the root
constexpr uint16_t kFindMagic = 0xF1D5;  // marks a search record as ours
constexpr size_t kMaxSearchDirs = 256;
constexpr uint16_t kNoSlot = 0xFFFF;  // a search with nothing after its one entry
constexpr size_t kMaxFolders = 64;    // folder listings kept for lookups
constexpr uint8_t kAttrRdOnly = 0x01, kAttrVolume = 0x08, kAttrDir = 0x10, kAttrArch = 0x20, kAttrDevice = 0x40;

// The bytes a DOS name may hold, as they read in upper case (0: refused);
// the dot is itself.
constexpr std::array<char, 256> kNameBytes = [] {
    std::array<char, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = char(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = char(c);
    for (const char* p = "!#$%&'()-@^_`{}~."; *p; ++p) t[uint8_t(*p)] = *p;
    return t;
}();

bool dos_char(unsigned char c) { return c != '.' && kNameBytes[c] != 0; }

// A name as DOS takes it from a program: base and extension cut to 8 and 3
// characters, upper case. False for names that DOS refuses.
bool canonical(const std::string& comp, bool wildcards, std::string& out) {
    size_t dot = comp.find('.');
    std::string base = comp.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : comp.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos) return false;
    for (unsigned char c : comp)
        if (c != '.' && !dos_char(c) && !(wildcards && (c == '*' || c == '?'))) return false;
    out = dos_upper(base.substr(0, 8));
    if (!ext.empty()) out += "." + dos_upper(ext.substr(0, 3));
    return true;
}

// A host name as DOS would see it, written to `out` with its zero: only
// names that already are 8.3. Its length; 0 for a name DOS does not see.
size_t dos_form(const char* host, char out[13]) {
    size_t n = 0, dot = 0;
    for (unsigned char c; (c = uint8_t(host[n])); ++n) {
        if (n == 12 || !(out[n] = kNameBytes[c])) return 0;
        if (c == '.') {
            if (dot) return 0;
            dot = n + 1;  // after the dot
        }
    }
    size_t base = dot ? dot - 1 : n, ext = dot ? n - dot : 0;
    if (base == 0 || base > 8 || ext > 3 || (dot && ext == 0)) return 0;
    out[n] = 0;
    return n;
}

bool host_to_dos(const char* host, std::string& out) {
    char dos[13];
    size_t n = dos_form(host, dos);
    if (n) out.assign(dos, n);
    return n != 0;
}

// A DOS name's bytes (zero-padded to 12) as two big-endian numbers, which
// sort as the names do.
void name_key(const char dos[12], uint64_t& hi, uint32_t& lo) {
    std::memcpy(&hi, dos, 8);
    std::memcpy(&lo, dos + 8, 4);
    if constexpr (std::endian::native == std::endian::little) {
        hi = __builtin_bswap64(hi);
        lo = __builtin_bswap32(lo);
    }
}

// A host name as the folder's listing keeps it, with its DOS form's key.
bool listed_name(const char* host, DosFiles::Listed& out) {
    char dos[13] = {};
    size_t n = dos_form(host, dos);
    if (!n) return false;
    std::memcpy(out.host.data(), host, n);
    name_key(dos, out.key_hi, out.key_lo);
    return true;
}

// Where a DOS name's key starts its search in a table of `mask` + 1 slots.
size_t key_slot(uint64_t hi, uint32_t lo, size_t mask) {
    return size_t(((hi ^ (lo * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u) >> 32) & mask;
}

// The 11-character form of a name or pattern: base and extension padded
// with blanks; '*' fills the rest of its field with '?'.
void fcb_form(const std::string& name, uint8_t out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    size_t dot = name.find('.');
    auto field = [&](const std::string& s, uint8_t* dst, size_t width) {
        for (size_t i = 0; i < s.size() && i < width; ++i) {
            if (s[i] == '*') {
                std::memset(dst + i, '?', width - i);
                return;
            }
            dst[i] = uint8_t(s[i]);
        }
    };
    field(name.substr(0, dot), out, 8);
    if (dot != std::string::npos) field(name.substr(dot + 1), out + 8, 3);
}

// A name back from its 11-character form (one without wildcards).
std::string fcb_name(const uint8_t form[11]) {
    auto field = [&](int from, int width) {
        std::string s(reinterpret_cast<const char*>(form + from), size_t(width));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    std::string base = field(0, 8), ext = field(8, 3);
    return ext.empty() ? base : base + "." + ext;
}

// The base name that decides whether a final component is a device: the
// part before any extension, upper case, without the colon DOS allows after
// a device ("NUL:", "COM1:").
std::string device_base(const std::string& last) {
    std::string base = dos_upper(last.substr(0, last.find('.')));
    if (!base.empty() && base.back() == ':') base.pop_back();
    return base;
}

bool fcb_match(const uint8_t pattern[11], const uint8_t name[11]) {
    for (int k = 0; k < 11; ++k)
        if (pattern[k] != '?' && pattern[k] != name[k]) return false;
    return true;
}

void dos_stamp(time_t t, uint16_t& time, uint16_t& date) {
    const std::tm lt = platform::local_time(t);
    if (lt.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01, the earliest DOS date
        return;
    }
    time = uint16_t((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
    date = uint16_t((std::min(lt.tm_year - 80, 127) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
}

uint16_t from_errno(int e) {
    switch (e) {
        case ENOENT: return doserr::kFileNotFound;
        case ENOTDIR: return doserr::kPathNotFound;
        case EMFILE:
        case ENFILE: return doserr::kTooManyOpenFiles;
        default: return doserr::kAccessDenied;
    }
}

std::string real_path(const std::string& p) { return platform::resolved_path(p); }

}  // namespace

DosFiles::DosFiles(Machine& m) : m_(m), mem_(m.mem()) {
    roots_[kDriveC] = real_path(m.config().data_dir);
    if (!m.config().drive_b.empty()) roots_[kDriveB] = real_path(m.config().drive_b);
    files_.resize(kFiles);
    files_[kSftAux] = {true, Dev::Port, -1, Access::Both, 0, nullptr, {}, {}};
    files_[kSftCon] = {true, Dev::Con, -1, Access::Both, 0, nullptr, {}, {}};
    files_[kSftPrn] = {true, Dev::Port, -1, Access::Both, 0, nullptr, {}, {}};
}

// Files still open when the machine goes away were never closed by their
// program: created ones are dropped, as if it had been killed.
DosFiles::~DosFiles() {
    ending_ = true;  // the console is gone: no notes
    for (OpenFile& f : files_)
        if (f.used) release(f, false);
}

// ---- drives and paths --------------------------------------------------------------

void DosFiles::select_drive(uint8_t drive) {
    if (drive == kDriveB || drive == kDriveC) cur_drive_ = drive;
}

uint16_t DosFiles::current_dir(uint8_t drive, std::string& out) const {
    int d = drive == 0 ? cur_drive_ : drive - 1;
    if (d != kDriveB && d != kDriveC) return doserr::kInvalidDrive;
    out.clear();
    for (const std::string& c : cwd_[d]) out += (out.empty() ? "" : "\\") + c;
    return doserr::kNone;
}

bool DosFiles::inside(const std::string& real, const std::string& rootdir) const {
    if (real.empty()) return false;
    return real == rootdir || platform::path_inside(real, rootdir);
}

uint16_t DosFiles::parse(const std::string& path, int& drive, std::vector<std::string>& dirs, std::string& last) const {
    if (path.size() > kMaxPath) return doserr::kPathNotFound;
    std::string rest = path;
    drive = cur_drive_;
    if (rest.size() >= 2 && rest[1] == ':') {
        unsigned char letter = uint8_t(dos_upper(rest.substr(0, 1))[0]);
        if (letter < 'A' || letter > 'Z') return doserr::kInvalidDrive;
        drive = letter - 'A';
        rest = rest.substr(2);
    }
    if (drive != kDriveB && drive != kDriveC) return doserr::kInvalidDrive;
    if (root(drive).empty()) return doserr::kNotReady;
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    dirs = absolute ? std::vector<std::string>() : cwd_[drive];
    last.clear();
    std::vector<std::string> pieces;
    size_t start = absolute ? 1 : 0;
    while (start < rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) end = rest.size();
        if (end == start) return doserr::kPathNotFound;  // two separators in a row
        pieces.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    bool trailing = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece == ".") continue;
        if (piece == "..") {
            if (!dirs.empty()) dirs.pop_back();  // stops at the root
        } else if (i + 1 == pieces.size() && !trailing) {
            last = piece;
        } else {
            dirs.push_back(piece);
        }
    }
    size_t len = 0;
    for (const std::string& c : dirs) len += std::min<size_t>(c.size(), 12) + 1;
    if (len > kMaxDir) return doserr::kPathNotFound;
    return doserr::kNone;
}

bool DosFiles::make_entry(const std::string& dir, const char* host_name, const std::string& rootdir, Entry& e) const {
    if (!host_to_dos(host_name, e.name)) return false;
    e.host = host_name;
    e.real = dir + "/" + host_name;
    e.outside = false;
    platform::FileInfo st = platform::link_info(e.real);
    if (!st.exists()) return false;
    if (st.kind == platform::FileKind::kLink) {
        std::string target = real_path(e.real);
        if (target.empty() || !(st = platform::file_info(target)).exists()) return false;
        e.outside = !inside(target, rootdir);
        e.real = target;
    }
    if (st.kind == platform::FileKind::kFolder) e.attrib = kAttrDir;
    else if (st.kind == platform::FileKind::kRegular)
        e.attrib = uint8_t(kAttrArch | (st.owner_writable() ? 0 : kAttrRdOnly));
    else return false;  // devices, pipes and sockets are not files to DOS
    e.size = st.size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(st.size);
    dos_stamp(std::time_t(st.mtime_s), e.time, e.date);
    return true;
}

// Host names that DOS sees as the same name: the one spelt exactly as DOS
// spells it wins, then the one that sorts first. They differ in the case
// of letters only, and the exact spelling has every letter in upper case,
// which sorts first: the order alone says it.
static bool preferred(const DosFiles::Listed& a, const DosFiles::Listed& b) {
    return std::strcmp(a.host.data(), b.host.data()) < 0;
}

std::string DosFiles::Listed::dos() const {
    char name[13] = {};
    for (int i = 0; i < 8; ++i) name[i] = char(key_hi >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) name[8 + i] = char(key_lo >> (24 - 8 * i));
    return name;
}

// Every entry goes into the table under its DOS name: the first of that
// name takes a slot, the others join its chain in order of preference.
void DosFiles::FolderNames::index() {
    size_t slots = 16;
    while (slots < entries.size() + entries.size() / 2) slots *= 2;
    table.assign(slots, 0);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        Listed& l = entries[i];
        size_t s = key_slot(l.key_hi, l.key_lo, slots - 1);
        while (table[s] && !entries[table[s] - 1].same_name(l.key_hi, l.key_lo)) s = (s + 1) & (slots - 1);
        uint32_t* link = &table[s];
        while (*link && !preferred(l, entries[*link - 1])) link = &entries[*link - 1].next;
        l.next = *link;
        *link = i + 1;
    }
}

const DosFiles::Listed* DosFiles::FolderNames::named(const std::string& dos_name) const {
    if (dos_name.size() > 12 || table.empty()) return nullptr;
    char dos[13] = {};
    std::memcpy(dos, dos_name.data(), dos_name.size());
    uint64_t hi;
    uint32_t lo;
    name_key(dos, hi, lo);
    for (size_t s = key_slot(hi, lo, table.size() - 1); table[s]; s = (s + 1) & (table.size() - 1))
        if (entries[table[s] - 1].same_name(hi, lo)) return &entries[table[s] - 1];
    return nullptr;
}

const DosFiles::Listed* DosFiles::FolderNames::after(const Listed& l) const {
    return l.next ? &entries[l.next - 1] : nullptr;
}

const std::vector<uint32_t>& DosFiles::FolderNames::by_name() const {
    if (sorted.empty() && !entries.empty()) {
        for (uint32_t head : table)
            if (head) sorted.push_back(head - 1);
        std::sort(sorted.begin(), sorted.end(), [this](uint32_t a, uint32_t b) {
            const Listed &x = entries[a], &y = entries[b];
            return x.key_hi != y.key_hi ? x.key_hi < y.key_hi : x.key_lo < y.key_lo;
        });
    }
    return sorted;
}

bool DosFiles::read_folder(const std::string& dir, const platform::FileInfo& st, FolderNames& f) {
    f.id = st.id, f.mtime_s = st.mtime_s, f.mtime_ns = st.mtime_ns;
    const int64_t now = platform::wall_clock_ns();
    std::vector<std::string> names;
    if (!platform::list_folder(dir, &names)) return false;
    for (const std::string& name : names)
        if (!listed_name(name.c_str(), f.entries.emplace_back())) f.entries.pop_back();
    f.index();
    // File systems with whole-second times get two seconds, others 50 ms:
    // more than the tick of the clock that stamps a change.
    int64_t margin = st.mtime_ns == 0 ? 2000000000 : 50000000;
    int64_t age = now - (st.mtime_s * 1000000000 + st.mtime_ns);
    f.trusted = age > margin;
    return true;
}

const DosFiles::FolderNames* DosFiles::folder_names(const std::string& dir) const {
    const platform::FileInfo st = platform::file_info(dir);
    if (st.kind != platform::FileKind::kFolder) return nullptr;
    auto it = folders_.find(dir);
    if (it != folders_.end()) {
        const FolderNames& f = it->second;
        if (f.trusted && f.id == st.id && f.mtime_s == st.mtime_s && f.mtime_ns == st.mtime_ns) return &f;
    }
    FolderNames f;
    if (!read_folder(dir, st, f)) {
        host_error(errno, "could not read the folder " + dir);
        return nullptr;
    }
    if (folders_.size() >= kMaxFolders && !folders_.count(dir)) folders_.clear();
    FolderNames& kept = folders_[dir];
    kept = std::move(f);
    return &kept;
}

// The entry for a DOS name of the folder's listing: the first of its host
// names, preferred first, that is still there (and, with `inside_only`,
// does not lead out of the drive).
bool DosFiles::take(const FolderNames& f, const std::string& dir, const Listed* first, const std::string& rootdir,
                    bool inside_only, Entry& e) const {
    for (const Listed* l = first; l; l = f.after(*l))
        if (make_entry(dir, l->host.data(), rootdir, e) && !(inside_only && e.outside)) return true;
    return false;
}

// A name is looked up in the folder's listing, which is made again whenever
// the folder has changed since (so a name added beside another spelling of
// it is seen, and the exact spelling wins).
bool DosFiles::lookup(const std::string& dir, const std::string& dos_name, const std::string& rootdir, Entry& e) const {
    const FolderNames* f = folder_names(dir);
    return f && take(*f, dir, f->named(dos_name), rootdir, false, e);
}

uint16_t DosFiles::host_dir(int drive, const std::vector<std::string>& dirs, std::string& host) const {
    host = root(drive);
    for (const std::string& d : dirs) {
        Entry e;
        if (!lookup(host, d, root(drive), e) || e.outside || !(e.attrib & kAttrDir)) return doserr::kPathNotFound;
        host = e.real;
    }
    return doserr::kNone;
}

// The character device a base name stands for.
DosFiles::Dev DosFiles::device(const std::string& base) {
    static const char* const kPorts[] = {"AUX",  "PRN",  "COM1", "COM2", "COM3",
                                         "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    if (base == "CON") return Dev::Con;
    if (base == "NUL") return Dev::Nul;
    for (const char* port : kPorts)
        if (base == port) return Dev::Port;
    return Dev::None;
}

uint16_t DosFiles::resolve(const std::string& path, Path& out, bool find_last) const {
    std::vector<std::string> comps;
    if (uint16_t err = parse(path, out.drive, comps, out.last)) return err;
    out.dirs.clear();
    for (const std::string& c : comps) {
        std::string name;
        if (!canonical(c, false, name)) return doserr::kPathNotFound;
        out.dirs.push_back(name);
    }
    if (uint16_t err = host_dir(out.drive, out.dirs, out.dir_host)) return err;
    out.dev = Dev::None;
    out.exists = false;
    out.name.clear();
    if (out.last.empty()) return doserr::kNone;
    out.dev = device(device_base(out.last));
    if (out.dev != Dev::None) return doserr::kNone;
    if (canonical(out.last, false, out.name) && find_last) look_up_last(out);
    return doserr::kNone;
}

void DosFiles::look_up_last(Path& p) const {
    p.exists = !p.name.empty() && lookup(p.dir_host, p.name, root(p.drive), p.entry);
}

uint16_t DosFiles::change_dir(const std::string& path) {
    Path p;
    if (uint16_t err = resolve(path, p)) return err;
    if (!p.last.empty()) {
        if (!p.exists || p.entry.outside || !(p.entry.attrib & kAttrDir)) return doserr::kPathNotFound;
        p.dirs.push_back(p.name);
    }
    cwd_[p.drive] = p.dirs;
    return doserr::kNone;
}

// ---- handles -------------------------------------------------------------------------

void DosFiles::init_handles(uint16_t psp, uint16_t parent) {
    static const uint8_t std_handles[5] = {kSftCon, kSftCon, kSftCon, kSftAux, kSftPrn};
    for (int h = 0; h < kHandles; ++h) {
        int from = parent && parent != psp && h < 5 ? file_index(parent, uint16_t(h)) : -1;
        if (from >= 0) ++files_[size_t(from)].refs;
        // clang-format off
        uint8_t entry = from >= 0 ? uint8_t(from) : h < 5 ? std_handles[h] : kNoFile;
        // clang-format on
        mem_.write8(psp, uint16_t(kJft + h), entry);
    }
}

int DosFiles::file_index(uint16_t psp, uint16_t handle) const {
    if (handle >= kHandles) return -1;
    uint8_t i = mem_.read8(psp, uint16_t(kJft + handle));
    return i < files_.size() && files_[i].used ? i : -1;
}

DosFiles::OpenFile* DosFiles::file(uint16_t psp, uint16_t handle) {
    int i = file_index(psp, handle);
    return i < 0 ? nullptr : &files_[size_t(i)];
}

int DosFiles::open_handles(uint16_t psp, int first) const {
    int n = 0;
    for (int h = first; h < kHandles; ++h) n += file_index(psp, uint16_t(h)) >= 0;
    return n;
}

void DosFiles::close_all(uint16_t psp, bool keep) {
    for (int h = 0; h < kHandles; ++h) close(psp, uint16_t(h), keep);
}

int DosFiles::free_handle(uint16_t psp) const {
    for (int h = 0; h < kHandles; ++h)
        if (file_index(psp, uint16_t(h)) < 0) return h;
    return -1;
}

int DosFiles::free_file() const {
    for (size_t i = kSftPrn + 1; i < files_.size(); ++i)
        if (!files_[i].used) return int(i);
    return -1;
}

uint16_t DosFiles::install(uint16_t psp, Dev dev, int fd, Access access, uint16_t& handle,
                           std::shared_ptr<Replacement> repl) {
    int h = free_handle(psp), i = free_file();
    if (h < 0 || i < 0) {
        if (fd >= 0) platform::close_file(fd);
        if (repl && repl->users == 0) platform::remove_file(repl->temp);
        return doserr::kTooManyOpenFiles;
    }
    if (repl) ++repl->users;
    files_[size_t(i)] = {true, dev, fd, access, 1, std::move(repl), {}, {}};
    mem_.write8(psp, uint16_t(kJft + h), uint8_t(i));
    handle = uint16_t(h);
    return doserr::kNone;
}

// Opens a host file that resolution has vetted; refuses anything but a regular file.
int DosFiles::open_host(const std::string& path, unsigned flags, uint16_t& err) const {
    int fd = platform::open_file(path, flags | platform::kNoFollow | platform::kNonBlocking);
    if (fd < 0) {
        err = host_error(errno, "could not open " + path);
        return -1;
    }
    if (platform::file_info(fd).kind != platform::FileKind::kRegular) {
        platform::close_file(fd);
        err = doserr::kAccessDenied;
        return -1;
    }
    return fd;
}

void DosFiles::note_missed(const std::string& name, const std::string& host_dir) {
    if (missed_.size() == 16) missed_.erase(missed_.begin());
    missed_.push_back({name, host_dir});
}

// The host file that the folder's listing prefers for the name, opened
// at once: when the open file is a regular file that the access may use, it
// is what a look at the name and then an open would give. Anything else
// (gone, a symlink, a directory, read-only, no listing yet): -1, and nothing
// is left open.
int DosFiles::open_listed(const Path& p, unsigned flags) const {
    const FolderNames* f = folder_names(p.dir_host);
    if (!f) return -1;
    const Listed* first = f->named(p.name);
    if (!first) return -1;
    std::string host = p.dir_host + "/" + first->host.data();
    int fd = platform::open_file(host, flags | platform::kNoFollow | platform::kNonBlocking);
    if (fd < 0) return -1;
    const platform::FileInfo st = platform::file_info(fd);
    bool plain = st.kind == platform::FileKind::kRegular;
    if (!plain || ((flags & platform::kAccessMask) != platform::kRead && !st.owner_writable())) {
        platform::close_file(fd);
        return -1;
    }
    return fd;
}

uint16_t DosFiles::open(uint16_t psp, const std::string& path, uint8_t mode, uint16_t& handle) {
    if ((mode & 7) > 2) return doserr::kInvalidAccess;
    auto access = Access(mode & 7);
    Path p;
    if (uint16_t err = resolve(path, p, false)) {
        if (err == doserr::kPathNotFound && p.drive >= 0 && p.drive < 3) note_missed(path, root(p.drive));
        return err;
    }
    if (p.dev != Dev::None) return install(psp, p.dev, -1, access, handle);
    if (p.last.empty()) return doserr::kPathNotFound;
    static const unsigned flags[3] = {platform::kRead, platform::kWrite, platform::kReadWrite};  // by access
    uint16_t err = 0;
    // A file opened for writing names itself for the hint after a failed write.
    auto written_in_place = [&](uint16_t result) {
        if (OpenFile* f = result == doserr::kNone && access != Access::Read ? file(psp, handle) : nullptr) {
            f->name = p.name.empty() ? p.last : p.name;
            f->host_path = p.dir_host + "/" + f->name;
        }
        return result;
    };
    // A file being created: what has been written so far.
    if (std::shared_ptr<Replacement> r = p.name.empty() ? nullptr : pending(p.dir_host + "/" + p.name)) {
        if (free_handle(psp) < 0 || free_file() < 0) return doserr::kTooManyOpenFiles;
        int fd = open_host(r->temp, flags[int(access)], err);
        if (fd < 0) return err;
        return install(psp, Dev::None, fd, access, handle, r);
    }
    if (access != Access::Read && !p.name.empty()) {
        look_up_last(p);
        const Entry& e = p.entry;
        if (p.exists && is_output(e.real)) return refuse_output(p.name);
        const std::string dir = platform::folder_of(e.real);
        // Rewritten through a copy beside it where the folder lets one be made.
        if (p.exists && !e.outside && !(e.attrib & (kAttrDir | kAttrRdOnly)) && platform::may_write(e.real) &&
            platform::may_create_in(dir)) {
            if (free_handle(psp) < 0 || free_file() < 0) return doserr::kTooManyOpenFiles;
            auto r = std::make_shared<Replacement>();
            r->key = p.dir_host + "/" + p.name;
            r->name = p.name;
            int fd = begin_rewrite(e.real, *r, err);
            if (fd < 0) return err;
            return install(psp, Dev::None, fd, access, handle, r);
        }
    }
    if (!p.name.empty() && free_handle(psp) >= 0 && free_file() >= 0) {
        int fd = open_listed(p, flags[int(access)]);
        if (fd >= 0) return written_in_place(install(psp, Dev::None, fd, access, handle));
    }
    look_up_last(p);
    if (!p.exists) {
        note_missed(path, p.dir_host);
        return doserr::kFileNotFound;
    }
    const Entry& e = p.entry;
    if (e.outside || (e.attrib & kAttrDir) || ((e.attrib & kAttrRdOnly) && access != Access::Read))
        return doserr::kAccessDenied;
    if (free_handle(psp) < 0 || free_file() < 0) return doserr::kTooManyOpenFiles;
    int fd = open_host(e.real, flags[int(access)], err);
    if (fd < 0) return err;
    return written_in_place(install(psp, Dev::None, fd, access, handle));
}

std::shared_ptr<DosFiles::Replacement> DosFiles::pending(const std::string& key) const {
    for (const OpenFile& f : files_)
        if (f.used && f.repl && f.repl->key == key) return f.repl;
    return nullptr;
}

namespace {

// The name of a created file's temporary twin: ".NAME.EXT." and eight hex digits.
bool is_replacement_temp(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 11 || n > 22 || name[0] != '.' || name[n - 9] != '.') return false;
    for (size_t i = n - 8; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    for (size_t i = 1; i < n - 9; ++i)
        if (std::islower(static_cast<unsigned char>(name[i])) || name[i] == '/') return false;
    return true;
}

}  // namespace

void DosFiles::sweep_leftovers(const std::string& dir) {
    if (std::find(swept_.begin(), swept_.end(), dir) != swept_.end()) return;
    swept_.push_back(dir);
    for (const std::string& name : remove_leftovers(dir, is_replacement_temp))
        m_.console().machine_note("removed %s/%s, left by a run that was killed while writing a file there",
                                  dir.c_str(), name.c_str());
}

int DosFiles::begin_replacement(const std::string& target, const std::string& name, Replacement& r, uint16_t& err) {
    // Beside the target, under a name DOS never shows (it starts with a dot),
    // made with exclusive creation so that nothing planted there is used.
    std::string dir = platform::folder_of(target);
    sweep_leftovers(dir);
    const platform::FileInfo old = platform::file_info(target);
    bool had_old = old.exists();
    unsigned mode = had_old ? old.mode : 0666;
    static uint32_t serial = platform::process_id() * 2654435761u;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, ".%08x", serial = serial * 1103515245u + 12345u + uint32_t(attempt));
        std::string temp = dir + "/." + name + tag;
        int fd = platform::open_file(
            temp, platform::kReadWrite | platform::kCreate | platform::kExclusive | platform::kNoFollow);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            const int e = errno;
            note_write_failure(target, name, e);
            err = host_error(e, "could not create " + temp);
            return -1;
        }
        if (had_old) platform::set_mode(fd, mode);
        r.had_old = had_old;
        r.temp = temp;
        r.slot = register_temporary(temp);
        r.hold = platform::open_file(temp, platform::kRead | platform::kNoFollow);
        if (r.hold >= 0) hold_temporary(r.hold);
        r.target = target;
        return fd;
    }
    err = doserr::kAccessDenied;
    return -1;
}

int DosFiles::begin_rewrite(const std::string& target, Replacement& r, uint16_t& err) {
    int fd = begin_replacement(target, r.name, r, err);
    if (fd < 0) return -1;
    int old = platform::open_file(target, platform::kRead | platform::kNonBlocking);
    bool copied = old >= 0;
    int e = copied ? 0 : errno;
    char buf[65536];
    for (long long n; copied && (n = platform::read_file(old, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || platform::write_file(fd, buf, size_t(n)) != n) {
            e = errno ? errno : ENOSPC;
            copied = false;
        }
    }
    if (old >= 0) platform::close_file(old);
    if (copied && platform::seek_file(fd, 0, SEEK_SET) == 0) return fd;
    // The copy could not be made (a full disk): the file stays as it is.
    note_write_failure(target, r.name, e);
    err = host_error(e, "could not copy " + target);
    platform::close_file(fd);
    platform::remove_file(r.temp);
    return -1;
}

namespace {

// A host file as the outputs are kept: its folder resolved, its name in upper case.
std::string output_key(const std::string& path) {
    const size_t slash = platform::last_separator(path);
    const std::string dir = platform::resolved_path(platform::folder_of(path));
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return dir + "/" + name;
}

}  // namespace

void DosFiles::protect_outputs(const std::vector<std::string>& host_paths) {
    outputs_.clear();
    for (const std::string& p : host_paths) outputs_.push_back(output_key(p));
}

bool DosFiles::is_output(const std::string& host_path) const {
    if (outputs_.empty()) return false;
    return std::find(outputs_.begin(), outputs_.end(), output_key(host_path)) != outputs_.end();
}

uint16_t DosFiles::refuse_output(const std::string& name) {
    if (refused_outputs_.insert(name).second)
        m_.console().machine_note(
            "%s is a file this run writes itself (its report, a shot or a recording): "
            "the program may not write it",
            name.c_str());
    return doserr::kAccessDenied;
}

uint16_t DosFiles::create(uint16_t psp, const std::string& path, uint16_t attrib, uint16_t& handle) {
    Path p;
    if (uint16_t err = resolve(path, p)) return err;
    if (p.dev != Dev::None) return install(psp, p.dev, -1, Access::Both, handle);
    if (p.name.empty()) return doserr::kPathNotFound;
    if (attrib & (kAttrVolume | kAttrDir)) return doserr::kAccessDenied;
    if (free_handle(psp) < 0 || free_file() < 0) return doserr::kTooManyOpenFiles;
    if (p.exists) {
        const Entry& e = p.entry;
        if (e.outside || (e.attrib & (kAttrDir | kAttrRdOnly))) return doserr::kAccessDenied;
    }
    uint16_t err = 0;
    int fd;
    std::string key = p.dir_host + "/" + p.name;
    if (is_output(p.exists ? p.entry.real : key)) return refuse_output(p.name);
    std::shared_ptr<Replacement> r = pending(key);
    if (r) {  // created again while open: it starts over
        fd = open_host(r->temp, platform::kReadWrite | platform::kTruncate, err);
        if (fd >= 0) r->failed = false;
    } else {
        r = std::make_shared<Replacement>();
        r->key = key;
        r->name = p.name;
        fd = begin_replacement(p.exists ? p.entry.real : key, p.name, *r, err);
    }
    if (fd < 0) return err;
    if (attrib & kAttrRdOnly) platform::set_mode(fd, 0444);
    return install(psp, Dev::None, fd, Access::Both, handle, r);
}

DosFiles::Replacement::~Replacement() {
    unregister_temporary(slot);
    if (hold >= 0) platform::close_file(hold);
}

bool DosFiles::finish(Replacement& r, bool keep) {
    const char* left = r.had_old ? "the old file is kept" : "no file was made";
    if (keep && r.failed)
        m_.console().machine_note("%s was not written (a write failed, the disk may be full): %s", r.name.c_str(),
                                  left);
    if (!keep && !ending_)
        m_.console().machine_note("%s was not written (the run stopped before the program closed it): %s",
                                  r.name.c_str(), left);
    if (keep && !r.failed) {
        // On the disk before it takes the old file's place, and the new
        // name on the disk after: a power cut leaves the old file or the new.
        if (int fd = platform::open_file(r.temp, platform::kRead); fd >= 0) {
            platform::sync_file(fd);
            platform::close_file(fd);
        }
        if (platform::replace_file(r.temp, r.target)) return true;
        const int e = errno;
        note_write_failure(r.target, r.name, e);
        m_.console().machine_note("%s could not be put in place: %s", r.name.c_str(), std::strerror(e));
    }
    platform::remove_file(r.temp);
    return !keep;
}

bool DosFiles::release(OpenFile& f, bool keep) {
    if (f.fd >= 0) platform::close_file(f.fd);
    bool ok = true;
    if (f.repl && --f.repl->users == 0) ok = finish(*f.repl, keep);
    f = OpenFile{};
    return ok;
}

uint16_t DosFiles::close(uint16_t psp, uint16_t handle) { return close(psp, handle, true); }

uint16_t DosFiles::close(uint16_t psp, uint16_t handle, bool keep) {
    OpenFile* f = file(psp, handle);
    if (!f) return doserr::kInvalidHandle;
    mem_.write8(psp, uint16_t(kJft + handle), kNoFile);
    if (f - files_.data() > kSftPrn && --f->refs == 0)  // the standard devices stay
        return release(*f, keep) ? doserr::kNone : doserr::kAccessDenied;
    return doserr::kNone;
}

uint16_t DosFiles::duplicate(uint16_t psp, uint16_t handle, uint16_t& copy) {
    int i = file_index(psp, handle), h = free_handle(psp);
    if (i < 0) return doserr::kInvalidHandle;
    if (h < 0) return doserr::kTooManyOpenFiles;
    ++files_[size_t(i)].refs;
    mem_.write8(psp, uint16_t(kJft + h), uint8_t(i));
    copy = uint16_t(h);
    return doserr::kNone;
}

uint16_t DosFiles::force_duplicate(uint16_t psp, uint16_t handle, uint16_t target) {
    int i = file_index(psp, handle);
    if (i < 0 || target >= kHandles) return doserr::kInvalidHandle;
    if (target == handle) return doserr::kNone;
    ++files_[size_t(i)].refs;  // before the close, which may drop the last other reference
    close(psp, target);
    mem_.write8(psp, uint16_t(kJft + target), uint8_t(i));
    return doserr::kNone;
}

uint16_t DosFiles::read(uint16_t psp, uint16_t handle, dos::FarPtr buf, uint16_t n, uint16_t& done) {
    done = 0;
    OpenFile* f = file(psp, handle);
    if (!f) return doserr::kInvalidHandle;
    if (f->access == Access::Write) return doserr::kAccessDenied;
    // A transfer never wraps around the end of its segment.
    n = uint16_t(std::min<uint32_t>(n, 0x10000u - buf.off));
    io_.resize(std::max<size_t>(io_.size(), n));
    if (f->dev == Dev::Port) return doserr::kFailOnInt24;  // read fault: nothing behind the port
    if (f->dev == Dev::Con) {
        done = console_read ? console_read(io_.data(), n) : 0;
    } else if (f->dev == Dev::None) {
        // Only regular files are open: a short count is the end of the file,
        // with no further read to find that out.
        while (done < n) {
            size_t want = size_t(n - done);
            long long got = platform::read_file(f->fd, io_.data() + done, want);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return host_error(errno, "could not read a file");
            done = uint16_t(done + got);
            if (size_t(got) < want) break;
        }
    }
    mem_.write_block(buf, io_.data(), done);
    return doserr::kNone;
}

uint16_t DosFiles::write(uint16_t psp, uint16_t handle, dos::FarPtr buf, uint16_t n, uint16_t& done) {
    done = 0;
    OpenFile* f = file(psp, handle);
    if (!f) return doserr::kInvalidHandle;
    if (f->access == Access::Read) return doserr::kAccessDenied;
    n = uint16_t(std::min<uint32_t>(n, 0x10000u - buf.off));
    io_.resize(std::max<size_t>(io_.size(), n));
    mem_.read_block(buf, io_.data(), n);
    if (f->dev == Dev::Port) return doserr::kFailOnInt24;  // write fault: nothing behind the port
    if (f->dev != Dev::None) {
        if (f->dev == Dev::Con) m_.console().write(handle == 2 ? 2 : 1, io_.data(), n);
        done = n;
        return doserr::kNone;
    }
    // A created file whose write falls short is not put in place.
    auto short_write = [this, f] {
        const int e = errno;
        if (f->repl) f->repl->failed = true;
        if (platform::out_of_room(e) || e == EIO || e == EROFS || e == EACCES || e == EPERM) {
            if (f->repl) note_write_failure(f->repl->target, f->repl->name, e);
            else if (!f->host_path.empty()) note_write_failure(f->host_path, f->name, e);
        }
    };
    long long pos = platform::seek_file(f->fd, 0, SEEK_CUR);
    if (pos < 0) return doserr::kAccessDenied;
    if (n == 0) {  // a write of nothing sets the file's length to the position
        if (!platform::truncate_file(f->fd, std::min<long long>(pos, kMaxFileSize))) {
            short_write();
            return doserr::kAccessDenied;
        }
        return doserr::kNone;
    }
    uint16_t allowed = pos >= (long long)kMaxFileSize ? 0 : uint16_t(std::min<long long>(n, kMaxFileSize - pos));
    bool full = allowed < n;
    while (done < allowed) {
        long long put = platform::write_file(f->fd, io_.data() + done, size_t(allowed - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && !platform::out_of_room(errno) && done == 0) {
            short_write();
            return doserr::kAccessDenied;
        }
        if (put <= 0) {
            full = true;
            break;
        }
        done = uint16_t(done + put);
    }
    // A full disk is no error to DOS: the count written is short.
    if (full || done < n) short_write();
    return doserr::kNone;
}

uint16_t DosFiles::seek(uint16_t psp, uint16_t handle, uint8_t whence, int32_t offset, uint32_t& pos) {
    OpenFile* f = file(psp, handle);
    if (!f) return doserr::kInvalidHandle;
    if (whence > 2) return doserr::kInvalidFunction;
    if (f->dev != Dev::None) {
        pos = 0;
        return doserr::kNone;
    }
    int64_t base = 0;
    if (whence == 1) base = platform::seek_file(f->fd, 0, SEEK_CUR);
    if (whence == 2) {
        const platform::FileInfo st = platform::file_info(f->fd);
        if (st.exists()) base = st.size;
    }
    // DOS keeps an unsigned 32-bit position: moving before the start wraps.
    pos = uint32_t(base + offset);
    if (platform::seek_file(f->fd, (long long)pos, SEEK_SET) < 0) return doserr::kAccessDenied;
    return doserr::kNone;
}

// ---- names --------------------------------------------------------------------------

uint16_t DosFiles::remove(const std::string& path) {
    Path p;
    if (uint16_t err = resolve(path, p)) return err;
    if (p.dev != Dev::None) return doserr::kAccessDenied;
    if (!p.exists) return p.last.empty() ? doserr::kPathNotFound : doserr::kFileNotFound;
    if (p.entry.outside || (p.entry.attrib & (kAttrDir | kAttrRdOnly))) return doserr::kAccessDenied;
    if (!platform::remove_file(p.dir_host + "/" + p.entry.host)) return from_errno(errno);
    return doserr::kNone;
}

uint16_t DosFiles::get_attributes(const std::string& path, uint16_t& attrib) {
    Path p;
    if (uint16_t err = resolve(path, p)) return err;
    attrib = 0;
    if (p.dev != Dev::None) return doserr::kNone;
    if (!p.exists) return p.last.empty() ? doserr::kPathNotFound : doserr::kFileNotFound;
    if (p.entry.outside) return doserr::kAccessDenied;
    attrib = p.entry.attrib;
    return doserr::kNone;
}

// Search record in the DTA: 00h-14h our state (drive, pattern, mask,
// next index, directory slot, marker), then what DOS shows: 15h attribute,
// 16h time, 18h date, 1Ah size, 1Eh name (13 bytes).
uint16_t DosFiles::find_first(const std::string& path, uint16_t attrib, dos::FarPtr dta) {
    Path p;
    if (uint16_t err = resolve(path, p)) return err;
    if (p.last.empty()) return doserr::kPathNotFound;
    uint8_t pattern[11];
    if (p.dev != Dev::None) {  // a device is in every directory ("SUB\NUL": SUB is there)
        Entry e;
        e.name = device_base(p.last);
        e.attrib = kAttrDevice;
        dos_stamp(0, e.time, e.date);
        fcb_form(e.name, pattern);
        put_found(e, p.drive, kNoSlot, pattern, uint8_t(attrib), 0, dta);
        return doserr::kNone;
    }
    std::string pat;
    if (!canonical(p.last, true, pat) || (attrib & 0xFF) == kAttrVolume) return doserr::kNoMoreFiles;
    fcb_form(pat, pattern);
    SearchDir sd{p.drive, p.dir_host, p.dirs.empty()};
    auto it = std::find_if(searches_.begin(), searches_.end(),
                           [&](const SearchDir& s) { return s.drive == sd.drive && s.host == sd.host; });
    if (it == searches_.end()) {
        if (searches_.size() >= kMaxSearchDirs) searches_.clear();  // old searches just end
        searches_.push_back(sd);
        it = searches_.end() - 1;
    }
    return search(sd, uint16_t(it - searches_.begin()), pattern, uint8_t(attrib), 0, dta);
}

uint16_t DosFiles::find_next(dos::FarPtr dta) {
    auto at = [&](int k) { return mem_.read8(dta.seg, uint16_t(dta.off + k)); };
    auto word = [&](int k) { return uint16_t(at(k) | (at(k + 1) << 8)); };
    uint16_t slot = word(15);
    if (word(17) != kFindMagic || slot >= searches_.size() || searches_[slot].drive != at(0))
        return doserr::kNoMoreFiles;
    uint8_t pattern[11];
    for (int k = 0; k < 11; ++k) pattern[k] = at(1 + k);
    return search(searches_[slot], slot, pattern, at(12), word(13), dta);
}

uint16_t DosFiles::search(const SearchDir& sd, uint16_t slot, const uint8_t pattern[11], uint8_t mask, uint16_t index,
                          dos::FarPtr dta) {
    if (root(sd.drive).empty()) return doserr::kNotReady;
    const FolderNames* f = folder_names(sd.host);
    if (!f) return doserr::kNoMoreFiles;
    // Hidden, system and directory entries show only when the mask asks for them.
    constexpr uint8_t kSpecial = 0x02 | 0x04 | kAttrDir;
    auto shown = [&](const std::string& dos_name, const Listed* first, Entry& e) {
        return device(device_base(dos_name)) == Dev::None && take(*f, sd.host, first, root(sd.drive), true, e) &&
               !(e.attrib & kSpecial & ~mask);
    };
    if (!std::memchr(pattern, '?', 11)) {  // one name at most, looked up straight away
        std::string name = fcb_name(pattern);
        Entry e;
        if (index != 0 || !shown(name, f->named(name), e)) return doserr::kNoMoreFiles;
        put_found(e, sd.drive, slot, pattern, mask, 1, dta);
        return doserr::kNone;
    }
    // A subdirectory starts with its "." and ".." entries, then the DOS
    // names in order, each once.
    const std::vector<uint32_t>& names = f->by_name();
    size_t dots = sd.root ? 0 : 2, count = dots + names.size();
    for (size_t i = index; i < count; ++i) {
        Entry e;
        if (i < dots) {
            e.name = i == 0 ? "." : "..";
            e.attrib = kAttrDir;
            if (const platform::FileInfo st = platform::file_info(sd.host); st.exists())
                dos_stamp(std::time_t(st.mtime_s), e.time, e.date);
            if (e.attrib & kSpecial & ~mask) continue;
        } else {
            const Listed& first = f->entries[names[i - dots]];
            uint8_t name[11];
            std::string dos_name = first.dos();
            fcb_form(dos_name, name);
            if (!fcb_match(pattern, name) || !shown(dos_name, &first, e)) continue;
        }
        put_found(e, sd.drive, slot, pattern, mask, uint16_t(i + 1), dta);
        return doserr::kNone;
    }
    return doserr::kNoMoreFiles;
}

// The search record of a found entry; `next` is where the search goes on.
void DosFiles::put_found(const Entry& e, int drive, uint16_t slot, const uint8_t pattern[11], uint8_t mask,
                         uint16_t next, dos::FarPtr dta) {
    uint8_t rec[43] = {};
    rec[0] = uint8_t(drive);
    std::memcpy(rec + 1, pattern, 11);
    rec[12] = mask;
    auto put16 = [&](int k, uint16_t v) {
        rec[k] = uint8_t(v);
        rec[k + 1] = uint8_t(v >> 8);
    };
    put16(13, next);
    put16(15, slot);
    put16(17, kFindMagic);
    rec[0x15] = e.attrib;
    put16(0x16, e.time);
    put16(0x18, e.date);
    put16(0x1A, uint16_t(e.size));
    put16(0x1C, uint16_t(e.size >> 16));
    std::memcpy(rec + 0x1E, e.name.data(), std::min<size_t>(e.name.size(), 12));
    mem_.write_block(dta, rec, sizeof rec);
}

void DosFiles::note_write_failure(const std::string& target, const std::string& name, int error) {
    write_failure_ = WriteFailure{name, platform::folder_of(target), error};
}

uint16_t DosFiles::host_error(int e, const std::string& what) const {
    if (e == EMFILE || e == ENFILE || e == ENOMEM || e == EIO) {
        // Noted once for each kind of failure; every one counts.
        ++host_faults_;
        if (!(noted_faults_ & fault_bit(e)))
            m_.console().machine_note("the host %s: %s", what.c_str(), std::strerror(e));
        noted_faults_ |= fault_bit(e);
    }
    return from_errno(e);
}

}  // namespace pc
