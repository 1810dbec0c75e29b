#include "support/run_program.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

std::string bin(const std::string& program) { return std::string(BIN_DIR) + "/" + program; }

RunResult run_program(const std::string& program, const std::string& args) {
    RunResult r;
    std::string cmd = bin(program) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

void copy_demo(const std::string& dir) {
    namespace fs = std::filesystem;
    if (!fs::exists(fs::path(DEMO_DIR) / "GAME.INI"))
        throw std::runtime_error(std::string("no demo folder in ") + DEMO_DIR + " (build the target demo_data)");
    fs::copy(DEMO_DIR, dir, fs::copy_options::recursive);
}

}  // namespace testsupport
