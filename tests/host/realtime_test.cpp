// SPDX-License-Identifier: GPL-2.0-or-later
// The real-time core of the window and the web page: held keys, the sound
// queue ahead of machine time, the pace of frames.
#include "host/realtime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/audio.h"

namespace {

using host::FramePacer;
using host::HeldKeys;
using host::SoundQueue;

struct Sent {
    std::vector<std::pair<std::string, bool>> keys;
    HeldKeys::Send send() {
        return [this](const pc::KeyName& k, bool down) { keys.emplace_back(k.name, down); };
    }
};

TEST(HeldKeys, AReleaseReachesTheMachineOnlyAfterItsPressAndLosingTheKeyboardReleasesEachOnce) {
    HeldKeys held;
    Sent out;
    held.key("Enter", false, out.send());  // pressed while another window had the keyboard
    held.key("A", true, out.send());
    held.key("Escape", true, out.send());
    held.key("A", false, out.send());
    held.key("A", false, out.send());
    held.release_all(out.send());
    held.release_all(out.send());
    std::vector<std::pair<std::string, bool>> want{{"A", true}, {"Escape", true}, {"A", false}, {"Escape", false}};
    EXPECT_EQ(out.keys, want);
    EXPECT_TRUE(held.empty());
}

// A sound output whose queue plays as the test says.
struct FakeOut : host::SoundOut {
    int64_t held = 0;  // -1: not started
    int clears = 0;
    std::vector<std::pair<int64_t, int>> blocks;  // first frame, frames
    int64_t queued() override { return held; }
    void clear() override {
        ++clears;
        held = 0;
    }
    void send(int64_t first, const int16_t* samples, int frames) override {
        // Every sample is its stream frame's number (mod 2^15): the block is the one asked for.
        for (int i = 0; i < frames; ++i) ASSERT_EQ(samples[2 * i], int16_t((first + i) & 0x7fff));
        blocks.emplace_back(first, frames);
        held += frames;
    }
};

void render(int64_t first, int frames, int16_t* samples) {
    for (int i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] = int16_t((first + i) & 0x7fff);
}

constexpr SoundQueue::Lead kLead{45 * pc::kMilli, 105 * pc::kMilli, 250 * pc::kMilli};
int64_t frames(pc::Nanos t) { return pc::Audio::frame_at(t); }

TEST(SoundQueue, TopsUpInBlocksAheadOfMachineTimeAndStaysContinuous) {
    SoundQueue q(kLead);
    FakeOut out;
    pc::Nanos t = 0;
    for (int i = 0; i < 200; ++i, t += 5 * pc::kMilli) {
        q.top_up(t, out, render);
        out.held = std::max<int64_t>(0, out.held - frames(5 * pc::kMilli));  // the output plays on
    }
    ASSERT_GT(out.blocks.size(), 10u);
    EXPECT_EQ(out.blocks[0], std::make_pair(int64_t(0), int(frames(105 * pc::kMilli))));
    for (size_t i = 1; i < out.blocks.size(); ++i) {
        EXPECT_EQ(out.blocks[i].first, out.blocks[i - 1].first + out.blocks[i - 1].second);  // no gap, no overlap
        EXPECT_GE(out.blocks[i].second, frames(105 * pc::kMilli - 45 * pc::kMilli));         // blocks, not dribbles
    }
    EXPECT_EQ(q.restarts(), 0);
    EXPECT_EQ(out.clears, 1);  // the output is started afresh once
}

TEST(SoundQueue, RestartsAtMachineTimeAfterAStallADriftOrALateStart) {
    struct Case {
        const char* what;
        int64_t held_before;  // the output's queue before the second top-up
        pc::Nanos second_at;  // machine time of the second top-up
        int restarts;
    } cases[] = {
        {"on time", -2, 10 * pc::kMilli, 0},
        {"stalled past what was sent", -2, 500 * pc::kMilli, 1},
        {"drifted: the output holds too much", frames(300 * pc::kMilli), 10 * pc::kMilli, 1},
        {"the output started late", -1, 2 * pc::kSecond, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundQueue q({75 * pc::kMilli, 75 * pc::kMilli, 250 * pc::kMilli});
        FakeOut out;
        if (c.held_before == -1) out.held = -1;
        q.top_up(0, out, render);
        if (c.held_before >= 0) out.held = c.held_before;
        else if (c.held_before == -1) out.held = 0;  // the page's sound starts now
        q.top_up(c.second_at, out, render);
        EXPECT_EQ(q.restarts(), c.restarts);
        ASSERT_FALSE(out.blocks.empty());
        // Sound always goes on from machine time: never from before it, never with a gap.
        EXPECT_EQ(out.blocks.back().first + out.blocks.back().second,
                  std::max(frames(75 * pc::kMilli), frames(c.second_at) + frames(75 * pc::kMilli)));
    }
}

TEST(SoundQueue, SendsNothingWhileTheOutputHasNotStarted) {
    SoundQueue q(kLead);
    FakeOut out;
    out.held = -1;
    for (pc::Nanos t = 0; t < pc::kSecond; t += 10 * pc::kMilli) q.top_up(t, out, render);
    EXPECT_TRUE(out.blocks.empty());
    EXPECT_EQ(q.restarts(), 0);
}

TEST(FramePacer, AFrameOnlyWhenTheDisplayOrTheArrowChangedAndADisplayFrameHasPassed) {
    FramePacer p;
    const int64_t t0 = 1'000 * pc::kMilli;
    ASSERT_TRUE(p.due(1, -1, t0));
    p.made(1, -1);
    p.shown(t0);
    EXPECT_EQ(p.first_shown(), t0);
    EXPECT_FALSE(p.due(1, -1, t0 + pc::kSecond));               // nothing changed
    EXPECT_FALSE(p.due(2, -1, t0 + FramePacer::kFrameNs - 1));  // too soon
    EXPECT_TRUE(p.due(2, -1, t0 + FramePacer::kFrameNs));
    EXPECT_TRUE(p.due(1, 5 * 4096 + 7, t0 + FramePacer::kFrameNs));  // the arrow moved
    p.made(2, -1);                                                   // made, but it drew over itself: not shown
    EXPECT_FALSE(p.due(2, -1, t0 + pc::kSecond));
    EXPECT_TRUE(p.due(3, -1, t0 + FramePacer::kFrameNs));
    p.shown(t0 + pc::kSecond);
    EXPECT_EQ(p.first_shown(), t0);
    EXPECT_EQ(p.last_shown(), t0 + pc::kSecond);
}

}  // namespace
