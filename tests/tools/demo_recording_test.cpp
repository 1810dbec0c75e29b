// SPDX-License-Identifier: GPL-2.0-or-later
// The whole opening on the demo data recorded to WebM and read back: a
// picture for every change of the display, the scroll at the times the
// display start moved, and the music of the demo disc on the sound track.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <set>

#include "host/host.h"
#include "opening/core/core.h"
#include "pc/vga.h"
#include "play/program_table.h"
#include "support/kit_test_util.h"
#include "support/video_decode.h"

namespace gamekit {
namespace {

constexpr int kGrid = 60;  // the recorder samples the display at every 1/60 s

// What the display did at every sample of the grid, seen from inside the run.
struct Watch {
    std::vector<int64_t> picture_changes;  // samples where the picture differed from the one before
    std::vector<int64_t> scroll_moves;     // samples where the display start differed
    std::vector<uint8_t> last_rgb;
    int last_start = -1;
};
Watch* g_watch = nullptr;

void watch_at(pc::Machine& m, int64_t k) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    m.vga().render(rgb, w, h);
    rgb.resize(640 * 480 * 3);  // a text screen as the recorder pads it
    if (k == 0 || rgb != g_watch->last_rgb) g_watch->picture_changes.push_back(k);
    const int start = int(m.vga().shown_start());  // as the display shows it: taken at each retrace
    if (g_watch->last_start >= 0 && start != g_watch->last_start) g_watch->scroll_moves.push_back(k);
    g_watch->last_rgb.swap(rgb), g_watch->last_start = start;
    m.schedule((k + 1) * pc::kSecond / kGrid, [&m, k] { watch_at(m, k + 1); });
}

int watched_opening(int argc, char** argv) {
    pc::Machine& m = pc::Machine::current();
    const int64_t k = (m.now() * kGrid + pc::kSecond - 1) / pc::kSecond;
    m.schedule(k * pc::kSecond / kGrid, [&m, k] { watch_at(m, k); });
    return opening::opening_main(argc, argv);
}

std::vector<float> read_wav_mono(const std::string& path, int* rate) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return {};
    std::vector<float> s(size_t(info.frames * info.channels));
    sf_readf_float(sf, s.data(), info.frames);
    sf_close(sf);
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = (s[2 * i] + s[2 * i + 1]) / 2;
    *rate = info.samplerate;
    return mono;
}

// Loudness in windows of `seconds`.
std::vector<double> envelope(const std::vector<float>& s, int rate, double seconds) {
    std::vector<double> e;
    const size_t n = size_t(rate * seconds);
    for (size_t i = 0; i + n <= s.size(); i += n) e.push_back(testsupport::rms(s, i, i + n));
    return e;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= double(n), mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i)
        ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma), bb += (b[i] - mb) * (b[i] - mb);
    return ab / std::sqrt(aa * bb);
}

TEST(DemoRecording, TheWholeOpeningToWebmWithItsMusic) {
    testsupport::TempFolder dir;
    testsupport::copy_demo(dir.path);
    write_bytes(dir.path + "/GAME.INI", {4, 0, 0, 0, 0, 0, 0, 0});  // device 4: the music from the CD
    const std::string video = dir.path + "/opening.webm", wav = dir.path + "/opening.wav";
    std::vector<std::string> args = {"opening",  "--headless", "--data",  dir.path, "--cd", dir.path + "/cd/disc.cue",
                                     "--record", video,        "--audio", wav};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Watch watch;
    g_watch = &watch;
    host::Program opening = play::opening_program();
    opening.entry = watched_opening;
    ASSERT_EQ(host::run(int(argv.size()), argv.data(), opening), 0);
    g_watch = nullptr;

    const testsupport::Decoded d = testsupport::decode(video);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 960);
    // Every change of the picture, and the last picture once more at the end.
    ASSERT_EQ(d.frame_times.size(), watch.picture_changes.size() + 1);
    EXPECT_NEAR(d.frame_times.back() - d.first_frame_time(), 39.45, 0.05);

    // The scroll: 400 moves of one line, some two within one sample; each
    // sample that shows a move is a picture at its own time.
    ASSERT_GT(watch.scroll_moves.size(), 300u);
    ASSERT_LE(watch.scroll_moves.size(), 400u);
    std::set<int64_t> frame_samples;
    for (double t : d.frame_times) frame_samples.insert(std::llround((t - d.first_frame_time()) * kGrid));
    for (int64_t k : watch.scroll_moves) EXPECT_TRUE(frame_samples.count(k)) << "no picture at " << k << "/60 s";
    const double first = double(watch.scroll_moves.front()) / kGrid, last = double(watch.scroll_moves.back()) / kGrid;
    size_t during = 0;
    for (double t : d.frame_times) {
        double rel = t - d.first_frame_time();
        if (rel >= first - 1e-3 && rel <= last + 1e-3) {
            ++during;
            EXPECT_NEAR(rel * kGrid, std::round(rel * kGrid), 0.06) << "off the 1/60 s grid: " << rel;
        }
    }
    size_t changes = 0;  // moves, and lines copied in between
    for (int64_t k : watch.picture_changes)
        changes += k >= watch.scroll_moves.front() && k <= watch.scroll_moves.back();
    EXPECT_EQ(during, changes);

    // The sound track is the music that the machine played: as long, as
    // loud, and louder and softer where the WAV of the same run is.
    int rate = 0;
    const std::vector<float> played = read_wav_mono(wav, &rate);
    ASSERT_EQ(rate, 44100);
    ASSERT_GT(d.audio_rate, 0);
    EXPECT_NEAR(double(d.audio.size()) / d.audio_rate, double(played.size()) / rate, 0.05);
    const double level = testsupport::rms(d.audio, 0, d.audio.size());
    EXPECT_GT(level, 0.03) << "the sound track is silent";
    EXPECT_NEAR(level / testsupport::rms(played, 0, played.size()), 1.0, 0.1);
    EXPECT_GT(correlation(envelope(d.audio, d.audio_rate, 0.25), envelope(played, rate, 0.25)), 0.95);
}

}  // namespace
}  // namespace gamekit
