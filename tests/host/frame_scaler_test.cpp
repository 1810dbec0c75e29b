// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/frame_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::Viewport;

TEST(FitFrame, WholeFactorsWindowedAspectKeptOtherwise) {
    struct Case {
        int tw, th;
        bool whole;
        Viewport want;
    } cases[] = {
        {1280, 960, true, {0, 0, 1280, 960}},      // the window made for factor 2
        {1920, 1080, true, {320, 60, 1280, 960}},  // factor 3 would not fit in height
        {1000, 800, true, {180, 160, 640, 480}},
        {1920, 1080, false, {240, 0, 1440, 1080}},
        {600, 480, true, {0, 15, 600, 450}},  // not even factor 1: shrunk, aspect kept
        {0, 480, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::fit_frame(640, 480, c.tw, c.th, c.whole), c.want) << c.tw << "x" << c.th;
}

// Codes that differ from pixel to pixel, and a colour for each.
std::vector<uint8_t> ramp(int w, int h) {
    std::vector<uint8_t> codes(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) codes[size_t(y) * w + x] = uint8_t(x + 7 * y);
    return codes;
}
const std::vector<uint32_t> kColours = [] {
    std::vector<uint32_t> c(256);
    for (int i = 0; i < 256; ++i) c[size_t(i)] = 0xFF000000u | uint32_t(i * 0x010305);
    return c;
}();

void draw_rows(const host::FrameScaler& s, const std::vector<uint8_t>& codes, int fw, int y0, int y1,
               std::vector<uint32_t>& target, int tw) {
    for (int y = y0; y < y1; ++y)
        s.draw_row(&codes[size_t(y) * fw], kColours.data(), y, reinterpret_cast<uint8_t*>(target.data()), tw * 4);
}

// Every target pixel in the viewport is its nearest frame pixel, the
// borders are left alone, and a band of rows draws only its own rows; the
// 400 lines of the text screen fill a 4:3 viewport.
TEST(FrameScaler, NearestPixelsInTheViewportOnly) {
    struct Case {
        int fw, fh;
        Viewport vp;
    } cases[] = {
        {40, 30, {0, 0, 80, 60}},  {40, 30, {5, 3, 100, 45}},     {40, 30, {2, 1, 30, 20}},
        {40, 30, {1, 2, 120, 90}}, {640, 400, {0, 0, 1280, 960}}, {64, 40, {3, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        const int fw = c.fw, fh = c.fh;
        const Viewport vp = c.vp;
        auto codes = ramp(fw, fh);
        const int tw = vp.x + vp.w + 4, th = vp.y + vp.h + 2;
        std::vector<uint32_t> target(size_t(tw) * th, 7);
        host::FrameScaler s;
        s.set(fw, fh, vp);
        draw_rows(s, codes, fw, 0, fh, target, tw);
        auto want_at = [&](int tx, int ty) {
            return kColours[codes[size_t((ty - vp.y) * fh / vp.h) * fw + (tx - vp.x) * fw / vp.w]];
        };
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                bool inside = tx >= vp.x && tx < vp.x + vp.w && ty >= vp.y && ty < vp.y + vp.h;
                ASSERT_EQ(target[size_t(ty) * tw + tx], inside ? want_at(tx, ty) : 7)
                    << vp.w << "x" << vp.h << " at " << tx << "," << ty;
            }
        // A band: exactly the target rows that show frame rows 10-19.
        std::fill(target.begin(), target.end(), 7);
        int ty0 = 0, ty1 = 0;
        s.target_rows(10, 20, &ty0, &ty1);
        draw_rows(s, codes, fw, 10, 20, target, tw);
        for (int ty = 0; ty < th; ++ty) {
            bool drawn = target[size_t(ty) * tw + vp.x] != 7;
            bool in_band =
                ty >= vp.y && ty < vp.y + vp.h && (ty - vp.y) * fh / vp.h >= 10 && (ty - vp.y) * fh / vp.h < 20;
            EXPECT_EQ(drawn, in_band) << "row " << ty;
            EXPECT_EQ(in_band, ty >= ty0 && ty < ty1) << "row " << ty;
        }
    }
}

TEST(FrameScaler, WindowPointsMapOntoTheFrameClamped) {
    host::FrameScaler s;
    s.set(640, 480, Viewport{240, 0, 1440, 1080});
    int fx = 0, fy = 0;
    s.to_frame(240, 0, &fx, &fy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    s.to_frame(240 + 1439, 1079, &fx, &fy);
    EXPECT_EQ(fx, 639);
    EXPECT_EQ(fy, 479);
    s.to_frame(960, 540, &fx, &fy);
    EXPECT_EQ(fx, 320);
    EXPECT_EQ(fy, 240);
    s.to_frame(10, 5000, &fx, &fy);  // in the border, and off the window
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 479);
}

}  // namespace
