// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

static_assert(kMaxPathBytes == PATH_MAX && kMaxNameBytes == NAME_MAX);

namespace {

int posix_flags(unsigned flags) {
    static const int access[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    int f = access[flags & kAccessMask] | O_CLOEXEC | O_NOCTTY;
    if (flags & kCreate) f |= O_CREAT;
    if (flags & kExclusive) f |= O_EXCL;
    if (flags & kTruncate) f |= O_TRUNC;
    if (flags & kNoFollow) f |= O_NOFOLLOW;
    if (flags & kNonBlocking) f |= O_NONBLOCK;
    return f;
}

FileKind kind_of(mode_t m) {
    if (S_ISREG(m)) return FileKind::kRegular;
    if (S_ISDIR(m)) return FileKind::kFolder;
    if (S_ISLNK(m)) return FileKind::kLink;
    if (S_ISFIFO(m)) return FileKind::kFifo;
    if (S_ISCHR(m) || S_ISBLK(m)) return FileKind::kDevice;
    return FileKind::kOther;
}

FileInfo info_of(const struct stat& st) {
    FileInfo i;
    i.kind = kind_of(st.st_mode);
    i.size = int64_t(st.st_size);
    i.mtime_s = int64_t(st.st_mtim.tv_sec);
    i.mtime_ns = int32_t(st.st_mtim.tv_nsec);
    i.mode = unsigned(st.st_mode & 07777);
    i.id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return i;
}

}  // namespace

int open_file(const std::string& path, unsigned flags, unsigned mode) {
    return ::open(path.c_str(), posix_flags(flags), mode_t(mode));
}

bool close_file(int fd) { return ::close(fd) == 0; }

long long read_file(int fd, void* buf, size_t n) { return ::read(fd, buf, n); }

long long write_file(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }

long long seek_file(int fd, long long offset, int whence) { return ::lseek(fd, off_t(offset), whence); }

bool truncate_file(int fd, long long size) { return ::ftruncate(fd, off_t(size)) == 0; }

int wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    return ready > 0 ? 1 : ready;
}

void make_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

bool sync_file(int fd) { return ::fsync(fd) == 0; }

void sync_folder(const std::string& dir) {
    int fd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::FILE* stream_on(int fd, const char* mode) { return ::fdopen(fd, mode); }

int stream_handle(std::FILE* f) { return ::fileno(f); }

bool seek_stream(std::FILE* f, int64_t offset, int whence) { return ::fseeko(f, off_t(offset), whence) == 0; }

int64_t tell_stream(std::FILE* f) { return int64_t(::ftello(f)); }

std::FILE* open_stream(const std::string& path, const char* mode) {
    std::string m = mode;
    if (m.find('b') == std::string::npos) m += 'b';
    return std::fopen(path.c_str(), (m + 'e').c_str());
}

FileInfo file_info(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? info_of(st) : FileInfo{};
}

FileInfo link_info(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? info_of(st) : FileInfo{};
}

FileInfo file_info(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? info_of(st) : FileInfo{};
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool may_write(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool may_create_in(const std::string& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

bool folder_readable(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    ::closedir(d);
    return true;
}

bool is_folder(const std::string& path) { return file_info(path).kind == FileKind::kFolder; }

std::string read_link(const std::string& path) {
    char buf[kMaxPathBytes];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool make_link(const std::string& target, const std::string& path) {
    return ::symlink(target.c_str(), path.c_str()) == 0;
}

std::string resolved_path(const std::string& path) {
    char buf[kMaxPathBytes];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool hold_file(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool remove_unheld_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat held, now;
    bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && hold_file(fd) &&
                   ::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
                   ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

std::string current_folder() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? buf : ".";
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool remove_file_now(const char* path) { return ::unlink(path) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    sync_folder(folder_of(to));
    return true;
}

bool set_mode(int fd, unsigned mode) { return ::fchmod(fd, mode_t(mode)) == 0; }

unsigned new_file_mode() {
#ifdef __EMSCRIPTEN__
    // The module's file system applies no mask to what it creates, and its
    // umask() only keeps a value that starts at 0777: asked, it would make
    // every replaced file mode 0, which that file system refuses to open.
    return 0666u;
#else
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
#endif
}

int make_temporary(const std::string& prefix, std::string* path) {
    std::string name = prefix + "XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) *path = name;
    return fd;
}

std::string make_scratch_folder(const std::string& prefix) {
    std::string name = "/tmp/" + prefix + "XXXXXX";
    return ::mkdtemp(name.data()) ? name : "";
}

bool list_folder(const std::string& dir, std::vector<std::string>* names) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names->push_back(std::move(n));
    }
    ::closedir(d);
    return true;
}

namespace {

const TreeVisit* g_visit = nullptr;

int visit_entry(const char* path, const struct stat* st, int type, struct FTW*) {
    return (*g_visit)(path, type == FTW_NS ? FileInfo{} : info_of(*st)) ? 0 : 1;
}

}  // namespace

bool walk_tree(const std::string& dir, const TreeVisit& visit) {
    const TreeVisit* outer = g_visit;
    g_visit = &visit;
    bool ok = ::nftw(dir.c_str(), visit_entry, 16, FTW_PHYS) == 0;
    g_visit = outer;
    return ok;
}

}  // namespace platform
