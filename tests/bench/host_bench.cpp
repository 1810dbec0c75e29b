// SPDX-License-Identifier: GPL-2.0-or-later
// Front-end costs: the GIF recorder per frame, the CPU that a windowed
// program uses while it waits (run under xvfb-run; skipped without a display),
// and how much faster than real time a headless batch loop reaches its limit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/frame_scaler.h"
#include "host/gif_recorder.h"
#include "host/host.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "play/program_table.h"
#include "support/bench_util.h"

namespace {

std::vector<uint8_t> pattern(int seed) {
    std::vector<uint8_t> rgb(640 * 480 * 3);
    // 16 colours in bands, as a mode 12h screen would show.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int c = ((x / 8) ^ (y / 4) ^ seed) & 15;
            uint8_t* p = &rgb[(y * 640 + x) * 3];
            p[0] = uint8_t(c * 17), p[1] = uint8_t((c & 3) * 85), p[2] = uint8_t((c >> 2) * 85);
        }
    return rgb;
}

// A whole-screen change every frame (a scroll, a fade).
void BM_GifFrameFullScreen(benchmark::State& state) {
    host::GifRecorder rec("/tmp/host_bench_full.gif");
    std::vector<uint8_t> a = pattern(0), b = pattern(5);
    int64_t k = 0;
    for (auto _ : state) {
        rec.sample((k & 1 ? a : b).data(), 640, 480, k * pc::kSecond / 60);
        ++k;
    }
    std::string err;
    rec.finish(k * pc::kSecond / 60, &err);
    state.SetItemsProcessed(k);
}
BENCHMARK(BM_GifFrameFullScreen)->Unit(benchmark::kMicrosecond);

// A small change every frame (an animated pattern, the cursor).
void BM_GifFrameSmallChange(benchmark::State& state) {
    host::GifRecorder rec("/tmp/host_bench_small.gif");
    std::vector<uint8_t> a = pattern(0);
    int64_t k = 0;
    for (auto _ : state) {
        int x0 = int(k * 7 % 600), y0 = int(k * 3 % 440);
        for (int y = y0; y < y0 + 32; ++y)
            for (int x = x0; x < x0 + 32; ++x) a[(y * 640 + x) * 3] ^= 0x80;
        rec.sample(a.data(), 640, 480, k * pc::kSecond / 60);
        ++k;
    }
    std::string err;
    rec.finish(k * pc::kSecond / 60, &err);
    state.SetItemsProcessed(k);
}
BENCHMARK(BM_GifFrameSmallChange)->Unit(benchmark::kMicrosecond);

// A whole 640 x 480 frame of colour codes into a window's surface at
// factor 2, and into a 1920 x 1080 fullscreen one (aspect kept, not a whole
// factor).
void BM_ScaleFrame(benchmark::State& state) {
    const bool fullscreen = state.range(0);
    const int tw = fullscreen ? 1920 : 1280, th = fullscreen ? 1080 : 960;
    std::vector<uint8_t> codes(640 * 480);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint8_t(i * 7 % 16);
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c) colours[c] = 0xFF000000u | uint32_t(c * 0x0F0B07);
    std::vector<uint32_t> target(size_t(tw) * th);
    host::FrameScaler s;
    s.set(640, 480, host::fit_frame(640, 480, tw, th, !fullscreen));
    for (auto _ : state) {
        for (int y = 0; y < 480; ++y)
            s.draw_row(&codes[size_t(y) * 640], colours, y, reinterpret_cast<uint8_t*>(target.data()), tw * 4);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_ScaleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

constexpr pc::Nanos kWaitTime = 3 * pc::kSecond;
double g_cpu_share;

// Waits in a timer loop (the delay service), as the programs do between frames.
int waits_with_delay(int, char**) {
    pc::Machine& m = pc::Machine::current();
    double c0 = testsupport::cpu_seconds();
    pc::Nanos t0 = m.now();
    while (m.now() - t0 < kWaitTime) dos::delay(10);
    g_cpu_share = (testsupport::cpu_seconds() - c0) / (double(m.now() - t0) / pc::kSecond);
    return 0;
}

// Polls with nothing due (a keyboard wait with no key coming).
int waits_polling(int, char**) {
    pc::Machine& m = pc::Machine::current();
    double c0 = testsupport::cpu_seconds();
    pc::Nanos t0 = m.now();
    while (m.now() - t0 < kWaitTime) dos::_enable();
    g_cpu_share = (testsupport::cpu_seconds() - c0) / (double(m.now() - t0) / pc::kSecond);
    return 0;
}

void window_wait(benchmark::State& state, pc::ProgramMain program) {
    if (!testsupport::have_display(state)) return;
    // The window's settings file of these runs stays out of the user's folder.
    std::string config = "/tmp/host_bench_config." + std::to_string(getpid());
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    double share = 0;
    for (auto _ : state) {
        char arg0[] = "host_bench", scale[] = "--scale", one[] = "1";
        char* argv[] = {arg0, scale, one, nullptr};
        if (host::run(3, argv, "WAIT.EXE", program) != 0) {
            state.SkipWithError("the window run failed");
            return;
        }
        share = g_cpu_share;
    }
    state.counters["cpu_percent_of_a_core"] = share * 100;
}

void BM_WindowIdleDelayLoop(benchmark::State& state) { window_wait(state, waits_with_delay); }
void BM_WindowIdlePollLoop(benchmark::State& state) { window_wait(state, waits_polling); }
BENCHMARK(BM_WindowIdleDelayLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowIdlePollLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A batch file that never ends, run as `play --headless --limit 60s` runs
// it, its console on the terminal (here /dev/null): machine seconds per
// second of real time (the aim: at least 20 for any batch file). `files`
// empty files beside it.
void batch_loop(benchmark::State& state, const std::string& text, int files = 0) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/batch-loop-bench-" + std::to_string(files);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) std::ofstream(dir + "/F" + std::to_string(10000 + i) + ".DAT");
    std::ofstream(dir + "/PLAY.BAT", std::ios::binary) << text;
    constexpr double kLimitSeconds = 60;
    double wall = 0;
    for (auto _ : state) {
        std::vector<std::string> args = {"play", "--headless", "--data", dir, "--limit", "60s"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        std::FILE* null = std::fopen("/dev/null", "w");
        int saved = dup(1);
        dup2(fileno(null), 1);
        auto t0 = std::chrono::steady_clock::now();
        int status = host::run(int(args.size()), argv.data(), play::play_program());
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::fclose(null);
        if (status != 124) state.SkipWithError("the loop did not reach its time limit");
    }
    state.counters["times_real_time"] = kLimitSeconds / wall;
    std::filesystem::remove_all(dir);
}
void BM_BatchGotoLoopEchoOn(benchmark::State& state) { batch_loop(state, ":a\r\ngoto a\r\n"); }
void BM_BatchEchoLoop(benchmark::State& state) { batch_loop(state, "@echo off\r\n:a\r\necho %0 again\r\ngoto a\r\n"); }
// A 50 MB line in the loop: the interpreter reads all of it each round.
void BM_BatchLongLineLoop(benchmark::State& state) {
    batch_loop(state, ":a\r\nrem " + std::string(50 << 20, 'x') + "\r\ngoto a\r\n");
}
// A name looked up again and again in a folder of 10,000 files.
void BM_BatchIfExistIn10000Files(benchmark::State& state) {
    batch_loop(state, "@echo off\r\n:a\r\nif exist NOPE.TXT echo there\r\ngoto a\r\n", 10000);
}
BENCHMARK(BM_BatchGotoLoopEchoOn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchEchoLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchLongLineLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchIfExistIn10000Files)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
