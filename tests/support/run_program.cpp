// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/run_program.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "support/temp_folder.h"

namespace testsupport {

// Runs commands through the shell with popen, gathers their output until the pipe closes, and
// decodes the wait status. Both ways of running share one helper and differ in the command line
// and in where standard error goes.
std::string installed_name(const std::string& program) {
    static const std::map<std::string, std::string> names = {
        {"setup", "vor2-setup"}, {"opening", "vor2-opening"}, {"play", "vor2-play"}, {"gamekit", "vor2-kit"}};
    // A name outside the table passes unchanged, which is how an installed name works too.
    auto it = names.find(program);
    return it == names.end() ? program : it->second;
}

std::string bin(const std::string& program) { return std::string(BIN_DIR) + "/" + installed_name(program); }

int exit_status(int pclose_status) {
#ifdef _WIN32
    return pclose_status;  // the command interpreter's own exit code
#else
    return WIFEXITED(pclose_status) ? WEXITSTATUS(pclose_status) : -1;
#endif
}

namespace {

// `cmd` through the shell: its status and standard output. On Windows the
// command line goes to the command interpreter in UTF-16, so that names in
// any script reach the program whole, and the output is read as text: the
// line ends the program's text mode made CR LF come back as they were
// written.
RunResult popen_run(const std::string& cmd) {
    RunResult r;
#ifdef _WIN32
    FILE* p = _wpopen(utf8_path(cmd).wstring().c_str(), L"rt");
#else
    FILE* p = popen(cmd.c_str(), "r");
#endif
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
#ifdef _WIN32
    r.status = exit_status(_pclose(p));
#else
    r.status = exit_status(pclose(p));
#endif
    return r;
}

}  // namespace

RunResult run_shell(const std::string& command) { return popen_run(command + " 2>&1"); }

RunResult run_program(const std::string& program, const std::string& args, Streams streams) {
    TempFolder apart("run_program");
    const std::string err_file = apart.at("stderr");
    RunResult r = popen_run(bin(program) + " " + args + (streams == Streams::Together ? " 2>&1" : " 2>" + err_file));
    if (streams == Streams::Apart) {
#ifdef _WIN32
        // As text: the CR LF of the program's text mode back to the LF it wrote.
        std::ifstream in(utf8_path(err_file));
        r.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
        r.errors = read_text(err_file);
#endif
    }
    return r;
}

void copy_demo(const std::string& dir) {
    namespace fs = std::filesystem;
    if (!fs::exists(fs::path(DEMO_DIR) / "GAME.INI"))
        throw std::runtime_error(std::string("no demo folder in ") + DEMO_DIR + " (build the target demo_data)");
    fs::copy(DEMO_DIR, utf8_path(dir), fs::copy_options::recursive);
}

}  // namespace testsupport
