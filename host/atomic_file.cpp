#include "host/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string output_target_problem(const std::string& path) {
    if (path.empty() || path.back() == '/') return "no file name";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "it is a folder";
    return "";
}

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    error_ = output_target_problem(path);
    if (!error_.empty()) return;
    std::string tmpl = path + ".tmp.XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    tmp_ = tmpl;
    // mkostemp makes the file private; the output gets the usual mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
        error_ = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp_.c_str());
    }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (!f_) return;
    std::fclose(f_);
    f_ = nullptr;
    ::unlink(tmp_.c_str());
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
    bool good = std::fflush(f_) == 0 && !std::ferror(f_);
    if (!good) error_ = std::strerror(errno);
    good = (std::fclose(f_) == 0) && good;
    f_ = nullptr;
    if (good && std::rename(tmp_.c_str(), path_.c_str()) != 0) {
        error_ = std::strerror(errno);
        good = false;
    }
    if (!good) ::unlink(tmp_.c_str());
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
