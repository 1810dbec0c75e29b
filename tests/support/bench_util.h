// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmarks share: the process's CPU time, the display check of
// the window benchmarks, the demo folders they run on, and a program run as
// a process of its own.
#pragma once
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

inline double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// False, with the benchmark skipped, when there is no display to open a window on.
inline bool have_display(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return true;
    state.SkipWithError("no display (run under xvfb-run -a)");
    return false;
}

// A demo folder that the built kit makes in the temporary folder under
// `name`; with `cd_music`, GAME.INI holds device 4, so the opening plays its
// music from the disc, as on the player's path.
inline std::string make_demo_folder(const std::string& name, bool cd_music) {
    std::string d = std::filesystem::temp_directory_path().string() + "/" + name;
    std::string cmd = std::string(BIN_DIR) + "/vor2-kit demo --force " + d + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    if (cd_music) {
        FILE* f = std::fopen((d + "/GAME.INI").c_str(), "r+b");
        if (!f || std::fputc(4, f) == EOF || std::fclose(f) != 0) std::abort();
    }
    return d;
}

// Runs `path` with `args`, its output to /dev/null unless `out` is given
// (then read into it); the exit status, or -1.
inline int spawn(const std::string& path, std::vector<std::string> args, std::vector<std::string> env = {},
                 std::string* out = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (out && pipe(pipe_fds) != 0) return -1;
    // /dev/null opened here rather than by flags: pc/dos.h takes the C
    // runtime's O_* macros away for its DOS names.
    FILE* null_out = std::fopen("/dev/null", "w");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    else if (null_out) posix_spawn_file_actions_adddup2(&actions, fileno(null_out), 1);
    if (null_out) posix_spawn_file_actions_adddup2(&actions, fileno(null_out), 2);
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int err = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (null_out) std::fclose(null_out);
    if (out) {
        close(pipe_fds[1]);
        char buf[4096];
        ssize_t n;
        while (err == 0 && (n = read(pipe_fds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
        close(pipe_fds[0]);
    }
    int status = 0;
    if (err != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
