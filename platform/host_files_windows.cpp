// SPDX-License-Identifier: GPL-2.0-or-later
// Host files through the W functions, as the C runtime's descriptors over
// handles of CreateFileW: binary, not inherited, and shared for deleting
// and renaming, as POSIX lets a file that is open be replaced. A file's
// identity is its volume's serial number and its index on the volume.
#include "platform/host_files.h"

#include <windows.h>  // first: the other system headers need its types

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <random>

#include "platform/wide_text.h"

namespace platform {

namespace {

constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;  // 1970-01-01 in FILETIME's units

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The byte that `hold_file` locks: far past any data, so that the lock keeps
// no reader or writer of the file's bytes out.
constexpr DWORD kHoldOffsetHigh = 0x7FFFFFFF;

DWORD creation_of(unsigned flags) {
    if ((flags & kCreate) && (flags & kExclusive)) return CREATE_NEW;
    if ((flags & kCreate) && (flags & kTruncate)) return CREATE_ALWAYS;
    if (flags & kCreate) return OPEN_ALWAYS;
    if (flags & kTruncate) return TRUNCATE_EXISTING;
    return OPEN_EXISTING;
}

bool lock_for_holding(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kHoldOffsetHigh;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

HANDLE os_handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_reparse_point(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileInfo info_of(HANDLE h) {
    FileInfo i;
    switch (GetFileType(h)) {
        case FILE_TYPE_CHAR: i.kind = FileKind::kDevice; return i;
        case FILE_TYPE_PIPE: i.kind = FileKind::kFifo; return i;
        case FILE_TYPE_DISK: break;
        default: i.kind = FileKind::kOther; return i;
    }
    BY_HANDLE_FILE_INFORMATION b;
    if (!GetFileInformationByHandle(h, &b)) {
        errno_from_last_error();
        return FileInfo{};
    }
    const DWORD a = b.dwFileAttributes;
    i.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::kLink
             : (a & FILE_ATTRIBUTE_DIRECTORY)   ? FileKind::kFolder
                                                : FileKind::kRegular;
    i.size = int64_t(uint64_t(b.nFileSizeHigh) << 32 | b.nFileSizeLow);
    const int64_t t =
        int64_t(uint64_t(b.ftLastWriteTime.dwHighDateTime) << 32 | b.ftLastWriteTime.dwLowDateTime) - kUnixEpochIn100ns;
    i.mtime_s = t >= 0 ? t / 10000000 : -((-t + 9999999) / 10000000);
    i.mtime_ns = int32_t((t - i.mtime_s * 10000000) * 100);
    i.mode = (a & FILE_ATTRIBUTE_DIRECTORY) ? 0777u : (a & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
    i.id = {b.dwVolumeSerialNumber, uint64_t(b.nFileIndexHigh) << 32 | b.nFileIndexLow};
    return i;
}

// A handle that only asks about the file (folders too); `follow` follows a
// link to what it names.
HANDLE open_for_info(const std::string& path, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h =
        CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) errno_from_last_error();
    return h;
}

FileInfo info_of_path(const std::string& path, bool follow) {
    HANDLE h = open_for_info(path, follow);
    if (h == INVALID_HANDLE_VALUE) return FileInfo{};
    FileInfo i = info_of(h);
    CloseHandle(h);
    return i;
}

// The final path of an open handle, as the programs write paths.
std::string final_path(HANDLE h) {
    std::wstring buf(512, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            errno_from_last_error();
            return "";
        }
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) buf = L"\\\\" + buf.substr(8);
    else if (buf.rfind(L"\\\\?\\", 0) == 0) buf = buf.substr(4);
    return narrow(buf);
}

}  // namespace

int open_file(const std::string& path, unsigned flags, unsigned mode) {
    const std::wstring w = wide(path);
    if ((flags & kNoFollow) && is_reparse_point(w)) {
        errno = ELOOP;
        return -1;
    }
    static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                    GENERIC_READ | GENERIC_WRITE};
    const DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    HANDLE h = CreateFileW(w.c_str(), kAccess[flags & kAccessMask], kShareAll, nullptr, creation_of(flags), attributes,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno_from_last_error();
        return -1;
    }
    const int access = (flags & kAccessMask) == kRead    ? _O_RDONLY
                       : (flags & kAccessMask) == kWrite ? _O_WRONLY
                                                         : _O_RDWR;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), access | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) CloseHandle(h);
    return fd;
}

bool close_file(int fd) { return _close(fd) == 0; }

long long read_file(int fd, void* buf, size_t n) { return _read(fd, buf, unsigned(std::min<size_t>(n, 1u << 30))); }

long long write_file(int fd, const void* buf, size_t n) {
    return _write(fd, buf, unsigned(std::min<size_t>(n, 1u << 30)));
}

long long seek_file(int fd, long long offset, int whence) { return _lseeki64(fd, offset, whence); }

bool truncate_file(int fd, long long size) { return (errno = _chsize_s(fd, size)) == 0; }

// A pipe has no wait to be asked for: it is looked at until input comes.
int wait_readable(int fd, int timeout_ms) {
    HANDLE h = os_handle(fd);
    const DWORD type = GetFileType(h);
    const ULONGLONG until = GetTickCount64() + ULONGLONG(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        if (type == FILE_TYPE_PIPE) {
            DWORD waiting = 0;
            // A pipe whose writer is gone reads as its end at once.
            if (!PeekNamedPipe(h, nullptr, 0, nullptr, &waiting, nullptr) || waiting) return 1;
        } else if (type != FILE_TYPE_CHAR || WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
            return 1;
        }
        if (GetTickCount64() >= until) return 0;
        Sleep(5);
    }
}

// Nothing opens without waiting here: there is nothing to undo.
void make_blocking(int) {}

bool sync_file(int fd) {
    if (FlushFileBuffers(os_handle(fd))) return true;
    errno_from_last_error();
    return false;
}

// A folder's entries go to the disk with the moves that change them
// (MOVEFILE_WRITE_THROUGH): there is nothing to flush on its own.
void sync_folder(const std::string&) {}

std::FILE* stream_on(int fd, const char* mode) { return _fdopen(fd, mode); }

int stream_handle(std::FILE* f) { return _fileno(f); }

bool seek_stream(std::FILE* f, int64_t offset, int whence) { return _fseeki64(f, offset, whence) == 0; }

int64_t tell_stream(std::FILE* f) { return _ftelli64(f); }

std::FILE* open_stream(const std::string& path, const char* mode) {
    std::string m = mode;
    if (m.find('b') == std::string::npos) m += 'b';
    return _wfopen(wide(path).c_str(), wide(m + 'N').c_str());
}

FileInfo file_info(const std::string& path) { return info_of_path(path, true); }

FileInfo link_info(const std::string& path) { return info_of_path(path, false); }

FileInfo file_info(int fd) {
    HANDLE h = os_handle(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return FileInfo{};
    }
    return info_of(h);
}

bool exists(const std::string& path) {
    if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    errno_from_last_error();
    return false;
}

bool may_write(const std::string& path) { return _waccess(wide(path).c_str(), 2) == 0; }

bool may_create_in(const std::string& dir) {
    DWORD a = GetFileAttributesW(wide(dir).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        errno_from_last_error();
        return false;
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool folder_readable(const std::string& dir) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(wide(dir + "\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
        errno_from_last_error();
        return false;
    }
    FindClose(h);
    return true;
}

bool is_folder(const std::string& path) { return file_info(path).kind == FileKind::kFolder; }

// What the link leads to, resolved: Windows keeps no link text that the
// programs could use as POSIX's readlink gives it.
std::string read_link(const std::string& path) {
    if (!is_reparse_point(wide(path))) return "";
    HANDLE h = open_for_info(path, true);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string target = final_path(h);
    CloseHandle(h);
    return target;
}

bool make_link(const std::string& target, const std::string& path) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (is_folder(target)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (CreateSymbolicLinkW(wide(path).c_str(), wide(target).c_str(), flags)) return true;
    errno_from_last_error();
    return false;
}

std::string resolved_path(const std::string& path) {
    HANDLE h = open_for_info(path, true);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string real = final_path(h);
    CloseHandle(h);
    return real;
}

bool hold_file(int fd) { return lock_for_holding(os_handle(fd)); }

bool remove_unheld_file(const std::string& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), DELETE | GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno_from_last_error();
        return false;
    }
    // Deleted through the handle looked at, so it is the file that was checked.
    FILE_DISPOSITION_INFO gone{TRUE};
    bool removed = info_of(h).kind == FileKind::kRegular && lock_for_holding(h) &&
                   SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h);
    return removed;
}

bool make_folder(const std::string& path) { return _wmkdir(wide(path).c_str()) == 0; }

std::string current_folder() {
    wchar_t* cwd = _wgetcwd(nullptr, 0);
    if (!cwd) return ".";
    std::string out = narrow(cwd, wcslen(cwd));
    std::free(cwd);
    return out;
}

namespace {

// Deletes the file as POSIX does: its name goes at once, even while this
// or another process has it open (Windows 10 and later); else as Windows
// deletes, once the last handle on it closes.
bool delete_now(const wchar_t* path) {
    HANDLE h = CreateFileW(path, DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FILE_DISPOSITION_INFO_EX gone{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
        // FileDispositionInfoEx, which MinGW names only when built for Windows 10 and later.
        const auto info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
        const bool done = SetFileInformationByHandle(h, info_ex, &gone, sizeof gone);
        CloseHandle(h);
        if (done) return true;
    }
    if (DeleteFileW(path)) return true;
    errno_from_last_error();
    return false;
}

}  // namespace

bool remove_file(const std::string& path) { return delete_now(wide(path).c_str()); }

bool remove_file_now(const char* path) {
    wchar_t w[kMaxPathBytes];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, w, int(kMaxPathBytes)) <= 0) return false;
    return delete_now(w);
}

bool replace_file(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno_from_last_error();
    return false;
}

bool set_mode(int fd, unsigned mode) {
    FILE_BASIC_INFO b;
    HANDLE h = os_handle(fd);
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &b, sizeof b)) {
        errno_from_last_error();
        return false;
    }
    if (mode & 0200) b.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else b.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (b.FileAttributes == 0) b.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(h, FileBasicInfo, &b, sizeof b)) return true;
    errno_from_last_error();
    return false;
}

unsigned new_file_mode() { return 0666; }

int make_temporary(const std::string& prefix, std::string* path) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
        int fd = open_file(name, kReadWrite | kCreate | kExclusive, 0600);
        if (fd >= 0) {
            *path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

std::string make_scratch_folder(const std::string& prefix) {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return "";
    std::string base = narrow(temp, n);
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + "\\" + prefix;
        for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
        if (make_folder(name)) return name;
        if (errno != EEXIST) return "";
    }
    return "";
}

bool list_folder(const std::string& dir, std::vector<std::string>* names) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(wide(dir + "\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
        errno_from_last_error();
        return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder (a drive's root)
    }
    do {
        std::string n = narrow(d.cFileName, wcslen(d.cFileName));
        if (n != "." && n != "..") names->push_back(std::move(n));
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return true;
}

namespace {

// One folder's entries, each visited before a folder among them is
// entered; false once `visit` wants no more.
bool walk_folder(const std::string& dir, const TreeVisit& visit) {
    std::vector<std::string> names;
    if (!list_folder(dir, &names)) return true;
    for (const std::string& n : names) {
        const std::string path = dir + "\\" + n;
        const FileInfo info = link_info(path);
        if (!visit(path, info)) return false;
        if (info.kind == FileKind::kFolder && !walk_folder(path, visit)) return false;
    }
    return true;
}

}  // namespace

bool walk_tree(const std::string& dir, const TreeVisit& visit) {
    const FileInfo top = link_info(dir);
    if (!top.exists()) return false;
    if (visit(dir, top) && top.kind == FileKind::kFolder) walk_folder(dir, visit);
    return true;
}

}  // namespace platform
