// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/gif_recorder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/host_test_util.h"

namespace {

using testsupport::Gif;
using pc::kMilli;
using pc::kSecond;

// Draws pictures in memory, hands them to a GIF recorder with times in nanoseconds, and reads the
// finished file back to check frames, rectangles, delays, colours and looping. Picture is the
// canvas, three bytes a pixel in the order red, green, blue, black at first. The recorder takes
// samples in rising time order and then one finish, whose time ends the last frame. The last test
// instead records dac_steps through the host's --record option.
struct Picture {
    int w, h;
    std::vector<uint8_t> rgb;
    Picture(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3, 0) {}
    // Both corners are included, so (10, 20, 29, 39) paints 20 x 20 pixels. Nothing is clipped:
    // the corners must lie inside the picture. c is 0xRRGGBB.
    void fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
            }
    }
};

TEST(GifRecorder, ChangedRectanglesAtTheirRealDurations) {
    std::string path = testsupport::scratch("gif") + "/rect.gif";
    std::remove(path.c_str());
    host::GifRecorder rec(path);
    Picture pic(640, 480);
    rec.sample(pic.rgb.data(), 640, 480, 0);
    rec.sample(pic.rgb.data(), 640, 480, 10 * kMilli);  // nothing changed: no frame
    pic.fill(10, 20, 29, 39, 0xFF0000);
    rec.sample(pic.rgb.data(), 640, 480, kSecond / 60);
    pic.fill(600, 470, 639, 479, 0x00FF00);
    pic.fill(0, 0, 0, 0, 0x0000FF);
    rec.sample(pic.rgb.data(), 640, 480, 2 * kSecond / 60);
    // A text-mode frame (640 x 400) sits at the top; the rest turns black.
    Picture text(640, 400);
    text.fill(0, 0, 639, 399, 0xAAAAAA);
    rec.sample(text.rgb.data(), 640, 400, 50 * kMilli);
    EXPECT_FALSE(testsupport::exists(path));  // written only at the end
    std::string err;
    ASSERT_TRUE(rec.finish(kSecond, &err)) << err;

    Gif gif(path);
    ASSERT_EQ(gif.frames(), 3);
    EXPECT_EQ(gif.g->SWidth, 640);
    EXPECT_EQ(gif.g->SHeight, 480);
    // Centiseconds from exact times: 0, 1.67, 3.33, 5 and 100 round to 0, 2,
    // 3, 5 and 100. The frame at 2 would last 1 cs, which players show as
    // 10: it merges into the one at 3, which starts at 2 and holds both
    // changes.
    EXPECT_EQ(gif.delay(0), 2);
    EXPECT_EQ(gif.delay(1), 3);
    EXPECT_EQ(gif.delay(2), 95);
    struct Rect {
        int left, top, width, height, colours;
    } want[] = {{0, 0, 640, 480, 2}, {0, 0, 640, 480, 4}, {0, 0, 640, 480, 2}};
    for (int i = 0; i < 3; ++i) {
        const GifImageDesc& d = gif.g->SavedImages[i].ImageDesc;
        EXPECT_EQ(d.Left, want[i].left) << i;
        EXPECT_EQ(d.Top, want[i].top) << i;
        EXPECT_EQ(d.Width, want[i].width) << i;
        EXPECT_EQ(d.Height, want[i].height) << i;
        ASSERT_NE(d.ColorMap, nullptr) << i;  // a local map per frame
        EXPECT_LE(d.ColorMap->ColorCount, 4 * want[i].colours) << i;
    }
    // Frame 1 covers (0,0)-(639,479): the red square, the blue dot and the green corner.
    Picture shown(640, 480);
    shown.fill(10, 20, 29, 39, 0xFF0000);
    shown.fill(600, 470, 639, 479, 0x00FF00);
    shown.fill(0, 0, 0, 0, 0x0000FF);
    EXPECT_EQ(gif.screen_after(1), shown.rgb);
    Picture last(640, 480);
    last.fill(0, 0, 639, 399, 0xAAAAAA);
    EXPECT_EQ(gif.screen_after(2), last.rgb);
    // Loops forever.
    const SavedImage& first = gif.g->SavedImages[0];
    bool loops = false;
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && !std::memcmp(b.Bytes, "NETSCAPE2.0", 11)) {
            const ExtensionBlock& sub = first.ExtensionBlocks[i + 1];
            loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(loops);
}

TEST(GifRecorder, NoDelayUnderTwoCentisecondsAndTheyAddUpToTheRealLength) {
    std::string path = testsupport::scratch("gif") + "/sixty.gif";
    host::GifRecorder rec(path);
    Picture pic(640, 480);
    // A change at every 1/60 s for 10 s: 1.67 cs each, which whole
    // centiseconds cannot show one by one; a run of changes that undoes
    // itself in less than 2 cs; and a change just before the end.
    for (int k = 0; k < 600; ++k) {
        pic.fill(k % 640, 0, k % 640, 0, 0x010101 * uint32_t(k % 200 + 1));
        rec.sample(pic.rgb.data(), 640, 480, k * kSecond / 60);
    }
    Picture before = pic;
    pic.fill(5, 5, 9, 9, 0xFFFFFF);
    rec.sample(pic.rgb.data(), 640, 480, 10 * kSecond + 3 * kMilli);
    rec.sample(before.rgb.data(), 640, 480, 10 * kSecond + 12 * kMilli);  // back within 1 cs
    pic = before;
    pic.fill(100, 100, 100, 100, 0xFF00FF);
    rec.sample(pic.rgb.data(), 640, 480, 11 * kSecond);
    std::string err;
    ASSERT_TRUE(rec.finish(12 * kSecond, &err)) << err;
    Gif gif(path);
    ASSERT_GT(gif.frames(), 300);
    int total = 0;
    for (int i = 0; i < gif.frames(); ++i) {
        total += gif.delay(i);
        EXPECT_GE(gif.delay(i), 2) << i;
    }
    EXPECT_EQ(total, 1200);
    EXPECT_EQ(gif.delay(gif.frames() - 1), 100);
    EXPECT_EQ(gif.screen_after(gif.frames() - 1), pic.rgb) << "no change lost in a merge";
    EXPECT_EQ(gif.screen_after(gif.frames() - 2), before.rgb);
}

TEST(GifRecorder, ManyColoursStillMakeAValidFile) {
    std::string path = testsupport::scratch("gif") + "/colours.gif";
    host::GifRecorder rec(path);
    Picture pic(640, 480);
    // Red takes the low byte of i and green the next, which gives 65,536 different colours where a
    // GIF map holds at most 256.
    for (int i = 0; i < 640 * 480; ++i) pic.rgb[i * 3] = uint8_t(i), pic.rgb[i * 3 + 1] = uint8_t(i >> 8);
    rec.sample(pic.rgb.data(), 640, 480, 0);
    std::string err;
    ASSERT_TRUE(rec.finish(kSecond, &err)) << err;
    Gif gif(path);
    EXPECT_EQ(gif.frames(), 1);
}

TEST(GifRecorder, UnwritablePlaceFailsWithAMessage) {
    host::GifRecorder rec("/nonexistent/dir/x.gif");
    Picture pic(640, 480);
    rec.sample(pic.rgb.data(), 640, 480, 0);
    std::string err;
    EXPECT_FALSE(rec.finish(kSecond, &err));
    EXPECT_NE(err.find("cannot write /nonexistent/dir/x.gif"), std::string::npos) << err;
}

int dac_steps(int, char**) {
    testsupport::set_mode_12h();
    dos::delay(90);  // just before the samples at 100 ms and 250 ms
    testsupport::set_dac(0, 63, 0, 0);
    dos::delay(150);
    testsupport::set_dac(0, 0, 63, 0);
    dos::delay(160);
    return 0;
}

TEST(GifRecording, HeadlessRunRecordsDacChangesAtTheirTimes) {
    std::string path = testsupport::scratch("gif") + "/run.gif";
    std::remove(path.c_str());
    ASSERT_EQ(testsupport::run_host({"--headless", "--record", path}, dac_steps), 0);
    Gif gif(path);
    // Sampled at every 1/60 s: the text screen the machine starts with until the
    // first sample after the mode set (1/60 s), then black until the change at
    // 100 ms, red until 250 ms, green until the end at 400 ms.
    ASSERT_EQ(gif.frames(), 4);
    // The rounded change times are 0, 2, 10, 25 and 40 cs, and these are their differences.
    EXPECT_EQ(gif.delay(0), 2);
    EXPECT_EQ(gif.delay(1), 8);
    EXPECT_EQ(gif.delay(2), 15);
    EXPECT_EQ(gif.delay(3), 15);
    auto px = [&](int i) {
        auto s = gif.screen_after(i);
        return uint32_t(s[0]) << 16 | s[1] << 8 | s[2];
    };
    EXPECT_EQ(px(1), 0x000000u);
    // The DAC's 63 is full intensity in 6 bits; the bound accepts 252 (63 * 4) as well as 255.
    EXPECT_GE(px(2) >> 16, 0xF0u);
    EXPECT_GE((px(3) >> 8) & 0xFF, 0xF0u);
}

}  // namespace
