// SPDX-License-Identifier: GPL-2.0-or-later
// DOS files on host folders: drives B: and C:, DOS path names mapped onto
// host directories without regard to case, the system file table with the
// handle table of each program (in its PSP at 18h), devices, and find
// first/next over the disk transfer area.
//
// Only names that are valid 8.3 DOS names exist on a drive: host entries
// with other names are not seen. Paths are made canonical as text first
// ("." dropped, ".." stops at the root), then looked up one component at a
// time; a host symlink whose target lies outside the drive's folder is
// refused, and nothing but regular files and directories is ever opened.
//
// A file that a program creates (3Ch, which truncates an old one) is written
// to a hidden temporary file beside it, which takes the old file's place when
// the last handle on it is closed, or when the program ends. Such files that
// a killed run left (".NAME.EXT.xxxxxxxx", held by no process) are removed,
// with a note, when a file is next created in their folder. A file opened for
// writing is rewritten the same way, through a copy of it beside it, where
// the folder lets one be made: whole or old across a crash, and on the disk
// when it takes the old one's place. A write that
// falls short (a full disk), or a run stopped before the program ended,
// leaves the old file as it was. Opening the name meanwhile opens what has
// been written so far, as DOS would show it.
//
// Device names (CON, NUL, AUX, PRN, COM1-COM4, LPT1-LPT3, CLOCK$, with any
// extension, in any directory) are devices, never host files: NUL takes
// writes and reads as empty; the ports have nothing behind them, so their
// reads and writes fail as DOS fails them when the critical error is failed.
#pragma once
#include <errno.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/dos_types.h"
#include "pc/memory.h"
#include "platform/host_files.h"

namespace pc {

class Machine;

class DosFiles {
public:
    static constexpr int kHandles = 20;   // handles per program
    static constexpr size_t kFiles = 64;  // system file table entries
    static constexpr int kDriveB = 1, kDriveC = 2;

    explicit DosFiles(Machine& m);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Reads from the console device (handle 0, CON): fills up to n bytes.
    std::function<uint16_t(uint8_t* dst, uint16_t n)> console_read;

    // ---- drives and directories (drive numbers: 0 = A, 1 = B, 2 = C) ---------
    uint8_t current_drive() const { return cur_drive_; }
    void select_drive(uint8_t drive);          // 0Eh: unknown drives leave it as it is
    static uint8_t last_drive() { return 5; }  // drives the system reports (A: to E:)
    // 47h: `drive` 0 = default, 1 = A, ...; the path without drive and root backslash.
    uint16_t current_dir(uint8_t drive, std::string& out) const;
    uint16_t change_dir(const std::string& path);  // 3Bh

    // ---- handles ----------------------------------------------------------
    // The handle table of a new program: 0-4 are the standard devices, or
    // the parent's handles 0-4 (a redirected console carries over).
    void init_handles(uint16_t psp, uint16_t parent = 0);
    int open_handles(uint16_t psp, int first) const;  // handles >= first that are in use
    // Closes every handle of the program. `keep` false (the run was stopped
    // before the program ended): files it created are not put in place.
    void close_all(uint16_t psp, bool keep = true);
    uint16_t open(uint16_t psp, const std::string& path, uint8_t mode, uint16_t& handle);
    uint16_t create(uint16_t psp, const std::string& path, uint16_t attrib, uint16_t& handle);
    uint16_t close(uint16_t psp, uint16_t handle);
    uint16_t duplicate(uint16_t psp, uint16_t handle, uint16_t& copy);         // 45h
    uint16_t force_duplicate(uint16_t psp, uint16_t handle, uint16_t target);  // 46h
    uint16_t read(uint16_t psp, uint16_t handle, dos::FarPtr buf, uint16_t n, uint16_t& done);
    uint16_t write(uint16_t psp, uint16_t handle, dos::FarPtr buf, uint16_t n, uint16_t& done);
    uint16_t seek(uint16_t psp, uint16_t handle, uint8_t whence, int32_t offset, uint32_t& pos);

    // ---- names --------------------------------------------------------------
    uint16_t remove(const std::string& path);                                        // 41h
    uint16_t get_attributes(const std::string& path, uint16_t& attrib);              // 4300h
    uint16_t find_first(const std::string& path, uint16_t attrib, dos::FarPtr dta);  // 4Eh
    uint16_t find_next(dos::FarPtr dta);                                             // 4Fh

    // A file that a program asked to open and that was not there: the name
    // as the program gave it and the host folder searched. The latest few.
    struct Missed {
        std::string name;
        std::string host_dir;
    };
    const std::vector<Missed>& missed() const { return missed_; }

    // The last file a program could not write because the host refused it
    // (a full disk, a read-only folder, no permission): its DOS name, the
    // host folder and the system's error.
    struct WriteFailure {
        std::string name;
        std::string host_dir;
        int error = 0;
    };
    const std::optional<WriteFailure>& write_failure() const { return write_failure_; }

    // The host files the run writes itself (its report, shots, recordings),
    // each the file a write would replace: a program may not create or
    // write one (access denied, with a note), compared as DOS compares names.
    void protect_outputs(const std::vector<std::string>& host_paths);

    // Requests the host failed for reasons of its own (see host_fault).
    int host_faults() const { return host_faults_; }

    // A host name of a folder's listing and the DOS name it stands for, kept
    // as its key; only 8.3 names are listed, so the one fits in 13 bytes and
    // the other in 12 (32 bytes an entry).
    struct Listed {
        uint64_t key_hi = 0;          // the DOS name's bytes, big-endian and zero-padded,
        uint32_t key_lo = 0;          // 8 and 4: they sort as the name does
        uint32_t next = 0;            // the same DOS name's next host name (index + 1), or 0
        std::array<char, 13> host{};  // zero-terminated
        bool same_name(uint64_t hi, uint32_t lo) const { return key_hi == hi && key_lo == lo; }
        std::string dos() const;
    };

    // Host files written by DOS never grow beyond this: writes past it are
    // short, as on a full disk.
    static constexpr uint32_t kMaxFileSize = 64u << 20;

private:
    // What an open file may be used for: the access code of INT 21h AH=3Dh.
    enum class Access : uint8_t {
        Read = 0,
        Write = 1,
        Both = 2,
    };
    // Character devices; Port: AUX, PRN, COMn, LPTn and CLOCK$, with nothing behind them.
    enum class Dev : uint8_t {
        None,
        Con,
        Nul,
        Port
    };
    // A created file on its way to its place: written to `temp`, renamed
    // over `target` when the last entry open on it is closed.
    struct Replacement {
        std::string key;   // host directory and DOS name it stands for
        std::string name;  // DOS name, for notes
        std::string temp, target;
        int users = 0;         // file table entries open on it
        bool failed = false;   // a write fell short: the old file stays
        bool had_old = false;  // there was a file to replace
        int slot = -1;         // in the process's temporaries, which a signal removes
        int hold = -1;         // held open, and locked, until it is put in place or removed
        Replacement() = default;
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;
        ~Replacement();
    };
    struct OpenFile {
        bool used = false;
        Dev dev = Dev::None;
        int fd = -1;
        Access access = Access::Read;
        uint16_t refs = 0;                  // handles that name this entry
        std::shared_ptr<Replacement> repl;  // set for a created file
        std::string name, host_path;        // a file written in place, for a failed write's hint
    };
    // One directory entry as DOS sees it.
    struct Entry {
        std::string name;      // DOS form, upper case: NAME.EXT
        std::string host;      // the entry's name on the host
        std::string real;      // host path to open (a symlink's target)
        bool outside = false;  // a symlink that leads out of the drive's folder
        uint8_t attrib = 0;
        uint32_t size = 0;
        uint16_t time = 0, date = 0;
    };
    // A path taken apart and found on the host.
    struct Path {
        int drive = 0;
        std::vector<std::string> dirs;  // canonical DOS names below the root
        std::string last;               // final component as given (may hold wildcards)
        std::string name;               // its canonical DOS form ("" if invalid or empty)
        std::string dir_host;           // host directory that holds it
        Dev dev = Dev::None;
        bool exists = false;
        Entry entry;  // when it exists
    };
    // The DOS names of one host folder and the host names behind each,
    // preferred first: a listing kept while the folder is the same one with
    // the same modification time, and trusted only when it was made after the
    // clock had moved past that time (a change in the same tick would not
    // show in the time).
    struct FolderNames {
        platform::FileId id;
        int64_t mtime_s = 0;
        int32_t mtime_ns = 0;
        bool trusted = false;
        std::vector<Listed> entries;  // as the host lists them
        // Each DOS name's preferred entry (index + 1) in an open hash table;
        // 0 for a free slot.
        std::vector<uint32_t> table;
        // Those entries by DOS name, sorted when a search first asks for them.
        mutable std::vector<uint32_t> sorted;
        // Files the entries under their DOS names, once they are all listed.
        void index();
        // The preferred entry of a DOS name, null when the folder has none;
        // `after` gives its other host names in turn.
        const Listed* named(const std::string& dos_name) const;
        const Listed* after(const Listed& l) const;
        const std::vector<uint32_t>& by_name() const;
    };
    struct SearchDir {
        int drive;
        std::string host;
        bool root;
    };

    // Parses and resolves the directory part; the final component is looked
    // up too. Errors: 0Fh, 15h, 03h.
    // `find_last` false: the final component's name only (see look_up_last).
    uint16_t resolve(const std::string& path, Path& out, bool find_last = true) const;
    void look_up_last(Path& p) const;
    // Opens the host file the folder's listing has for the final component
    // when that needs no other look; -1 otherwise.
    int open_listed(const Path& p, unsigned flags) const;
    // Drive, directory components (not yet checked) and the final component
    // ("" when the path names a directory).
    uint16_t parse(const std::string& path, int& drive, std::vector<std::string>& dirs, std::string& last) const;
    uint16_t host_dir(int drive, const std::vector<std::string>& dirs, std::string& host) const;
    bool lookup(const std::string& dir_host, const std::string& dos_name, const std::string& root, Entry& e) const;
    bool make_entry(const std::string& dir_host, const char* host_name, const std::string& root, Entry& e) const;
    bool take(const FolderNames& f, const std::string& dir_host, const Listed* first, const std::string& root,
              bool inside_only, Entry& e) const;
    // The folder's names, listed again when it may have changed; null when it
    // cannot be read.
    const FolderNames* folder_names(const std::string& dir_host) const;
    // The folder's names as the host lists them now, the folder being as
    // `st` found it; false (errno set) when it cannot be read.
    static bool read_folder(const std::string& dir_host, const platform::FileInfo& st, FolderNames& f);
    bool inside(const std::string& real, const std::string& root) const;
    static Dev device(const std::string& base);
    const std::string& root(int drive) const { return roots_[drive]; }

    int free_handle(uint16_t psp) const;
    int free_file() const;
    // System file table entry behind a handle of the program, or -1.
    int file_index(uint16_t psp, uint16_t handle) const;
    OpenFile* file(uint16_t psp, uint16_t handle);
    uint16_t install(uint16_t psp, Dev dev, int fd, Access access, uint16_t& handle,
                     std::shared_ptr<Replacement> repl = nullptr);
    uint16_t close(uint16_t psp, uint16_t handle, bool keep);
    // The entry's last handle is gone: the host file is closed and a created
    // file put in place (or dropped when `keep` is false or a write failed).
    // False when a created file could not be put in place.
    bool release(OpenFile& f, bool keep);
    bool finish(Replacement& r, bool keep);
    // The replacement under way for a DOS name, or null.
    std::shared_ptr<Replacement> pending(const std::string& key) const;
    // Removes what a killed run left of its created files in `dir`, once a run.
    void sweep_leftovers(const std::string& dir);
    // Whether a write of `host_path` would replace one of the run's outputs;
    // refuse_output notes it once and gives the program access denied.
    bool is_output(const std::string& host_path) const;
    uint16_t refuse_output(const std::string& name);
    // Starts rewriting the file `target` through a copy of it beside it; the
    // descriptor (at the start of the copy), or -1 and err.
    int begin_rewrite(const std::string& target, Replacement& r, uint16_t& err);
    // Starts writing a created file beside `target`; the descriptor, or -1 and err.
    int begin_replacement(const std::string& target, const std::string& name, Replacement& r, uint16_t& err);
    uint16_t search(const SearchDir& sd, uint16_t slot, const uint8_t pattern[11], uint8_t mask, uint16_t index,
                    dos::FarPtr dta);
    void put_found(const Entry& e, int drive, uint16_t slot, const uint8_t pattern[11], uint8_t mask, uint16_t next,
                   dos::FarPtr dta);
    // The DOS error for a host error `e`. When the host failed for a reason
    // of its own (out of descriptors or memory, an I/O error), a note says
    // what it could not do and the run counts it.
    uint16_t host_error(int e, const std::string& what) const;
    static unsigned fault_bit(int e) { return e == EMFILE ? 1 : e == ENFILE ? 2 : e == ENOMEM ? 4 : 8; }
    int open_host(const std::string& path, unsigned flags, uint16_t& err) const;

    Machine& m_;
    Memory& mem_;
    std::vector<Missed> missed_;
    std::optional<WriteFailure> write_failure_;
    void note_write_failure(const std::string& target, const std::string& name, int error);
    void note_missed(const std::string& name, const std::string& host_dir);
    std::string roots_[3];             // host folder of each drive ("" = none)
    std::vector<std::string> cwd_[3];  // current directory of each drive
    uint8_t cur_drive_ = kDriveC;
    std::vector<OpenFile> files_;
    std::vector<SearchDir> searches_;                               // directories named by find-first states
    mutable std::unordered_map<std::string, FolderNames> folders_;  // by host folder
    std::vector<uint8_t> io_;                                       // transfer buffer
    bool ending_ = false;                                           // the machine is going away
    std::vector<std::string> swept_;         // host folders cleared of a killed run's temporary files
    std::vector<std::string> outputs_;       // see protect_outputs
    std::set<std::string> refused_outputs_;  // noted once each
    mutable int host_faults_ = 0;
    mutable unsigned noted_faults_ = 0;  // kinds of host failure noted (fault_bit)
};

}  // namespace pc
