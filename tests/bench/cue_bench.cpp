// SPDX-License-Identifier: GPL-2.0-or-later
// The CD's audio as the sound output takes it: the whole headless opening
// on the demo data with its CD music, without and with `--audio` (the WAV
// file is where the disc's tracks get decoded and resampled); the
// difference is what playing the disc costs. Target: `--audio` adds under
// 0.2 s. And the opening's 22,050 Hz FLAC track alone, as the drive plays
// it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "pc/cue.h"
#include "play/program_table.h"
#include "support/bench_util.h"

namespace {

// The demo folder, with the opening set to play its music from the CD.
const std::string& demo_with_cd_music() {
    static const std::string dir = testsupport::make_demo_folder("cue-bench-demo", true);
    return dir;
}

int run_opening(std::vector<std::string> args) {
    const std::string& d = demo_with_cd_music();
    args.insert(args.begin(), {"opening", "--headless", "--data", d, "--cd", d + "/cd/disc.cue"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::run(int(args.size()), argv.data(), play::opening_program());
}

void BM_OpeningHeadlessWithCd(benchmark::State& state) {
    demo_with_cd_music();
    for (auto _ : state)
        if (run_opening({}) != 0) state.SkipWithError("the opening did not end with status 0");
}
BENCHMARK(BM_OpeningHeadlessWithCd)->Unit(benchmark::kMillisecond);

void BM_OpeningHeadlessWithCdToWav(benchmark::State& state) {
    // Beside the game folder: a file in it is an input, never overwritten.
    const std::string out = demo_with_cd_music() + "-opening.wav";
    for (auto _ : state)
        if (run_opening({"--audio", out}) != 0) state.SkipWithError("the opening did not end with status 0");
    state.counters["wav_mb"] = double(std::filesystem::file_size(out)) / 1e6;
}
BENCHMARK(BM_OpeningHeadlessWithCdToWav)->Unit(benchmark::kMillisecond);

// The longest track of the demo disc (22,050 Hz FLAC, the opening's
// music) from its start to its end, in blocks of the sound output's size.
void BM_DemoTrackPlayedThrough(benchmark::State& state) {
    std::string error;
    auto disc = pc::load_cue(demo_with_cd_music() + "/cd/disc.cue", &error);
    if (!disc) return state.SkipWithError(error.c_str());
    pc::CueTrack t;
    for (const pc::CueTrack& k : disc->tracks())
        if (k.audio && k.frames > t.frames) t = k;
    const int64_t first = t.start * pc::kSamplesPerFrame, n = t.frames * pc::kSamplesPerFrame;
    std::vector<float> out(4096 * 2);
    for (auto _ : state) {
        disc = pc::load_cue(demo_with_cd_music() + "/cd/disc.cue", &error);  // nothing decoded yet
        for (int64_t at = 0; at < n; at += 4096) disc->mix(first + at, 4096, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["track_s"] = double(n) / 44100;
}
BENCHMARK(BM_DemoTrackPlayedThrough)->Unit(benchmark::kMillisecond);

}  // namespace
