// Writing a file so that it is whole or not there: the bytes go to a
// temporary file beside the target, made with exclusive creation under an
// unpredictable name (TARGET.tmp.XXXXXX), which is renamed over the target
// on commit. A target that is a folder is refused at once.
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
    const std::string& temp_path() const { return tmp_; }
    bool write(const void* data, size_t n);
    bool commit();
    // Gives up: the temporary file is removed, the target left as it was.
    void discard();

private:
    std::string path_, tmp_, error_;
    FILE* f_ = nullptr;
};

// Whole-file helper.
bool write_file_atomic(const std::string& path, const void* data, size_t n, std::string* error);

// Why `path` cannot be an output file ("" when it can): a folder, or a
// name without a file part.
std::string output_target_problem(const std::string& path);

}  // namespace host
