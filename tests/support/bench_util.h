// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmarks share: the process's CPU time, the display check of
// the window benchmarks, and the demo folders they run on.
#pragma once
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace testsupport
