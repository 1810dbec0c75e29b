// Small helpers for the data-kit tests: a scratch folder, whole files, and
// running the built gamekit.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gamekit {

// Gives tests a scratch folder that lasts as long as its object, whole-file reads and writes, and
// a way to run the built gamekit and collect its result.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kit_test_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

struct RunResult {
    int status = -1;
    std::string output;  // standard output and error together
};

inline RunResult run_gamekit(const std::string& args) {
    RunResult r;
    // The shell splits the arguments, so a path with spaces would need quotes.
    std::string cmd = std::string(BIN_DIR) + "/gamekit " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    // A run ended by a signal has no exit code and gives -1, as does a failed start.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace gamekit
