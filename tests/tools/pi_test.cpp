// SPDX-License-Identifier: GPL-2.0-or-later
// The Pi encoder against the opening's decoder: round trips on many kinds of
// picture, compression against a plain greedy encoder, and the pi command.
#include <gtest/gtest.h>

#include <random>

#include "gamekit/pi_codec.h"
#include "host/png_io.h"
#include "support/kit_test_util.h"
#include "support/pi_test_util.h"

namespace gamekit {
namespace {

// Builds synthetic 16-colour pictures, encodes them with encode_pi and with the plain encoder
// greedy_file, and requires decode_pi to give both back unchanged. kinds supplies the contents and
// make turns them into pictures, so contents and size vary independently; expect_round_trip does
// the comparing. encode_pi may tie with greedy_file on one picture but must win on the total. The
// PiCommand tests then run the pi command on PNG files in a temporary folder and check exit
// status, messages and what was written.
PiPicture make(int w, int h, const std::function<int(int, int)>& f) {
    PiPicture p;
    p.width = w, p.height = h;
    p.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels[size_t(y) * w + x] = uint8_t(f(x, y) & 15);
    for (int c = 0; c < 16; ++c) p.palette[c] = {uint8_t(c), uint8_t(15 - c), uint8_t(c / 2)};
    p.comment = "test picture";
    return p;
}

// Holds each value from 0 to 15 once, so a comparison with it selects a fixed share of every 4x4
// block: in the dithered kind < 7 is true for the seven values 0 to 6, giving 7 of 16 pixels
// colour 4 and the other 9 colour 3.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct Kind {
    const char* name;
    std::function<int(int, int)> f;
};
// Both noise kinds share one generator, so a picture's pixels depend on how many were drawn before
// it; the fixed seed keeps the run repeatable while the order of kinds and sizes stays the same.
// ContentsCompress also relies on the order: it takes the dithered kind as element 1.
std::vector<Kind> kinds() {
    auto noise = std::make_shared<std::mt19937>(7);
    return {
        {"flat", [](int, int) { return 5; }},
        {"dithered", [](int x, int y) { return 3 + (kBayer[y & 3][x & 3] < 7 ? 1 : 0); }},
        {"gradient", [](int x, int y) { return (x * 16 / 640 + (kBayer[y & 3][x & 3] > (x * 256 / 640) % 16)) & 15; }},
        {"stripes", [](int x, int y) { return (x / 3 + y / 5) % 16; }},
        {"noise", [noise](int, int) { return int((*noise)() & 15); }},
        {"sparse noise", [noise](int, int) { return (*noise)() % 50 == 0 ? int((*noise)() & 15) : 1; }},
    };
}

// A plain greedy encoder, looking everything up by direct comparison: the
// longest allowed copy, ties to the shorter code; raw pairs until a copy fits.
std::vector<uint8_t> greedy_file(const PiPicture& pic) {
    const int w = pic.width;
    size_t rows = (size_t(pic.height) + 3) / 4 * 4;
    std::vector<int> p(size_t(w) * (rows + 2));
    size_t picture = size_t(w) * pic.height;
    for (size_t i = 0; i < picture; ++i) p[2 * w + i] = pic.pixels[i];
    for (size_t i = 2 * w + picture; i < p.size(); ++i) p[i] = p[i - w];
    for (int i = 0; i < 2 * w; ++i) p[i] = p[2 * w + (i & 1)];
    const size_t n = p.size();
    auto dist = [&](int c, size_t i) -> ptrdiff_t {
        // clang-format off
        ptrdiff_t d = c == 0 ? (p[i - 1] == p[i - 2] ? 2 : 4) : c == 1 ? w : c == 2 ? 2 * w : c == 3 ? w - 1 : w + 1;
        // clang-format on
        return d > 0 && d <= 2 * w ? d : 0;
    };
    auto match = [&](int c, size_t i) -> uint32_t {
        ptrdiff_t d = dist(c, i);
        uint32_t m = 0;
        if (!d) return 0;
        while (i + 2 * m < n && m < 131071 && p[i + 2 * m] == p[i + 2 * m - d] &&
               p[i + 2 * m + 1] == p[i + 2 * m + 1 - d])
            ++m;
        return m;
    };
    testsupport::Stream s;
    size_t i = 2 * w;
    s.first_pair(p[i], p[i + 1]);
    int prev = -1;
    while (i < n) {
        int best = -1;
        uint32_t len = 0;
        for (int c = 0; c < 5; ++c) {
            uint32_t m = c == prev ? 0 : match(c, i);
            if (m > len) best = c, len = m;  // codes in order of their length: a tie keeps the shorter
        }
        if (best >= 0) {
            s.copy(best, len);
            i += 2 * len;
            prev = best;
            continue;
        }
        s.b.pos(prev);
        for (;;) {
            s.last = p[i - 1];
            s.colour(p[i]).colour(p[i + 1]);
            i += 2;
            if (i == n) break;
            bool any = false;
            for (int c = 0; c < 5; ++c) any = any || match(c, i) > 0;
            s.b.put(!any, 1);
            if (any) break;
        }
        prev = -1;
    }
    std::vector<uint8_t> f = encode_pi(pic, PiParse::greedy);  // the same header
    PiInfo info;
    std::string error;
    read_pi_info(f, &info, &error);
    f.resize(info.data_offset);
    f.insert(f.end(), s.b.bytes.begin(), s.b.bytes.end());
    return f;
}

// A failed ASSERT leaves this helper, not the calling test. The dimensions come first because the
// loop indexes back by pic's pixel count.
void expect_round_trip(const PiPicture& pic, const std::vector<uint8_t>& file) {
    PiPicture back;
    std::string error;
    ASSERT_TRUE(decode_pi(file, &back, &error)) << error;
    ASSERT_EQ(back.width, pic.width);
    ASSERT_EQ(back.height, pic.height);
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        ASSERT_EQ(int(back.pixels[i]), int(pic.pixels[i])) << "pixel " << i % pic.width << "," << i / pic.width;
    EXPECT_EQ(back.palette, pic.palette);
    EXPECT_EQ(back.comment, pic.comment);
}

TEST(PiCodec, RoundTripsAndBeatsGreedy) {
    struct Size {
        int w, h;
    };
    // Five of the seven widths are odd, so pairs straddle row ends, and each height except 400
    // needs filler rows.
    size_t best_total = 0, greedy_total = 0;
    for (const Kind& k : kinds())
        for (Size s : {Size{640, 400}, Size{8, 5}, Size{9, 3}, Size{15, 7}, Size{17, 9}, Size{333, 41}, Size{639, 2}}) {
            SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h);
            PiPicture pic = make(s.w, s.h, k.f);
            std::vector<uint8_t> best = encode_pi(pic), greedy = greedy_file(pic);
            expect_round_trip(pic, best);
            expect_round_trip(pic, greedy);  // the yardstick is a real encoder too
            EXPECT_LE(best.size(), greedy.size());
            best_total += best.size(), greedy_total += greedy.size();
        }
    // Equal sizes would pass the check on each picture, so an encoder no better than the greedy
    // one is caught here.
    EXPECT_LT(best_total, greedy_total);
    std::printf("all pictures: %zu bytes, greedy %zu\n", best_total, greedy_total);
}

TEST(PiCodec, ContentsCompress) {
    PiPicture flat = make(640, 400, [](int, int) { return 2; });
    EXPECT_LT(encode_pi(flat).size(), 200u);
    PiPicture checker = make(640, 400, [](int x, int y) { return 4 + ((x + y) & 1); });
    EXPECT_LT(encode_pi(checker).size(), 200u);  // one copy from two lines up
    PiPicture dither = make(640, 400, kinds()[1].f);
    // The pattern repeats every 4 rows, but copies reach back 2 rows at most, and row 3 of the
    // matrix has one value below 7 where row 1 has two. One long copy cannot cover it; 1500 bytes
    // allow 15 for each of the 100 groups of rows.
    EXPECT_LT(encode_pi(dither).size(), 1500u);
}

TEST(PiCodec, DefaultPaletteHasNoPaletteBytes) {
    PiPicture pic = make(16, 4, [](int x, int) { return x; });
    PiPicture dft = pic;
    // The palette array has to hold the DFTPAL colours as well, because expect_round_trip compares
    // it with the decoded one.
    dft.default_palette = true;
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) dft.palette[c][k] = opening::DFTPAL[c][k];
    std::vector<uint8_t> a = encode_pi(pic), b = encode_pi(dft);
    // 16 colours of 3 bytes make the 48; pixels and comment are the same in both.
    EXPECT_EQ(a.size(), b.size() + 48);
    PiInfo info;
    std::string error;
    ASSERT_TRUE(read_pi_info(b, &info, &error));
    EXPECT_TRUE(info.default_palette);
    expect_round_trip(dft, b);
}

// ---- the command ----

struct PiCommand : ::testing::Test {
    testsupport::TempFolder dir;
    std::string at(const std::string& n) { return dir.path + "/" + n; }
    void png(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& rgb) {
        host::RgbImage img;
        img.width = w, img.height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = rgb(x, y);
                img.rgb.push_back(uint8_t(c >> 16)), img.rgb.push_back(uint8_t(c >> 8)), img.rgb.push_back(uint8_t(c));
            }
        std::string error;
        ASSERT_TRUE(host::write_png(at(name), img, &error)) << error;
    }
};

TEST_F(PiCommand, EncodeDecodeInfo) {
    png("in.png", 100, 30, [](int x, int y) { return (x / 10) % 2 ? 0xFF8000 : (y < 15 ? 0x102030 : 0xFFFFFF); });
    RunResult r = run_gamekit("pi encode " + at("in.png") + " " + at("p.gra"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = run_gamekit("pi decode " + at("p.gra") + " " + at("out.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    host::RgbImage img;
    std::string error;
    ASSERT_TRUE(host::read_png(at("out.png"), &img, &error));
    // Checked before px is used, which has the width 100 built in.
    ASSERT_EQ(img.width, 100);
    ASSERT_EQ(img.height, 30);
    auto px = [&](int x, int y) {
        const uint8_t* p = &img.rgb[(size_t(y) * 100 + x) * 3];
        return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    };
    // A 4-bit component fills both halves of the byte on the way back: 0x80 is kept as 8 and
    // returns as 0x88.
    EXPECT_EQ(px(15, 0), 0xFF8800u);  // components rounded to 4 bits
    EXPECT_EQ(px(0, 0), 0x112233u);
    EXPECT_EQ(px(0, 29), 0xFFFFFFu);
    r = run_gamekit("pi info " + at("p.gra"));
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("size: 100x30"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("palette: 123 F80 FFF"), std::string::npos) << r.output;
}

TEST_F(PiCommand, DefaultPaletteMapsColours) {
    png("in.png", 16, 4, [](int x, int) { return x < 8 ? 0x0000FF : 0xFFFF00; });
    RunResult r = run_gamekit("pi encode --default-palette " + at("in.png") + " " + at("p.gra"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<uint8_t> f = read_bytes(at("p.gra"));
    PiPicture pic;
    std::string error;
    ASSERT_TRUE(decode_pi(f, &pic, &error)) << error;
    EXPECT_TRUE(pic.default_palette);
    // Numbering just the two colours found in the picture could not give 9 and 14; these are the
    // places of blue and yellow in the default palette.
    EXPECT_EQ(pic.pixels[0], 9);
    EXPECT_EQ(pic.pixels[15], 14);
}

TEST_F(PiCommand, BadInputIsRefusedAndWritesNothing) {
    png("many.png", 17, 1, [](int x, int) { return x < 16 ? uint32_t(x * 17) << 8 : 0xFF0000u; });
    png("wide.png", 641, 1, [](int, int) { return 0; });
    png("odd.png", 8, 1, [](int, int) { return 0x123456; });
    png("narrow.png", 7, 1, [](int, int) { return 0; });
    write_bytes(at("junk.gra"), {'P', 'x', 1, 2, 3});
    struct Case {
        std::string args, out, message;
    };
    for (const Case& c :
         {Case{"pi encode " + at("many.png") + " " + at("o1.gra"), "o1.gra", "17th colour"},
          Case{"pi encode " + at("wide.png") + " " + at("o2.gra"), "o2.gra", "641x1"},
          Case{"pi encode " + at("narrow.png") + " " + at("o3.gra"), "o3.gra", "7x1"},
          Case{"pi encode --default-palette " + at("odd.png") + " " + at("o4.gra"), "o4.gra", "not one of the default"},
          Case{"pi encode " + at("none.png") + " " + at("o.gra"), "o.gra", "none.png"},
          Case{"pi decode " + at("junk.gra") + " " + at("o.png"), "o.png", "signature"},
          Case{"pi decode " + at("none.gra") + " " + at("o.png"), "o.png", "cannot read"},
          Case{"pi info " + at("junk.gra"), "", "signature"}}) {
        SCOPED_TRACE(c.args);
        RunResult r = run_gamekit(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        if (!c.out.empty()) {
            EXPECT_FALSE(exists(at(c.out)));
        }
    }
}

}  // namespace
}  // namespace gamekit
