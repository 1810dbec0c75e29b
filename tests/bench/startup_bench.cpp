// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of the programs, each run a new process as a user's is: the wall
// time of `--help` from exec to exit, beside a small program linked with
// SDL2 alone, and the shared libraries each program loads (counters
// `shared_libraries`). The first window frame from exec is in
// opening_bench.cpp (BM_OpeningFirstWindowFrame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/bench_util.h"

namespace {

// The shared libraries the dynamic loader maps for `path` at its start.
int shared_libraries(const std::string& path) {
    std::string listing;
    if (testsupport::spawn(path, {}, {"LD_TRACE_LOADED_OBJECTS=1"}, &listing) != 0) return -1;
    int n = 0;
    for (size_t at = 0; (at = listing.find(".so", at)) != std::string::npos; at = listing.find('\n', at)) ++n;
    return n;
}

void help_startup(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (testsupport::spawn(path, {"--help"}) != 0)
            return state.SkipWithError((path + " --help did not end with status 0").c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["shared_libraries"] = shared_libraries(path);
}

void BM_HelpStartup(benchmark::State& state, const char* program) {
    help_startup(state, std::string(BIN_DIR) + "/vor2-" + program);
}
BENCHMARK_CAPTURE(BM_HelpStartup, opening, "opening")->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HelpStartup, setup, "setup")->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HelpStartup, play, "play")->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpStartupSmallSdlProgram(benchmark::State& state) {
    help_startup(state, std::string(BENCH_DIR) + "/small_sdl");
}
BENCHMARK(BM_HelpStartupSmallSdlProgram)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
