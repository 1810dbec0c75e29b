// SPDX-License-Identifier: GPL-2.0-or-later
// The windowed opening as a player starts it: its own process on the demo
// folder with the CD music (device code 4 in GAME.INI, --cd), SDL's disk
// sound driver standing for a sound card. Reported from /proc: the CPU the
// process took (utime + stime, every thread) as a share of the wall time the
// run lasted, and its threads' context switches a second (the wake-ups).
// Target: under 3 % of a core on a quiet machine. Run under `xvfb-run -a`;
// the 1-minute load average at the start is reported beside the share.
//
// `xvfb-run -a build/bench/benchmarks --benchmark_filter=WindowOpeningCpu`,
// 39.7 s of wall time each:
//   before (window slept at most 8 ms, machine batched 4 ms of ticks, sound
//   topped up at every pump): 4.59 % at scale 2 (load 15), 3.96 % at
//   scale 1, 237-240 wake-ups a second; 4.4 % and 3.7 % on a quiet machine.
//   after (the window waits until the next frame may be shown, shows what
//   the machine caught up on just before it waits, sound in blocks of 25 ms
//   or more): 2.60 % at scale 2, 2.22-2.27 % at scale 1 (load 1.5-4.9),
//   113-115 wake-ups a second.
// Per thread (/proc/PID/task, 39 s of the run at scale 2, load 2-3): main
// thread 1.32 s of CPU and 199 voluntary switches a second before, 0.87 s
// and 70 a second after; SDL's sound thread 0.12-0.14 s and 43 a second
// either way (the disk driver wakes once per 1024-frame buffer).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_util.h"

namespace {

const std::string& music_demo_folder() {
    static const std::string dir = testsupport::make_demo_folder("window-bench-demo", true);
    return dir;
}

double load_average() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// utime + stime of a process (a zombie still has them), in seconds.
double cpu_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Adds to `switches` each live thread's context switches so far (the last
// count seen of each thread is kept).
void count_switches(pid_t pid, std::map<int, long>& switches) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/status");
        std::string line;
        long n = 0;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                n += std::atol(line.c_str() + line.find(':') + 1);
        if (n > 0) switches[std::atoi(e->d_name)] = n;
    }
    closedir(d);
}

void BM_WindowOpeningCpu(benchmark::State& state) {
    if (!testsupport::have_display(state)) return;
    const std::string& dir = music_demo_folder();
    const std::string scale = std::to_string(state.range(0));
    const std::string config = dir + "-config", sound = dir + "-sound.raw";
    double share = 0, wakeups = 0, wall = 0, cpu = 0, load = load_average();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);  // the settings file stays out of the user's folder
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            std::string program = std::string(BIN_DIR) + "/vor2-opening", cue = dir + "/cd/disc.cue";
            execl(program.c_str(), "vor2-opening", "--data", dir.c_str(), "--cd", cue.c_str(), "--scale", scale.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return state.SkipWithError("cannot start the opening");
        std::map<int, long> switches;
        siginfo_t info{};
        for (int tick = 0;; ++tick) {
            info.si_pid = 0;
            waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid == pid) break;  // ended; a zombie until reaped
            if (tick % 10 == 0) count_switches(pid, switches);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        count_switches(pid, switches);  // the main thread's last count
        cpu = cpu_of(pid);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("the opening did not end with status 0");
        long total = 0;
        for (auto& [tid, n] : switches) total += n;
        share = cpu / wall, wakeups = double(total) / wall;
    }
    std::remove(sound.c_str());
    state.counters["cpu_percent_of_a_core"] = share * 100;
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["load_avg_1min"] = load;
}
BENCHMARK(BM_WindowOpeningCpu)
    ->ArgName("scale")
    ->Arg(2)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
