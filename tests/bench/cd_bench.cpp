// SPDX-License-Identifier: GPL-2.0-or-later
// A headless program that plays a 10-second CD track for 60 s of machine
// time, giving the loop service a turn on every pass as the mouse query
// does: six restarts. Target: under 0.2 s of real time per run.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "opening/sound/sound.h"
#include "pc/cdrom.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

constexpr int kTrackSeconds = 10;

struct Disc {
    std::string dir, cue;
    Disc() {
        char tmpl[] = "/tmp/cdbench.XXXXXX";
        dir = mkdtemp(tmpl);
        cue = dir + "/disc.cue";
        SF_INFO info{};
        info.samplerate = 22050, info.channels = 1, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open((dir + "/T01.WAV").c_str(), SFM_WRITE, &info);
        std::vector<short> pcm(size_t(22050) * kTrackSeconds, 500);
        sf_write_short(sf, pcm.data(), sf_count_t(pcm.size()));
        sf_close(sf);
        std::ofstream(cue) << "FILE \"T01.WAV\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    }
    ~Disc() { std::filesystem::remove_all(dir); }
};

int g_restarts;

// Where the head is, seen from outside the program (no request, no poll).
int64_t head() { return pc::Machine::current().cdrom().head(); }

int sixty_seconds(int, char**) {
    using namespace opening;
    bgm_init();
    if (fnCdRomInitialize() != 0 || fnCdRomPlayCdMusic(0) != 0) return 1;
    g_restarts = 0;
    int64_t last = head();
    while (pc::Machine::current().now() < 60 * pc::kSecond) {
        fnCdRomLoopPlayMusic();
        int64_t now = head();
        g_restarts += now < last;
        last = now;
    }
    fnCdRomStopPlayMusic();
    return 0;
}

void BM_CdLoopSixtySeconds(benchmark::State& state) {
    Disc disc;
    pc::Nanos machine_time = 0;
    for (auto _ : state) {
        pc::MachineConfig cfg;
        cfg.data_dir = disc.dir;
        cfg.cd_cue = disc.cue;
        pc::Machine m(cfg);
        m.make_current();
        if (m.run_program("CDLOOP", sixty_seconds, {}).status != 0) state.SkipWithError("CD audio did not start");
        machine_time = m.now();
        if (g_restarts != 60 / kTrackSeconds) state.SkipWithError("the track did not restart at each end");
    }
    state.counters["machine_s"] = double(machine_time) / pc::kSecond;
    state.counters["restarts"] = g_restarts;
}
BENCHMARK(BM_CdLoopSixtySeconds)->Unit(benchmark::kMillisecond);

}  // namespace
