// SPDX-License-Identifier: GPL-2.0-or-later
// The opening on the demo data: the whole of it headless (39.5 s of machine
// time), and in a window (run under xvfb-run; skipped without a display) the
// time to its first frame on screen and the CPU the whole of it takes.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/host.h"
#include "play/program_table.h"
#include "support/bench_util.h"

namespace {

const std::string& demo_folder() {
    static const std::string dir = testsupport::make_demo_folder("opening-bench-demo", false);
    return dir;
}

int run_opening(std::vector<std::string> args, const std::function<void(pc::Machine&)>& after = {}) {
    args.insert(args.begin(), {"opening", "--data", demo_folder()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::run(int(args.size()), argv.data(), play::opening_program(), after);
}

void BM_WholeOpeningHeadless(benchmark::State& state) {
    demo_folder();
    for (auto _ : state)
        if (run_opening({"--headless"}) != 0) state.SkipWithError("the opening did not end with status 0");
}
BENCHMARK(BM_WholeOpeningHeadless)->Unit(benchmark::kMillisecond);

// The demo folder with 10,000 other files beside the game's, made once.
const std::string& crowded_folder() {
    static const std::string dir = [] {
        std::string d = demo_folder() + "-crowded";
        std::string cmd = "rm -rf " + d + " && cp -r " + demo_folder() + " " + d;
        if (std::system(cmd.c_str()) != 0) std::abort();
        for (int i = 0; i < 10000; ++i) std::ofstream(d + "/F" + std::to_string(10000 + i) + ".DAT");
        return d;
    }();
    return dir;
}

// The same in a game folder that holds 10,000 other files as well: the
// aim is at most 1.3 times the time above. The folder is read once a run,
// and reading 10,000 names takes the kernel alone what BM_ReadCrowdedFolder
// shows, about a quarter of the opening's time in one process; whole runs
// pay it beside the program's start. BM_CrowdedFolderRatio measures both
// ways in turn.
void BM_WholeOpeningHeadlessIn10000Files(benchmark::State& state) {
    const std::string& dir = crowded_folder();
    for (auto _ : state)
        if (run_opening({"--headless", "--data", dir}) != 0)
            state.SkipWithError("the opening did not end with status 0");
}
BENCHMARK(BM_WholeOpeningHeadlessIn10000Files)->Unit(benchmark::kMillisecond);

// The floor of the crowded folder's extra cost: its names read, nothing done
// with them.
size_t read_crowded_folder() {
    size_t names = 0;
    DIR* d = ::opendir(crowded_folder().c_str());
    while (d && ::readdir(d)) ++names;
    if (d) ::closedir(d);
    return names;
}

void BM_ReadCrowdedFolder(benchmark::State& state) {
    crowded_folder();  // made before the timing starts
    size_t names = 0;
    for (auto _ : state) names = read_crowded_folder();
    state.counters["names"] = double(names);
}
BENCHMARK(BM_ReadCrowdedFolder)->Unit(benchmark::kMillisecond);

double milliseconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The aim of the crowded folder as a ratio: each iteration runs the headless
// opening in the demo folder and in the crowded one, in turn (the order
// alternating), so that both meet the machine in the same state, and reads
// the crowded folder's names once more by themselves (the floor above). The
// counters are medians: the two runs, their ratio (aim: at most 1.3), the
// bare reading, and the ratio that the demo run with that reading added
// would have. Run in this process (0) and as a player runs it, a new
// process from exec to exit (1).
void BM_CrowdedFolderRatio(benchmark::State& state) {
    const bool process = state.range(0) != 0;
    const std::string program = std::string(BIN_DIR) + "/vor2-opening";
    const std::string dirs[2] = {demo_folder(), crowded_folder()};
    std::vector<double> ms[3];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0, first = round++ % 2; k < 2; ++k) {
            int which = first ^ k;
            auto t0 = std::chrono::steady_clock::now();
            int status = process ? testsupport::spawn(program, {"--headless", "--data", dirs[which]})
                                 : run_opening({"--headless", "--data", dirs[which]});
            ms[which].push_back(milliseconds_since(t0));
            if (status != 0) state.SkipWithError("the opening did not end with status 0");
        }
        auto t0 = std::chrono::steady_clock::now();
        read_crowded_folder();
        ms[2].push_back(milliseconds_since(t0));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    double demo = median(ms[0]), crowded = median(ms[1]), floor = median(ms[2]);
    state.counters["demo_ms"] = demo;
    state.counters["crowded_ms"] = crowded;
    state.counters["ratio"] = crowded / demo;
    state.counters["floor_ms"] = floor;
    state.counters["floor_ratio"] = (demo + floor) / demo;
}
BENCHMARK(BM_CrowdedFolderRatio)
    ->ArgName("process")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole headless opening with its CD music, recorded to WebM at the
// default scale, on one core (the process is held to the core it runs on).
void BM_WholeOpeningToWebm(benchmark::State& state) {
    const std::string dir = demo_folder() + "-music";
    static const bool made = [&] {
        std::string cmd = "rm -rf " + dir + " && cp -r " + demo_folder() + " " + dir;
        if (std::system(cmd.c_str()) != 0) return false;
        FILE* f = std::fopen((dir + "/GAME.INI").c_str(), "r+b");
        if (!f) return false;
        std::fputc(4, f);  // device 4: the opening plays the CD
        return std::fclose(f) == 0;
    }();
    if (!made) return state.SkipWithError("cannot make the demo folder with CD music");
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    const std::string out = dir + "/opening.webm";
    double cpu = 0;
    for (auto _ : state) {
        double c0 = testsupport::cpu_seconds();
        if (run_opening({"--headless", "--data", dir, "--cd", dir + "/cd/disc.cue", "--record", out}) != 0)
            state.SkipWithError("the opening did not end with status 0");
        cpu = testsupport::cpu_seconds() - c0;
    }
    sched_setaffinity(0, sizeof all, &all);
    state.counters["cpu_s"] = cpu;
    state.counters["file_mb"] = double(std::filesystem::file_size(out)) / 1e6;
}
BENCHMARK(BM_WholeOpeningToWebm)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

// From the exec of the opening program (its libraries load, the window
// opens, the machine boots, the program loads its pictures) to its first
// frame on screen, as the program itself reports it: each run is a new
// process, as a user's is. Aim: under 100 ms on a quiet machine.
void BM_OpeningFirstWindowFrame(benchmark::State& state) {
    if (!testsupport::have_display(state)) return;
    const std::string dir = demo_folder() + "/..";
    const std::string script = dir + "/opening-bench-click.txt", report = dir + "/opening-bench-report.json";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("400ms click left\n", f);  // ends the opening early, by its own exit path
        std::fclose(f);
    }
    const std::string cmd = std::string(BIN_DIR) + "/vor2-opening --data " + demo_folder() + " --input " + script +
                            " --report " + report + " >/dev/null 2>&1";
    double worst = 0, total = 0;
    for (auto _ : state) {
        std::remove(report.c_str());
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("the opening did not end with status 0");
            return;
        }
        std::ifstream in(report);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.find("\"first_frame_ms\": ");
        if (at == std::string::npos) {
            state.SkipWithError("no frame reached the window");
            return;
        }
        double ms = std::atof(text.c_str() + at + 18);
        worst = std::max(worst, ms), total += ms;
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_OpeningFirstWindowFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A number of the report `text` ("key": N), or -1.
double report_number(const std::string& text, const std::string& key) {
    size_t at = text.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 4);
}

// Ten seconds of the opening in a window without a recording, and with one
// to WebM and to MP4: the host's stalls and the machine time they skipped
// (the report's host_stalls and dropped_ms), which a recording must not add
// to. Each run is a new process.
void BM_WindowStallsWhileRecording(benchmark::State& state) {
    if (!testsupport::have_display(state)) return;
    static const char* const kRecordings[] = {"", "opening-bench.webm", "opening-bench.mp4"};
    const std::string dir = demo_folder() + "/..", report = dir + "/opening-bench-stalls.json";
    const char* rec = kRecordings[state.range(0)];
    state.SetLabel(*rec ? rec : "no recording");
    std::string cmd =
        std::string(BIN_DIR) + "/vor2-opening --data " + demo_folder() + " --limit 10s --report " + report;
    if (*rec) cmd += " --record " + dir + "/" + rec;
    cmd += " >/dev/null 2>&1";
    double stalls = 0, dropped = 0;
    for (auto _ : state) {
        std::remove(report.c_str());
        if (int st = std::system(cmd.c_str()); !WIFEXITED(st) || WEXITSTATUS(st) != 124) {
            state.SkipWithError("the opening did not run to its time limit");
            return;
        }
        std::ifstream in(report);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        stalls += report_number(text, "host_stalls");
        dropped += report_number(text, "dropped_ms");
    }
    state.counters["host_stalls"] = stalls / double(state.iterations());
    state.counters["dropped_ms"] = dropped / double(state.iterations());
}
BENCHMARK(BM_WindowStallsWhileRecording)->DenseRange(0, 2)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

// The whole windowed opening at its default scale: the CPU it takes, as a
// share of the wall time it lasts.
void BM_WholeOpeningWindowCpu(benchmark::State& state) {
    if (!testsupport::have_display(state)) return;
    demo_folder();
    double share = 0;
    for (auto _ : state) {
        double c0 = testsupport::cpu_seconds();
        int64_t t0 = pc::host_clock_ns();
        if (run_opening({}) != 0) state.SkipWithError("the opening did not end with status 0");
        share = (testsupport::cpu_seconds() - c0) / (double(pc::host_clock_ns() - t0) / 1e9);
    }
    state.counters["cpu_percent_of_wall"] = share * 100;
}
BENCHMARK(BM_WholeOpeningWindowCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
