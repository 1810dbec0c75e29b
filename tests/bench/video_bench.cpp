// SPDX-License-Identifier: GPL-2.0-or-later
// What a video recording costs against its length: the headless opening
// played again and again by a batch file for 40, 400 and 1,200 s of machine
// time, recorded to WebM (AV1 and Opus). The cost should grow as the length
// does: `per_40s` is the run's wall time for each 40 s recorded.
#include <benchmark/benchmark.h>

#include <fstream>

#include "support/bench_util.h"

namespace {

void BM_VideoCostAgainstLength(benchmark::State& state) {
    static const std::string data = [] {
        std::string d = testsupport::make_demo_folder("video-length-bench", true);
        std::ofstream(d + "/PLAY.BAT", std::ios::binary) << "@ECHO OFF\r\n:again\r\nLOGO.EXE\r\ngoto again\r\n";
        return d;
    }();
    const int64_t seconds = state.range(0);
    const std::string video = data + "/../video-length-bench.webm";
    for (auto _ : state) {
        int status = testsupport::spawn(
            std::string(BIN_DIR) + "/vor2-play",
            {"--headless", "--data", data, "--limit", std::to_string(seconds) + "s", "--record", video});
        if (status != 124) state.SkipWithError("the run did not end at its limit");
    }
    state.counters["per_40s"] = benchmark::Counter(double(state.iterations()) * double(seconds) / 40.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove(video);
}
BENCHMARK(BM_VideoCostAgainstLength)
    ->Arg(40)
    ->Arg(400)
    ->Arg(1200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
