// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmarks share: the process's CPU time, and the display check
// of the window benchmarks.
#pragma once
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>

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

}  // namespace testsupport
