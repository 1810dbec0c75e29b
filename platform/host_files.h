// SPDX-License-Identifier: GPL-2.0-or-later
// Files on the host: the one place that opens, reads, lists and replaces
// them. Paths are UTF-8 on every system (the Windows side converts them at
// its boundary). Every handle is binary and stays out of child processes.
// A failure returns -1, false or an empty result and leaves its reason in
// `errno`, as the C library does.
#pragma once
#include <compare>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The longest path the host's calls take, in bytes with its final zero, and
// the longest name of one folder or file in it.
constexpr size_t kMaxPathBytes = 4096;
constexpr size_t kMaxNameBytes = 255;

// How `open_file` opens: one access, and any of the others.
enum OpenFlags : unsigned {
    kRead = 0,
    kWrite = 1,
    kReadWrite = 2,
    kAccessMask = 3,
    kCreate = 4,
    kExclusive = 8,  // with kCreate: fails when the name exists
    kTruncate = 16,
    kNoFollow = 32,     // a symbolic link as the last component is refused
    kNonBlocking = 64,  // a FIFO opens without waiting for its other end
};

int open_file(const std::string& path, unsigned flags, unsigned mode = 0666);
bool close_file(int fd);
// Counts done, or -1; a read of fewer than asked for is the end of the file.
long long read_file(int fd, void* buf, size_t n);
long long write_file(int fd, const void* buf, size_t n);
// `whence` is SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
long long seek_file(int fd, long long offset, int whence);
bool truncate_file(int fd, long long size);
// Waits up to `timeout_ms` for input (or its end) on a pipe, a FIFO or a
// terminal: 1 when a read would not block, 0 when none came, -1 (errno)
// on failure.
int wait_readable(int fd, int timeout_ms);
// Waits on a file opened kNonBlocking from then on.
void make_blocking(int fd);
// Puts the file's bytes on the disk.
bool sync_file(int fd);
// Puts a folder's entries on the disk (after a rename in it).
void sync_folder(const std::string& dir);

// Whether `errno` value `e` says a write found no room: a full disk, a
// quota, the largest file the system allows.
bool out_of_room(int e);

// A FILE on a handle (fdopen), and the handle under one (fileno).
std::FILE* stream_on(int fd, const char* mode);
int stream_handle(std::FILE* f);
// A stream's position as 64 bits (files past 2 GB): fseeko and ftello.
bool seek_stream(std::FILE* f, int64_t offset, int whence);
int64_t tell_stream(std::FILE* f);
// fopen with a UTF-8 name; always binary.
std::FILE* open_stream(const std::string& path, const char* mode);

enum class FileKind {
    kMissing,
    kRegular,
    kFolder,
    kLink,
    kFifo,
    kDevice,
    kOther
};

// Which file it is, whatever its name: two names with the same identity are
// the same file.
struct FileId {
    uint64_t volume = 0, index = 0;
    auto operator<=>(const FileId&) const = default;
};

struct FileInfo {
    FileKind kind = FileKind::kMissing;
    int64_t size = 0;
    int64_t mtime_s = 0;   // last change: seconds since 1970 ...
    int32_t mtime_ns = 0;  // ... and nanoseconds into that second
    unsigned mode = 0;     // permission bits (07777)
    FileId id;
    bool exists() const { return kind != FileKind::kMissing; }
    bool owner_writable() const { return (mode & 0200) != 0; }
};

// Follows symbolic links; kind kMissing (and errno) when it cannot.
FileInfo file_info(const std::string& path);
// The link itself where `path` is one.
FileInfo link_info(const std::string& path);
FileInfo file_info(int fd);
bool exists(const std::string& path);
// Whether this process may write to `path` (errno when not).
bool may_write(const std::string& path);
// Whether this process may make files in the folder `dir`.
bool may_create_in(const std::string& dir);
// Whether the folder can be listed (errno when not).
bool folder_readable(const std::string& dir);
bool is_folder(const std::string& path);

// The target a symbolic link holds as written ("" when `path` is none).
std::string read_link(const std::string& path);
bool make_link(const std::string& target, const std::string& path);
// The absolute path without links, "." or ".." ("" when it does not exist).
std::string resolved_path(const std::string& path);
// The last separator in `path` ('/', and on Windows '\' too), or npos.
size_t last_separator(const std::string& path);
// The folder part of `path`: "." when it names none, the root for a name
// in the root.
std::string folder_of(const std::string& path);
// Whether the resolved `path` lies below the resolved `folder`; on Windows
// either separator counts.
bool path_inside(const std::string& path, const std::string& folder);

// Holds an open file as in use by this process: an exclusive lock that the
// system lets go when the process ends, however it ends. False when another
// process holds it.
bool hold_file(int fd);
// Removes `path` when it is a regular file that no process holds (and the
// name still names the file looked at).
bool remove_unheld_file(const std::string& path);

// Makes one folder (mode 0755 less the mask); false and errno EEXIST when
// it is there.
bool make_folder(const std::string& path);
// The current folder ("." when it cannot be told).
std::string current_folder();
bool remove_file(const std::string& path);
// The same, safe in a signal handler (it allocates nothing).
bool remove_file_now(const char* path);
// Moves `from` over `to`, which is replaced when it exists; the new name is
// on the disk before this returns where the system can promise it.
bool replace_file(const std::string& from, const std::string& to);
// Permission bits of an open file; on Windows only the owner's write bit
// means anything (the read-only attribute).
bool set_mode(int fd, unsigned mode);
// The permissions a new file gets (0666 less the process's mask, where
// the system has one).
unsigned new_file_mode();
// Creates a new file exclusively, its name `prefix` followed by six
// unpredictable characters; the name goes to `*path`. -1 on failure.
int make_temporary(const std::string& prefix, std::string* path);

// Makes a new folder of this process's own in the system's temporary
// folder, its name `prefix` and six unpredictable characters; its path, or
// "" on failure.
std::string make_scratch_folder(const std::string& prefix);

// The names in a folder, without "." and ".."; false (and errno) when it
// cannot be read.
bool list_folder(const std::string& dir, std::vector<std::string>* names);
// Every entry under `dir` with what it is (a link as a link, never
// followed), folders before what they hold, until `visit` returns false.
using TreeVisit = std::function<bool(const std::string& path, const FileInfo& info)>;
bool walk_tree(const std::string& dir, const TreeVisit& visit);

// UTF-8 text of a std::filesystem path, and the path of UTF-8 text.
std::string utf8(const std::filesystem::path& p);
std::filesystem::path utf8_path(const std::string& s);

}  // namespace platform
