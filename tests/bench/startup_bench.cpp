// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of the programs, each run a new process as a user's is: the wall
// time of `--help` from exec to exit, beside a small program linked with
// SDL2 alone, and the shared libraries each program loads (counters
// `shared_libraries`). The first window frame from exec is in
// opening_bench.cpp (BM_OpeningFirstWindowFrame).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs `path` with `args`, its output to /dev/null unless `out` is given
// (then read into it); the exit status, or -1.
int spawn(const std::string& path, std::vector<std::string> args, std::vector<std::string> env = {},
          std::string* out = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (out && pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

// The shared libraries the dynamic loader maps for `path` at its start.
int shared_libraries(const std::string& path) {
    std::string listing;
    if (spawn(path, {}, {"LD_TRACE_LOADED_OBJECTS=1"}, &listing) != 0) return -1;
    int n = 0;
    for (size_t at = 0; (at = listing.find(".so", at)) != std::string::npos; at = listing.find('\n', at)) ++n;
    return n;
}

void help_startup(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (spawn(path, {"--help"}) != 0) return state.SkipWithError((path + " --help did not end with status 0").c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["shared_libraries"] = shared_libraries(path);
}

void BM_HelpStartup(benchmark::State& state, const char* program) { help_startup(state, std::string(BIN_DIR) + "/vor2-" + program); }
BENCHMARK_CAPTURE(BM_HelpStartup, opening, "opening")->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HelpStartup, setup, "setup")->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HelpStartup, play, "play")->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpStartupSmallSdlProgram(benchmark::State& state) { help_startup(state, std::string(BENCH_DIR) + "/small_sdl"); }
BENCHMARK(BM_HelpStartupSmallSdlProgram)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
