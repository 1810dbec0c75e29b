// SPDX-License-Identifier: GPL-2.0-or-later
// The opening's demo pictures, as the opening's own decoder reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "gamekit/opening_art.h"
#include "gamekit/pi_codec.h"
#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// The build's demo folder; its pictures decoded by name.
class OpeningPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempFolder;
        testsupport::copy_demo(dir_->path);
        for (const char* name : {"0001_A", "0001_B", "ROGOL2", "0001_Ba0", "0001_Aa0", "0001_Aa1", "ms_cur"}) {
            std::string error;
            PiPicture pic;
            ASSERT_TRUE(decode_pi(read_bytes(dir_->path + "/" + name + ".gra"), &pic, &error)) << name << ": " << error;
            pics_[name] = pic;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        pics_.clear();
    }
    static const PiPicture& pic(const std::string& name) { return pics_.at(name); }
    static uint8_t px(const PiPicture& p, int x, int y) { return p.pixels[size_t(y) * p.width + x]; }

    static testsupport::TempFolder* dir_;
    static std::map<std::string, PiPicture> pics_;
};
testsupport::TempFolder* OpeningPictures::dir_ = nullptr;
std::map<std::string, PiPicture> OpeningPictures::pics_;

TEST_F(OpeningPictures, SizesAndOnePaletteOfDistinctColours) {
    // clang-format off
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"0001_A", {640, 400}}, {"0001_B", {640, 400}}, {"ROGOL2", {392, 146}}, {"0001_Ba0", {56, 168}},
        {"0001_Aa0", {48, 168}}, {"0001_Aa1", {48, 144}},  {"ms_cur", {640, 64}},
    };
    // clang-format on
    for (auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pic(name).width, size.first);
        EXPECT_EQ(pic(name).height, size.second);
        EXPECT_FALSE(pic(name).default_palette);
        EXPECT_EQ(pic(name).palette, pic("ROGOL2").palette);  // the palette the opening fades in
    }
    std::set<std::array<uint8_t, 3>> colours(pic("ROGOL2").palette.begin(), pic("ROGOL2").palette.end());
    EXPECT_EQ(colours.size(), 16u);
}

// Each sheet's patterns differ from each other; pattern 0 is the scene as
// it is painted, and every pattern joins the scene at its border. The places
// are those of the program's animation table: bytes and lines from the
// drawing origin, which is at line 320 of the canvas (80 lines above the
// lower scene) for "0001_B" and at the top of the upper scene for "0001_A".
TEST_F(OpeningPictures, PatternsAreVariationsOfTheSceneAtTheirPlaces) {
    struct Layer {
        const char* sheet;
        const char* scene;
        int sx, sy, lx, ly;
    } layers[] = {
        {"0001_Ba0", "0001_B", 56, 208 - 80, 7, 56},
        {"0001_Aa0", "0001_A", 14, 152, 6, 56},
        {"0001_Aa1", "0001_A", 33, 176, 6, 48},
    };
    for (const Layer& l : layers) {
        SCOPED_TRACE(l.sheet);
        const PiPicture &sheet = pic(l.sheet), &scene = pic(l.scene);
        const int w = l.lx * 8, h = l.ly;
        auto pattern_px = [&](int p, int x, int y) { return px(sheet, x, p * h + y); };
        auto scene_px = [&](int x, int y) { return px(scene, l.sx * 8 + x, l.sy + y); };
        for (int p = 0; p < 3; ++p) {
            int changed = 0, border_mismatch = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool differs = pattern_px(p, x, y) != scene_px(x, y);
                    changed += differs;
                    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) border_mismatch += differs;
                }
            EXPECT_EQ(border_mismatch, 0) << "pattern " << p;
            if (p == 0) {
                EXPECT_EQ(changed, 0);
            } else {
                EXPECT_GT(changed, 6) << "pattern " << p;
            }
            for (int q = 0; q < p; ++q) {
                int diff = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) diff += pattern_px(p, x, y) != pattern_px(q, x, y);
                EXPECT_GT(diff, 6) << "patterns " << q << " and " << p;
            }
        }
    }
}

// Brightness (0-45) of a colour of the shared palette.
int brightness(const PiPicture& p, uint8_t c) { return p.palette[c][0] + p.palette[c][1] + p.palette[c][2]; }

// The upper scene's last line and the lower scene's first continue each
// other: block by block their average brightness is close.
TEST_F(OpeningPictures, ScenesMeetAtTheSeam) {
    const PiPicture &a = pic("0001_A"), &b = pic("0001_B");
    for (int x0 = 0; x0 < 640; x0 += 32) {
        int upper = 0, lower = 0;
        for (int x = x0; x < x0 + 32; ++x)
            for (int k = 0; k < 4; ++k) upper += brightness(a, px(a, x, 396 + k)), lower += brightness(b, px(b, x, k));
        EXPECT_LT(std::abs(upper - lower) / 128, 6) << "columns " << x0 << "-" << x0 + 31;
    }
}

// The logo and every cursor stand in colour 8, the transparent colour; the
// arrow's tip is the hot spot, the cell's top-left pixel.
TEST_F(OpeningPictures, LogoAndCursorsStandInTheTransparentColour) {
    const PiPicture& logo = pic("ROGOL2");
    int opaque = 0;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            const bool edge = x == 0 || y == 0 || x == logo.width - 1 || y == logo.height - 1;
            if (edge) {
                EXPECT_EQ(px(logo, x, y), art::kClear) << x << "," << y;
            }
            opaque += px(logo, x, y) != art::kClear;
        }
    EXPECT_GT(opaque, logo.width * logo.height / 5);
    EXPECT_LT(opaque, logo.width * logo.height * 4 / 5);

    const PiPicture& sheet = pic("ms_cur");
    std::set<std::vector<uint8_t>> shapes;
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE("cursor " + std::to_string(n));
        const int ox = (4 * n) % 80 * 8, oy = (4 * n) / 80 * 32;
        std::vector<uint8_t> cell;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) cell.push_back(px(sheet, ox + x, oy + y));
        for (int k = 0; k < 32; ++k) {
            EXPECT_EQ(cell[size_t(k) * 32 + 31], art::kClear);  // the right column
            EXPECT_EQ(cell[31 * 32 + size_t(k)], art::kClear);  // the bottom line
        }
        int drawn = 0;
        for (uint8_t c : cell) drawn += c != art::kClear;
        EXPECT_GT(drawn, 40);
        shapes.insert(cell);
    }
    EXPECT_EQ(shapes.size(), 40u);
    EXPECT_NE(px(sheet, 0, 0), art::kClear);
}

}  // namespace
}  // namespace gamekit
