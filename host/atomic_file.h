// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a file so that it is whole or not there: the bytes go to a
// temporary file beside the target, made with exclusive creation under an
// unpredictable name (TARGET.tmp.XXXXXX), which is put on disk and renamed
// over the target on commit (fsync of the file, rename, fsync of the
// folder). A target that is a symbolic link is followed: the file it names
// is replaced. A target that exists and is not a regular file (a device, a
// FIFO: /dev/null, /dev/stdout, a named pipe) gets the bytes directly and is
// never replaced. A target that is a folder is refused at once.
//
// The temporary file is held locked while it is open; one that a killed run
// left beside the target (its name, ".tmp." and six characters, held by no
// process) is removed when the target is next written, with a note.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace host {

class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();  // without commit the temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return f_ != nullptr; }
    FILE* file() { return f_; }
    const std::string& error() const { return error_; }
    // Empty when the bytes go straight to the target.
    const std::string& temp_path() const { return tmp_; }
    // The bytes go straight to a device or a FIFO, which cannot seek.
    bool direct() const { return direct_; }
    bool write(const void* data, size_t n);
    bool commit();
    // Gives up: the temporary file is removed, the target left as it was.
    void discard();

private:
    std::string path_, tmp_, error_;
    FILE* f_ = nullptr;
    bool direct_ = false;
    int slot_ = -1;  // in the list of temporaries
};

// Where the notes about removed leftovers go (by default: the standard
// error stream, a line each).
void set_leftover_note_sink(std::function<void(const std::string&)> sink);

// Whole-file helper.
bool write_file_atomic(const std::string& path, const void* data, size_t n, std::string* error);

// Why `path` cannot be an output file ("" when it can): a folder, or a
// name without a file part.
std::string output_target_problem(const std::string& path);

// The file that replacing `path` replaces: `path` itself, or the end of
// the chain of symbolic links it starts (made absolute where a link is
// relative).
std::string replaced_file(const std::string& path);

// Puts the folder of `path` on disk (after a rename in it).
void sync_folder_of(const std::string& path);

}  // namespace host
