// SPDX-License-Identifier: GPL-2.0-or-later
// The whole headless opening as a process, the Linux program beside the
// Windows one under Wine (scripts/build-windows.sh builds it in
// build/windows), on the same demo folder with its CD music: what a run
// costs under Wine, whose own start is most of the difference. The Wine
// runs share one Wine server, started before the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "support/bench_util.h"

namespace {

const std::string& cd_demo_folder() {
    static const std::string dir = testsupport::make_demo_folder("wine-bench-demo", true);
    return dir;
}

std::vector<std::string> opening_args() {
    return {"--headless", "--data", cd_demo_folder(), "--cd", cd_demo_folder() + "/cd/disc.cue"};
}

void BM_HeadlessOpeningLinux(benchmark::State& state) {
    const std::vector<std::string> args = opening_args();
    for (auto _ : state)
        if (testsupport::spawn(std::string(BIN_DIR) + "/vor2-opening", args) != 0)
            return state.SkipWithError("the opening did not end with status 0");
}
BENCHMARK(BM_HeadlessOpeningLinux)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_HeadlessOpeningWine(benchmark::State& state) {
    const std::string exe = std::string(WINDOWS_BIN_DIR) + "/vor2-opening.exe";
    const std::string wine_run = std::string(SOURCE_DIR) + "/scripts/wine-run";
    if (!std::filesystem::exists(exe))
        return state.SkipWithError(("no " + exe + ": run scripts/build-windows.sh").c_str());
    std::vector<std::string> args = opening_args();
    args.insert(args.begin(), exe);
    // The Wine server outlives this run by its own few seconds: started here, it serves the timed runs.
    if (testsupport::spawn(wine_run, args) != 0)
        return state.SkipWithError("the opening under Wine did not end with status 0");
    for (auto _ : state)
        if (testsupport::spawn(wine_run, args) != 0)
            return state.SkipWithError("the opening under Wine did not end with status 0");
}
BENCHMARK(BM_HeadlessOpeningWine)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
