// Writing a file so that it is whole or not there: the bytes go to a
// temporary file beside the target, which is renamed over it on commit.
#pragma once
#include <cstdio>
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
    bool write(const void* data, size_t n);
    bool commit();

private:
    std::string path_, tmp_, error_;
    FILE* f_ = nullptr;
};

// Whole-file helper.
bool write_file_atomic(const std::string& path, const void* data, size_t n, std::string* error);

}  // namespace host
