#include "host/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    tmp_ = path + ".tmp." + std::to_string(::getpid());
    f_ = std::fopen(tmp_.c_str(), "wb");
    if (!f_) error_ = std::strerror(errno);
}

AtomicFile::~AtomicFile() {
    if (f_) {
        std::fclose(f_);
        std::remove(tmp_.c_str());
    }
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
    if (!good) std::remove(tmp_.c_str());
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
