// SPDX-License-Identifier: GPL-2.0-or-later
// Video recordings read back through FFmpeg: each picture at the sample
// time it first showed, scaled by whole pixels, and the machine's sound.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>

#include "pc/audio.h"
#include "support/environment.h"
#include "support/host_test_util.h"
#include "support/run_program.h"
#include "support/video_decode.h"

namespace {

constexpr int kSteps = 10;
constexpr double kToneHz = 440, kToneLevel = 0.25;

// A steady sine on both channels for as long as the machine runs.
class Tone : public pc::AudioSource {
public:
    bool mix(int64_t first, int frames, float* out) override {
        for (int i = 0; i < frames; ++i) {
            float v = float(kToneLevel * std::sin(2 * M_PI * kToneHz * double(first + i) / pc::kAudioRate));
            out[2 * i] += v, out[2 * i + 1] += v;
        }
        return true;
    }
};

// clang-format off
uint8_t step_colour(int i, int c) { return uint8_t(c == 0 ? 6 * i + 5 : c == 1 ? 60 - 5 * i : 30 + 3 * i); }
// clang-format on

// Mode 12h, then DAC entry 0 (the whole screen) set to a new colour at
// 5 ms and every 100 ms after it, with the tone playing throughout.
int colour_steps(int, char**) {
    pc::Machine::current().audio().add(std::make_shared<Tone>());
    testsupport::set_mode_12h();
    dos::delay(5);
    for (int i = 0; i < kSteps; ++i) {
        testsupport::set_dac(0, step_colour(i, 0), step_colour(i, 1), step_colour(i, 2));
        dos::delay(100);
    }
    return 0;
}

// The first sample of the 1/60 s grid at or after `ms`.
double sample_after(double ms) { return std::ceil(ms * 60 / 1000 - 1e-9) / 60; }

struct Case {
    const char* file;
    std::vector<std::string> scale_args;
    int scale;
    const char* video_codec;  // the decoder's name starts with this
};

TEST(VideoRecorder, PicturesAtTheirSampleTimesScaledWithTheSound) {
    const Case cases[] = {
        {"steps.webm", {}, 2, "libdav1d"},
        {"steps1.webm", {"--record-scale", "1"}, 1, ""},
        {"steps3.mp4", {"--record-scale", "3"}, 3, "h264"},
    };
    const std::string dir = testsupport::scratch("video");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        std::vector<std::string> args = {"--headless", "--record", path};
        args.insert(args.end(), c.scale_args.begin(), c.scale_args.end());
        ASSERT_EQ(testsupport::run_host(args, colour_steps), 0);
        const testsupport::Decoded d = testsupport::decode(path, 320 * c.scale, 240 * c.scale);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, 640 * c.scale);
        EXPECT_EQ(d.height, 480 * c.scale);
        EXPECT_EQ(d.video_codec.rfind(c.video_codec, 0), 0u) << d.video_codec;

        // The text screen at the start, one picture a colour, and the last
        // one again where the run ended (5 ms + 10 x 100 ms).
        ASSERT_EQ(d.frame_times.size(), size_t(kSteps + 2));
        const double t0 = d.first_frame_time();
        for (int i = 0; i < kSteps; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(d.frame_times[size_t(i) + 1] - t0, sample_after(5 + 100.0 * i), 0.0015);
            int rgb[3];
            testsupport::to_rgb(d.frame_pixels[size_t(i) + 1], rgb);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], step_colour(i, k) * 255.0 / 63, 12) << k;
        }
        EXPECT_NEAR(d.frame_times.back() - t0, 1.005, 0.01);

        // The tone, at its level, as long as the run.
        ASSERT_GT(d.audio_rate, 0);
        EXPECT_NEAR(double(d.audio.size()) / d.audio_rate, 1.005, 0.03);
        const size_t from = size_t(d.audio_rate) / 10, to = d.audio.size() - size_t(d.audio_rate) / 10;
        EXPECT_NEAR(testsupport::rms(d.audio, from, to), kToneLevel / std::sqrt(2.0), 0.02);
        int crossings = 0;
        for (size_t i = from + 1; i < to; ++i) crossings += (d.audio[i - 1] < 0) != (d.audio[i] < 0);
        EXPECT_NEAR(crossings / 2.0 / (double(to - from) / d.audio_rate), kToneHz, 5);
    }
}

// A run that ends at once still gives a whole file: the first picture and
// a little sound.
TEST(VideoRecorder, AnImmediateEndStillWritesAPlayableFile) {
    const std::string path = testsupport::scratch("video") + "/quick.webm";
    ASSERT_EQ(testsupport::run_host({"--headless", "--record", path}, [](int, char**) { return 0; }), 0);
    const testsupport::Decoded d = testsupport::decode(path);
    EXPECT_EQ(d.error, "");
    EXPECT_GE(d.frame_times.size(), 1u);
    EXPECT_EQ(d.width, 1280);
}

// A player can seek in a recording of the opening: a key frame from the
// first picture on and at most 120 pictures (2 s of a picture changing at
// every sample) between two, so that a seek decodes little, in AV1 and H.264
// alike.
TEST(VideoRecorder, TheOpeningsRecordingHasAKeyFrameEvery120Pictures) {
    const std::string dir = testsupport::scratch("video-keys");
    testsupport::copy_demo(dir + "/data");
    for (const char* kind : {"webm", "mp4"}) {
        SCOPED_TRACE(kind);
        const std::string path = dir + "/opening." + kind;
        testsupport::RunResult r =
            testsupport::run_program("opening", "--headless --data " + dir + "/data --record " + path);
        ASSERT_EQ(r.status, 0) << r.output;
        const testsupport::Decoded d = testsupport::decode(path);
        ASSERT_EQ(d.error, "");
        ASSERT_GE(d.key_times.size(), 2u);
        EXPECT_NEAR(d.key_times.front(), d.first_frame_time(), 0.001);
        // Pictures from each key frame to the next (or to the end).
        std::vector<double> times = d.frame_times;
        std::sort(times.begin(), times.end());
        size_t most = 0;
        for (size_t i = 0; i < d.key_times.size(); ++i) {
            auto from = std::lower_bound(times.begin(), times.end(), d.key_times[i] - 1e-6);
            auto to = i + 1 < d.key_times.size()
                          ? std::lower_bound(times.begin(), times.end(), d.key_times[i + 1] - 1e-6)
                          : times.end();
            most = std::max(most, size_t(to - from));
        }
        EXPECT_LE(most, 120u) << d.key_times.size() << " key frames, " << times.size() << " pictures";
        EXPECT_GE(times.size() / d.key_times.size(), 60u) << "not a key frame at every few pictures";
    }
}

TEST(VideoRecorder, AnUnknownKindOfRecordingIsRefusedBeforeTheRun) {
    const std::string path = testsupport::scratch("video") + "/out.avi";
    testing::internal::CaptureStderr();
    EXPECT_EQ(testsupport::run_host({"--headless", "--record", path}, colour_steps), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the recording is a .gif, .webm or .mp4 file"),
              std::string::npos);
    EXPECT_FALSE(testsupport::exists(path));
}

// A file that cannot be made is refused before the run, for each codec:
// the encoders already started end cleanly (the AV1 encoder's clean-up
// hung for good on a stream that was never sent a picture).
TEST(VideoRecorder, AFileThatCannotBeMadeIsRefusedBeforeTheRun) {
    for (const char* path : {"/proc/no-such.webm", "/proc/no-such.mp4"}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(testsupport::run_host({"--headless", "--record", path}, colour_steps), 2);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_FALSE(testsupport::exists(path));
    }
}

// Runs the built opening with `args` under an address-space limit of
// `limit_mb` (ulimit -v): its status and standard error.
testsupport::RunResult opening_limited(int limit_mb, const std::string& args) {
    const std::string cmd = "ulimit -v " + std::to_string(limit_mb * 1024) + " && exec " + testsupport::bin("opening") +
                            " " + args + " 2>&1 >/dev/null";
    testsupport::RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.errors.append(buf, n);
    r.status = testsupport::exit_status(pclose(p));
    return r;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// Under an address-space limit the AV1 encoder crashes or hangs where it
// cannot start: the encoders are tried before the run, WebM falls back to
// VP9 with one line saying so, and where neither starts the run is refused
// with nothing on disk. The encoders' own lines show only with --verbose.
TEST(VideoRecorder, UnderAnAddressSpaceLimitWebmFallsBackToVp9OrIsRefused) {
    const std::string dir = testsupport::scratch("video-limit");
    unsetenv("SVT_LOG");  // as a user's shell has it
    testsupport::copy_demo(dir + "/demo");
    struct Run {
        int limit_mb;  // AV1 needs about 650 MB here, VP9 about 400 MB
        bool verbose;
        int status;
    } runs[] = {{500, false, 124}, {500, true, 124}, {250, false, 2}};
    for (const Run& c : runs) {
        SCOPED_TRACE(std::to_string(c.limit_mb) + " MB" + (c.verbose ? " --verbose" : ""));
        const std::string out = dir + "/out.webm";
        const testsupport::RunResult r =
            opening_limited(c.limit_mb, "--headless --limit 1s --data " + dir + "/demo --record " + out +
                                            (c.verbose ? " --verbose" : ""));
        ASSERT_EQ(r.status, c.status) << r.errors;
        // The AV1 encoder's own lines, and FFmpeg's ("[libvpx-vp9 @ 0x...]").
        EXPECT_EQ(lines_with(r.errors, "Svt").empty(), !c.verbose) << r.errors;
        EXPECT_EQ(lines_with(r.errors, " @ 0x").empty(), !c.verbose) << r.errors;
        if (c.status == 2) {
            EXPECT_EQ(lines_with(r.errors, "").size(), 1u) << r.errors;
            EXPECT_EQ(r.errors.rfind(testsupport::installed_name("opening") + ": cannot record to '" + out + "': ", 0),
                      0u)
                << r.errors;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "only the demo folder";
            continue;
        }
        const std::vector<std::string> notes = lines_with(r.errors, "recording with VP9 instead");
        ASSERT_EQ(notes.size(), 1u) << r.errors;
        EXPECT_EQ(notes[0].rfind(testsupport::installed_name("opening") + ": " + out + ": the AV1 encoder ", 0), 0u)
            << notes[0];
        EXPECT_NE(notes[0].find(" under an address-space limit of 500 MB;"), std::string::npos) << notes[0];
        const testsupport::Decoded d = testsupport::decode(out);
        EXPECT_EQ(d.error, "");
        EXPECT_NE(d.video_codec.find("vp9"), std::string::npos) << d.video_codec;
        EXPECT_GE(d.frame_times.size(), 2u);
        std::filesystem::remove(out);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";
    }
}

// An encoder is tried with room for the rest of the run: where a whole
// opening with a video, a WAV, a report and a shot would run out of
// memory (it needs about 405 MB with VP9), the video is refused before the
// run; with a little more room the same run ends whole.
TEST(VideoRecorder, UnderAnAddressSpaceLimitAVideoThatWouldRunOutIsRefusedBeforeTheRun) {
    const std::string dir = testsupport::scratch("video-room");
    testsupport::copy_demo(dir + "/demo");
    struct Run {
        int limit_mb;
        const char* video;
        int status;
    } runs[] = {{400, "webm", 2}, {400, "mp4", 2}, {500, "webm", 0}, {500, "mp4", 0}};
    for (const Run& c : runs) {
        SCOPED_TRACE(std::to_string(c.limit_mb) + " MB, " + c.video);
        const std::string out = dir + "/out";
        const testsupport::RunResult r = opening_limited(
            c.limit_mb, "--headless --data " + dir + "/demo --record " + out + "." + c.video + " --audio " + out +
                            ".wav --report " + out + ".json --shot 30s=" + out + ".png");
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_EQ(r.errors.find("out of memory"), std::string::npos) << r.errors;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        if (c.status == 2) {
            EXPECT_EQ(names, std::vector<std::string>{"demo"}) << "nothing written";
            continue;
        }
        std::vector<std::string> want = {"demo", "out.json", "out.png", "out.wav", std::string("out.") + c.video};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        EXPECT_EQ(testsupport::decode(out + "." + c.video).error, "");
        for (const std::string& n : names)
            if (n != "demo") std::filesystem::remove(dir + "/" + n);
    }
}

// The programs load FFmpeg's libraries only for a video: with a broken
// libavcodec first on the loader's path, a run without a recording and one
// to a GIF are whole, and a video is refused before the run in one line.
TEST(VideoRecorder, FfmpegIsLoadedOnlyForAVideo) {
    const std::string dir = testsupport::scratch("video-nolib");
    testsupport::copy_demo(dir + "/demo");
    std::FILE* f = std::fopen((dir + "/libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)).c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("not a library\n", f);
    std::fclose(f);
    testsupport::ScopedEnv loader_path("LD_LIBRARY_PATH", dir.c_str());
    struct Run {
        const char* record;
        int status;
    } runs[] = {{nullptr, 124}, {"out.gif", 124}, {"out.webm", 2}, {"out.mp4", 2}};
    for (const Run& c : runs) {
        SCOPED_TRACE(c.record ? c.record : "no recording");
        std::string args = "--headless --limit 1s --data " + dir + "/demo";
        if (c.record) args += std::string(" --record ") + dir + "/" + c.record;
        const testsupport::RunResult r = testsupport::run_program("opening", args, testsupport::Streams::Apart);
        EXPECT_EQ(r.status, c.status) << r.errors;
        if (c.status == 2) {
            EXPECT_EQ(r.errors, std::string("vor2-opening: cannot record to '") + dir + "/" + c.record +
                                    "': video needs FFmpeg's libraries (" + dir +
                                    "/libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) +
                                    ": file too short; Debian's package libavcodec" AV_STRINGIFY(
                                        LIBAVCODEC_VERSION_MAJOR) "), or record to .gif\n");
            EXPECT_EQ(r.output, "");
        }
        EXPECT_EQ(testsupport::exists(dir + "/" + (c.record ? c.record : "none")), c.status != 2 && c.record);
    }
}

}  // namespace
