// The whole opening, headless on the demo data: 39.5 s of machine time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "opening/core/core.h"

namespace {

const std::string& demo_folder() {
    static const std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/opening-bench-demo";
        std::string cmd = std::string(BIN_DIR) + "/gamekit demo " + d + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return d;
    }();
    return dir;
}

void BM_WholeOpeningHeadless(benchmark::State& state) {
    std::string data = demo_folder();
    for (auto _ : state) {
        std::vector<std::string> args = {"opening", "--headless", "--data", data};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = host::run(int(args.size()), argv.data(), "LOGO.EXE", opening::opening_main);
        if (status != 0) state.SkipWithError("the opening did not end with status 0");
    }
}
BENCHMARK(BM_WholeOpeningHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
