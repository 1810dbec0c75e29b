// SPDX-License-Identifier: GPL-2.0-or-later
// DOS hot paths: memory allocate/free pairs (48h/49h), opening a file in a
// small and a large folder, and file reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

struct Rig {
    fs::path dir;
    std::unique_ptr<pc::Machine> m;
    explicit Rig(size_t file_bytes = 0) {
        char tmpl[] = "/tmp/dosbench.XXXXXX";
        dir = mkdtemp(tmpl);
        if (file_bytes) std::ofstream(dir / "DATA.BIN", std::ios::binary) << std::string(file_bytes, 'd');
        pc::MachineConfig cfg;
        cfg.data_dir = dir.string();
        m = std::make_unique<pc::Machine>(cfg);
        m->make_current();
        m->console().set_echo_notes(false);
    }
    ~Rig() {
        m.reset();
        fs::remove_all(dir);
    }
};

// With a few blocks already taken, as a running program has them.
void BM_DosAllocFreePair(benchmark::State& state) {
    Rig rig;
    uint16_t seg;
    for (int i = 0; i < state.range(0); ++i) dos::_dos_allocmem(0x100, &seg);
    for (auto _ : state) {
        dos::_dos_allocmem(0x400, &seg);
        dos::_dos_freemem(seg);
        benchmark::DoNotOptimize(seg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DosAllocFreePair)->Arg(0)->Arg(16)->Arg(64);

// 16 KB reads into a far buffer, as the library's file layer issues them.
void BM_DosReadFile(benchmark::State& state) {
    const size_t size = 1 << 20;
    Rig rig(size);
    dos::FarPtr buf = dos::farmalloc(0x4000);
    int h = -1;
    dos::_dos_open("DATA.BIN", dos::O_RDONLY, &h);
    for (auto _ : state) {
        dos::_dos_seek(h, 0, 0, nullptr);
        unsigned got = 1;
        while (got) dos::_dos_read(h, buf, 0x4000, &got);
    }
    dos::_dos_close(h);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_DosReadFile);

// stdio reads into a native buffer in binary and text mode.
void BM_FreadFile(benchmark::State& state) {
    const size_t size = 1 << 20;
    Rig rig(size);
    dos::FILE* f = dos::fopen("DATA.BIN", state.range(0) ? "rt" : "rb");
    std::string chunk(0x4000, '\0');
    for (auto _ : state) {
        dos::fseek(f, 0, 0);
        while (dos::fread(chunk.data(), 1, chunk.size(), f)) {}
    }
    dos::fclose(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_FreadFile)->Arg(0)->Arg(1);

// Open and close one file in a folder of N files, with the name spelt in
// lower case as a program might: the time should not grow with N.
void BM_DosOpenInFolder(benchmark::State& state) {
    Rig rig(16);
    for (int i = 0; i < state.range(0) - 1; ++i) std::ofstream(rig.dir / ("F" + std::to_string(i) + ".DAT"));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(100));  // a folder as a program finds it, not one being filled
    for (auto _ : state) {
        int h = -1;
        if (dos::_dos_open("data.bin", dos::O_RDONLY, &h)) state.SkipWithError("open failed");
        dos::_dos_close(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DosOpenInFolder)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same when the folder changed before each open, so that its listing is
// made again: what the first look into a folder of N files costs.
void BM_DosOpenInChangedFolder(benchmark::State& state) {
    Rig rig(16);
    for (int i = 0; i < state.range(0) - 1; ++i) std::ofstream(rig.dir / ("F" + std::to_string(i) + ".DAT"));
    timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= 10;
    for (auto _ : state) {
        ++times[1].tv_nsec;  // an older time each round, each one new
        utimensat(AT_FDCWD, rig.dir.c_str(), times, 0);
        int h = -1;
        if (dos::_dos_open("data.bin", dos::O_RDONLY, &h)) state.SkipWithError("open failed");
        dos::_dos_close(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DosOpenInChangedFolder)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
