// SPDX-License-Identifier: GPL-2.0-or-later
// The --cd and --audio options: a bad disc sheet stops the run before it
// starts; the sound output of a headless run, CD audio included, lands in
// a WAV file in machine time.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>

#include "support/host_test_util.h"
#include "support/mscdex.h"
#include "pc/audio.h"
#include "pc/cdrom.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Runs a small program through the host's command line with a disc made on the spot, then reads
// back the WAV file that the run left. One test gives a faulty sheet and expects a message and no
// run; the other compares the recording with what the program did at known machine times. The flag
// is how the first test learns whether the program was entered, so it is cleared before the run.
bool g_ran;

// Plays 150 frames from HSG frame 0 at machine time 1 s, then waits 3 s more.
int plays_the_cd(int, char**) {
    g_ran = true;
    dos::delay(1000);
    testsupport::MscdexDrive d;
    uint16_t status = d.play(0, 150);
    // The play lasts 2 s, so the last second of this wait records silence, which the check at 3.01
    // s relies on.
    dos::delay(3000);
    return status == (pc::Cdrom::kDone | pc::Cdrom::kBusy) ? 0 : 1;
}

// A one-track disc of 5 s whose samples are all 4096 left, -4096 right.
std::string make_disc(const std::string& dir) {
    SF_INFO info{};
    info.samplerate = 44100, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open((dir + "/t1.wav").c_str(), SFM_WRITE, &info);
    std::vector<int16_t> pcm(5 * 44100 * 2);
    // Samples are interleaved, even index left and odd index right; opposite signs show up swapped
    // or mixed channels.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = i % 2 ? -4096 : 4096;
    sf_writef_short(sf, pcm.data(), 5 * 44100);
    sf_close(sf);
    // The sheet says T1.WAV while the file is t1.wav, so the name has to be matched without regard
    // to case.
    std::ofstream(dir + "/disc.cue") << "FILE \"T1.WAV\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    return dir + "/disc.cue";
}

TEST(CdAudio, ABadDiscSheetStopsTheRunBeforeItStarts) {
    std::string dir = testsupport::scratch("cd_bad");
    std::ofstream(dir + "/bad.cue") << "REM\nTRACK 01 AUDIO\n";
    g_ran = false;
    CaptureStderr();
    int status = testsupport::run_host({"--headless", "--cd", dir + "/bad.cue", "--audio", dir + "/out.wav"}, plays_the_cd);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(g_ran);
    EXPECT_EQ(err, "testprog: " + dir + "/bad.cue:2: TRACK before any FILE\n");
    EXPECT_FALSE(testsupport::exists(dir + "/out.wav"));
}

TEST(CdAudio, TheSoundOutputIsRecordedInMachineTime) {
    std::string dir = testsupport::scratch("cd_wav");
    std::string wav = dir + "/out.wav";
    std::remove(wav.c_str());
    pc::Nanos end = 0;
    // The callback keeps the machine's final time, from which the expected length of the recording
    // is worked out.
    int status = testsupport::run_host({"--headless", "--cd", make_disc(dir), "--audio", wav}, plays_the_cd,
                                       [&](pc::Machine& m) { end = m.now(); });
    ASSERT_EQ(status, 0);
    SF_INFO info{};
    SNDFILE* sf = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, pc::Audio::frame_at(end)) << "from time 0 to the end";
    std::vector<int16_t> pcm(size_t(info.frames) * 2);
    sf_readf_short(sf, pcm.data(), info.frames);
    sf_close(sf);
    auto frame = [&](double seconds) {
        // Truncated to a whole frame before doubling, so the index falls on a left sample: 0.5 s
        // would be frame 22050, index 44100.
        size_t i = size_t(seconds * 44100) * 2;
        EXPECT_LT(i + 1, pcm.size());
        // EXPECT_LT does not stop the lambda, so this return keeps a short recording from being
        // read past its end; the pair equals none of the expected ones.
        if (i + 1 >= pcm.size()) return std::pair(-1, -1);
        return std::pair<int, int>(pcm[i], pcm[i + 1]);
    };
    EXPECT_EQ(frame(0.99), std::pair(0, 0));
    EXPECT_EQ(frame(1.01), std::pair(4096, -4096)) << "the play, from 1 s";
    EXPECT_EQ(frame(2.99), std::pair(4096, -4096));
    EXPECT_EQ(frame(3.01), std::pair(0, 0)) << "150 frames: 2 s";

    // The plain 44-byte header of 16-bit stereo PCM, the samples right after it.
    auto bytes = testsupport::read_bytes(wav);
    ASSERT_EQ(bytes.size(), 44 + size_t(info.frames) * 4);
    auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
    auto text = [&](size_t at, size_t n) { return std::string(bytes.begin() + long(at), bytes.begin() + long(at + n)); };
    EXPECT_EQ(text(0, 4), "RIFF");
    EXPECT_EQ(text(8, 8), "WAVEfmt ");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 bytes of header, plus the
    // samples.
    EXPECT_EQ(u32(4), 36 + u32(40));
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u32(20), 1u | 2u << 16) << "PCM, two channels";
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 44100u * 4);
    EXPECT_EQ(u32(32), 4u | 16u << 16) << "4 bytes a frame, 16 bits";
    EXPECT_EQ(text(36, 4), "data");
    EXPECT_EQ(u32(40), uint32_t(info.frames) * 4);
}

}  // namespace
