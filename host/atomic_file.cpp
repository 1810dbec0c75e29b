// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/atomic_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/temporaries.h"
#include "platform/host_files.h"

namespace host {

namespace {

using platform::folder_of;

std::function<void(const std::string&)>& note_sink() {
    static std::function<void(const std::string&)> sink = [](const std::string& note) {
        std::fprintf(stderr, "%s\n", note.c_str());
    };
    return sink;
}

// Removes the temporary files of `target` that a killed run left.
void remove_leftovers_of(const std::string& target) {
    const std::string dir = folder_of(target);
    const size_t slash = platform::last_separator(target);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
    auto ours = [&](const char* name) {
        const size_t n = std::strlen(name);
        if (n != prefix.size() + 6 || std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
        for (size_t i = prefix.size(); i < n; ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
        return true;
    };
    for (const std::string& name : pc::remove_leftovers(dir, ours))
        note_sink()("note: removed " + dir + "/" + name + ", left by a run that was killed while writing " + target);
}

}  // namespace

void set_leftover_note_sink(std::function<void(const std::string&)> sink) { note_sink() = std::move(sink); }

void sync_folder_of(const std::string& path) { platform::sync_folder(folder_of(path)); }

std::string output_target_problem(const std::string& path) {
    if (path.empty() || path.back() == '/') return "no file name";
    if (platform::is_folder(path)) return "it is a folder";
    return "";
}

std::string replaced_file(const std::string& path) {
    std::string p = path;
    for (int depth = 0; depth < 40; ++depth) {
        if (platform::link_info(p).kind != platform::FileKind::kLink) return p;
        std::string link = platform::read_link(p);
        if (link.empty()) return p;
        p = platform::utf8_path(link).is_absolute() ? link : folder_of(p) + "/" + link;
    }
    return p;
}

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    error_ = output_target_problem(path);
    if (!error_.empty()) return;
    const platform::FileKind kind = platform::file_info(path).kind;
    if (kind == platform::FileKind::kMissing || kind == platform::FileKind::kRegular) {
        path_ = replaced_file(path);
    } else {
        // A device or a FIFO: written as it is, never replaced.
        int fd = platform::open_file(path_, platform::kWrite);
        if (fd < 0 || !(f_ = platform::stream_on(fd, "wb"))) {
            error_ = std::strerror(errno);
            if (fd >= 0) platform::close_file(fd);
            return;
        }
        direct_ = true;
        return;
    }
    remove_leftovers_of(path_);
    int fd = platform::make_temporary(path_ + ".tmp.", &tmp_);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    pc::hold_temporary(fd);
    slot_ = pc::register_temporary(tmp_);
    // The temporary file is made private; the output gets the usual mode.
    platform::set_mode(fd, platform::new_file_mode());
    f_ = platform::stream_on(fd, "wb");
    if (!f_) {
        error_ = std::strerror(errno);
        platform::close_file(fd);
        platform::remove_file(tmp_);
        pc::unregister_temporary(slot_);
        slot_ = -1;
    }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (!f_) return;
    std::fclose(f_);
    f_ = nullptr;
    if (direct_) return;
    platform::remove_file(tmp_);
    pc::unregister_temporary(slot_);
    slot_ = -1;
}

bool AtomicFile::write(const void* data, size_t n) {
    if (!f_) return false;
    if (n == 0) return true;
    if (std::fwrite(data, 1, n, f_) != n) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool AtomicFile::commit() {
    if (!f_) return false;
    errno = 0;
    bool good = std::fflush(f_) == 0 && !std::ferror(f_);
    // A device or a pipe need not keep anything; a file goes to the disk
    // before it takes the target's place.
    if (good && !direct_ && !platform::sync_file(platform::stream_handle(f_))) good = false;
    if (!good) error_ = std::strerror(errno ? errno : EIO);
    if (direct_) {
        good = (std::fclose(f_) == 0) && good;
        f_ = nullptr;
        return good;
    }
    // Renamed while still held, so that no other run takes it for a leftover.
    if (good && !platform::replace_file(tmp_, path_)) {
        error_ = std::strerror(errno);
        good = false;
    }
    std::fclose(f_);
    f_ = nullptr;
    if (!good) platform::remove_file(tmp_);
    pc::unregister_temporary(slot_);
    slot_ = -1;
    return good;
}

bool write_file_atomic(const std::string& path, const void* data, size_t n, std::string* error) {
    AtomicFile f(path);
    if (!f.ok() || !f.write(data, n) || !f.commit()) {
        if (error) *error = "cannot write " + path + ": " + f.error();
        return false;
    }
    return true;
}

}  // namespace host
