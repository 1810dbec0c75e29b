// SPDX-License-Identifier: GPL-2.0-or-later
// The CD-ROM drive: a headless program that plays a track for 60 s of
// machine time while polling the head location through INT 2Fh 1510h, as
// the music driver's end check does (target: well under 0.2 s of real time
// per run), and the start-up cost of a 25-track disc with a 40 s track
// (target: well under a second).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pc/cdrom.h"
#include "pc/console.h"
#include "pc/cue.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support/mscdex.h"

namespace {

namespace fs = std::filesystem;

// A folder with a 25-track disc: track 5 lasts 40 s, the others 2 s.
struct DemoDisc {
    fs::path dir;
    std::string cue;
    DemoDisc() {
        char tmpl[] = "/tmp/cdbench.XXXXXX";
        dir = mkdtemp(tmpl);
        std::string sheet;
        for (int t = 1; t <= 25; ++t) {
            char name[16], line[128];
            std::snprintf(name, sizeof name, "T%02d.WAV", t);
            int frames = (t == 5 ? 40 : 2) * 44100;
            SF_INFO info{};
            info.samplerate = 44100, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* sf = sf_open((dir / name).c_str(), SFM_WRITE, &info);
            std::vector<int16_t> pcm(size_t(frames) * 2, 1000);
            sf_writef_short(sf, pcm.data(), frames);
            sf_close(sf);
            std::snprintf(line, sizeof line, "FILE \"%s\" WAVE\n  TRACK %02d AUDIO\n    INDEX 01 00:00:00\n", name, t);
            sheet += line;
        }
        cue = (dir / "DEMO.CUE").string();
        std::ofstream(cue) << sheet;
    }
    ~DemoDisc() { fs::remove_all(dir); }
};

DemoDisc& demo() {
    static DemoDisc d;
    return d;
}

long g_polls;

// Plays track 5 from its start for 60 s (into the tracks after it) and
// polls the head until the play is within 20 frames of its end.
int play_and_poll(int, char**) {
    testsupport::MscdexDrive d;
    uint32_t start = 4 * 150;
    if (d.play(start, 60 * 75) & pc::Cdrom::kError) return 1;
    g_polls = 0;
    for (;;) {
        int64_t head = d.head();
        if (head < 0) return 2;
        ++g_polls;
        if (head >= int64_t(start + 60 * 75 - 2 - 20)) return 0;
    }
}

void BM_CdPlaySixtySecondsPolling(benchmark::State& state) {
    pc::MachineConfig cfg;
    cfg.cd_cue = demo().cue;
    pc::Nanos machine_time = 0;
    for (auto _ : state) {
        pc::Machine m(cfg);
        m.make_current();
        if (m.run_program("CDPLAY", play_and_poll, {}).status != 0) state.SkipWithError("play failed");
        machine_time = m.now();
    }
    state.counters["machine_s"] = double(machine_time) / pc::kSecond;
    state.counters["polls"] = double(g_polls);
}
BENCHMARK(BM_CdPlaySixtySecondsPolling)->Unit(benchmark::kMillisecond);

void BM_CdLoadTwentyFiveTracks(benchmark::State& state) {
    demo();
    for (auto _ : state) {
        std::string error;
        auto disc = pc::load_cue(demo().cue, &error);
        if (!disc || disc->tracks().size() != 25) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(disc);
    }
}
BENCHMARK(BM_CdLoadTwentyFiveTracks)->Unit(benchmark::kMillisecond);

// The first second of the 40 s track as the sound output pulls it.
void BM_CdDecodeFirstSecond(benchmark::State& state) {
    std::string error;
    for (auto _ : state) {
        auto disc = pc::load_cue(demo().cue, &error);
        std::vector<float> out(2 * 4410);
        for (int i = 0; i < 10; ++i) disc->mix(4 * 150 * 588 + int64_t(i) * 4410, 4410, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CdDecodeFirstSecond)->Unit(benchmark::kMillisecond);

}  // namespace
