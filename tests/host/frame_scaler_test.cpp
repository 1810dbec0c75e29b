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

std::vector<uint8_t> ramp(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y);
        }
    return rgb;
}

uint32_t xrgb(const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    return 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
}

// Every target pixel in the viewport is its nearest frame pixel, the
// borders are left alone, and a band of rows draws only its own rows.
TEST(FrameScaler, NearestPixelsInTheViewportOnly) {
    const int fw = 40, fh = 30;
    auto rgb = ramp(fw, fh);
    for (Viewport vp : {Viewport{0, 0, 80, 60}, Viewport{5, 3, 100, 45}, Viewport{2, 1, 30, 20}}) {
        const int tw = vp.x + vp.w + 4, th = vp.y + vp.h + 2;
        std::vector<uint32_t> target(size_t(tw) * th, 7);
        host::FrameScaler s;
        s.set(fw, fh, vp);
        s.draw(rgb.data(), 0, fh, reinterpret_cast<uint8_t*>(target.data()), tw * 4);
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                bool inside = tx >= vp.x && tx < vp.x + vp.w && ty >= vp.y && ty < vp.y + vp.h;
                uint32_t want = inside ? xrgb(rgb, fw, (tx - vp.x) * fw / vp.w, (ty - vp.y) * fh / vp.h) : 7;
                ASSERT_EQ(target[size_t(ty) * tw + tx], want) << vp.w << "x" << vp.h << " at " << tx << "," << ty;
            }
        // A band: exactly the target rows that show frame rows 10-19.
        std::fill(target.begin(), target.end(), 7);
        int ty0 = 0, ty1 = 0;
        s.target_rows(10, 20, &ty0, &ty1);
        s.draw(rgb.data(), 10, 20, reinterpret_cast<uint8_t*>(target.data()), tw * 4);
        for (int ty = 0; ty < th; ++ty) {
            bool drawn = target[size_t(ty) * tw + vp.x] != 7;
            bool in_band = ty >= vp.y && ty < vp.y + vp.h && (ty - vp.y) * fh / vp.h >= 10 &&
                           (ty - vp.y) * fh / vp.h < 20;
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
