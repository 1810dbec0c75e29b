// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/r16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/kit_test_util.h"

namespace gamekit {
namespace {

// Checks the run-length packing of a bit plane, then the R16 file built from four such planes,
// then index_colours, which turns RGB pixels into the 16 indices the file needs, and last the r16
// command. rle_unpack is the judge of what both packers write. The file tests start from
// synthetic_picture or a variation of pixels and read the header by byte offset, so they pin down
// the layout as well as the round trip. Bad input must give both a failure and a message naming
// the cause.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, size_t size) {
    std::vector<uint8_t> out(size);
    std::string error;
    EXPECT_TRUE(rle_unpack(packed.data(), packed.size(), out.data(), size, &error)) << error;
    return out;
}

struct PlaneCase {
    const char* name;
    std::vector<uint8_t> data;
};

// The seed is fixed, so a failure can be repeated. The small cases sit on edges: 128 is one more
// than the 127 a short run block can hold, the pairs are runs hardly worth a block of their own,
// and empty data must pack and unpack to nothing.
std::vector<PlaneCase> plane_cases() {
    std::mt19937 rng(12345);
    std::vector<PlaneCase> cases;
    cases.push_back({"all equal", std::vector<uint8_t>(kR16PlaneBytes, 0x5A)});
    std::vector<uint8_t> noise(kR16PlaneBytes);
    for (auto& b : noise) b = uint8_t(rng());
    cases.push_back({"noise", noise});
    // Runs of random length 1-400 of a few values: exercises every block kind.
    std::vector<uint8_t> runs;
    while (runs.size() < kR16PlaneBytes) {
        // Three times in four the run has 1 to 6 bytes, otherwise 1 to 400, which reaches past
        // both 127 and 256. Neighbouring runs may draw the same value and merge.
        size_t len = 1 + rng() % (rng() % 4 ? 6 : 400);
        runs.insert(runs.end(), std::min(len, kR16PlaneBytes - runs.size()), uint8_t(rng() % 3));
    }
    cases.push_back({"mixed runs", runs});
    std::vector<uint8_t> pairs;
    for (size_t i = 0; i < 1000; ++i) pairs.insert(pairs.end(), {1, 1, 2, 2, 3});
    cases.push_back({"short pairs", pairs});
    cases.push_back({"128 equal", std::vector<uint8_t>(128, 7)});
    cases.push_back({"one byte", {9}});
    cases.push_back({"empty", {}});
    return cases;
}

TEST(RlePack, OptimalIsNeverLongerThanGreedyAndRoundTrips) {
    for (const auto& c : plane_cases()) {
        SCOPED_TRACE(c.name);
        auto best = rle_pack(c.data.data(), c.data.size());
        auto greedy = rle_pack_greedy(c.data.data(), c.data.size());
        EXPECT_LE(best.size(), greedy.size());
        EXPECT_EQ(unpack(best, c.data.size()), c.data);
        EXPECT_EQ(unpack(greedy, c.data.size()), c.data);
    }
}

TEST(RlePack, FindsShortPackings) {
    std::vector<uint8_t> same(kR16PlaneBytes, 0x5A);
    auto packed = rle_pack(same.data(), same.size());
    // 150 blocks of 256: shorter than the 302 x 127 + 46 shape (606 bytes).
    EXPECT_EQ(packed.size(), 300u);
    // The top bit marks a run and the low seven bits its length, where 0 stands for 256. One block
    // is thus 2 bytes for 256, and 38400 / 256 * 2 = 300.
    EXPECT_EQ(packed[0], 0x80);
    EXPECT_EQ(packed[1], 0x5A);

    std::vector<uint8_t> run128(128, 7);
    EXPECT_EQ(rle_pack(run128.data(), run128.size()).size(), 4u);  // 127 + 1
    // A lone run of 2 between literals is cheaper kept inside the literal.
    std::vector<uint8_t> mixed = {1, 2, 3, 3, 4, 5};
    // One literal block costs 1 + 6 = 7 bytes. Splitting at the pair costs 3 + 2 + 3 = 8, since
    // the second literal needs a count byte of its own.
    EXPECT_EQ(rle_pack(mixed.data(), mixed.size()).size(), 7u);
}

TEST(RleUnpack, BlockKinds) {
    // 302 x (FF v) + AE v gives 38400 bytes of v.
    std::vector<uint8_t> packed;
    // 302 * 127 = 38354, and 0xAE is a run of the 46 bytes still to come.
    for (int i = 0; i < 302; ++i) packed.insert(packed.end(), {0xFF, 0x33});
    packed.insert(packed.end(), {0xAE, 0x33});
    ASSERT_EQ(packed.size(), 606u);
    EXPECT_EQ(unpack(packed, kR16PlaneBytes), std::vector<uint8_t>(kR16PlaneBytes, 0x33));
    // 0x80 v is 256 bytes; 0x00 consumes one packed byte and writes nothing.
    std::vector<uint8_t> expect(256, 0x44);
    expect.push_back(0x01);
    // The last two bytes are a literal of length 1, which brings the total to 256 + 1 = 257. Zeros
    // before and between the blocks show that skipping one leaves the next block in step.
    EXPECT_EQ(unpack({0x00, 0x80, 0x44, 0x00, 0x01, 0x01}, 257), expect);
}

// The packings fail in three ways: they give too few bytes, too many, or break off inside a block.
// For instance 0x85 asks for 5 bytes where 4 are wanted, and 0x05 announces 5 literal bytes when 2
// are left.
TEST(RleUnpack, RefusesPackingThatMissesTheSize) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
        size_t size;
        const char* message;
    } cases[] = {
        {"too short", {0x83, 1}, 4, "unpacks to 3 bytes, not 4"},
        {"run past end", {0x85, 1}, 4, "more than 4"},
        {"literal past end", {0x03, 1, 2, 3}, 2, "more than 2"},
        {"cut run", {0x82, 1, 0x81}, 3, "run block cut short"},
        {"cut literal", {0x05, 1, 2}, 5, "literal block cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 300 extra bytes are more than the largest block of 256, so a whole run written past
        // c.size would still land in the buffer and show as a changed 0xEE.
        std::vector<uint8_t> out(c.size + 300, 0xEE);
        std::string error;
        EXPECT_FALSE(rle_unpack(c.packed.data(), c.packed.size(), out.data(), c.size, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        for (size_t i = c.size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "wrote past the end";
    }
}

IndexedPicture synthetic_picture() {
    IndexedPicture pic;
    pic.pixels.resize(size_t(kR16Width) * kR16Height);
    for (int y = 0; y < kR16Height; ++y)
        for (int x = 0; x < kR16Width; ++x) pic.pixels[y * kR16Width + x] = uint8_t((x / 40 + y / 30 + x * y % 3) % 16);
    for (int i = 0; i < 16; ++i)
        pic.colours[i] =
            Rgb{dac_to_8bit(uint8_t(i * 4)), dac_to_8bit(uint8_t(63 - i)), dac_to_8bit(uint8_t(i * 3 + 5))};
    return pic;
}

TEST(R16, EncodeDecodeRoundTripAndPaletteEntries) {
    IndexedPicture pic = synthetic_picture();
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encode_r16(pic, &file, &error)) << error;
    ASSERT_GE(file.size(), kR16HeaderBytes);
    EXPECT_EQ(file[0], 0x3E);
    EXPECT_EQ(file[1], 0x65);
    EXPECT_EQ(file[2], 8);
    EXPECT_EQ(file[3], 0);
    // Palette entry e is three bytes, counted from offset 4 behind the four bytes checked above.
    auto entry = [&](int e) { return std::vector<uint8_t>(file.begin() + 4 + 3 * e, file.begin() + 7 + 3 * e); };
    EXPECT_EQ(entry(0), (std::vector<uint8_t>{0, 63, 5}));
    EXPECT_EQ(entry(5), (std::vector<uint8_t>{20, 58, 20}));
    // Colours are stored where the standard EGA palette registers point: 0 to 5 and 7 in the entry
    // of the same number, 6 in entry 20, and 8 to 15 in entries 56 to 63. Entry 6 therefore stays
    // black, and colour 6 gives 6 * 4, 63 - 6 and 6 * 3 + 5, that is 24, 57, 23.
    EXPECT_EQ(entry(20), (std::vector<uint8_t>{24, 57, 23}));  // index 6
    EXPECT_EQ(entry(6), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(entry(7), (std::vector<uint8_t>{28, 56, 26}));
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(entry(48 + i), (std::vector<uint8_t>{uint8_t(i * 4), uint8_t(63 - i), uint8_t(i * 3 + 5)}));
    // Behind the 768 palette bytes, at 4 + 768 = 772, come four plane sizes, low byte first.
    // Header and sizes must add up to the whole file, so there is nothing between or after the
    // planes.
    size_t sizes = 0;
    for (int p = 0; p < 4; ++p) sizes += file[772 + 2 * p] | file[773 + 2 * p] << 8;
    EXPECT_EQ(file.size(), kR16HeaderBytes + sizes);

    IndexedPicture back;
    std::array<uint8_t, 768> dac{};
    ASSERT_TRUE(decode_r16(file.data(), file.size(), &back, &dac, &error)) << error;
    EXPECT_EQ(back.pixels, pic.pixels);
    EXPECT_EQ(back.colours, pic.colours);
    // dac receives the full stored palette in its 6-bit form, the entries no colour uses included.
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), file.begin() + 4));
}

TEST(R16, PlaneBitsFollowTheScreenLayout) {
    IndexedPicture pic;
    pic.pixels.assign(size_t(kR16Width) * kR16Height, 0);
    pic.pixels[0] = 1;              // plane 0, byte 0, bit 7
    // A row is 80 bytes, so pixel 9 of row 1 lies in byte 80 + 9 / 8 = 81, and 9 % 8 = 1 counts
    // down from bit 7. The value 8 has just bit 3 set, hence plane 3.
    pic.pixels[kR16Width + 9] = 8;  // plane 3, byte 81, bit 6
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encode_r16(pic, &file, &error));
    size_t offset = kR16HeaderBytes;
    for (int p = 0; p < 4; ++p) {
        size_t n = file[772 + 2 * p] | file[773 + 2 * p] << 8;
        auto plane = unpack({file.begin() + offset, file.begin() + offset + n}, kR16PlaneBytes);
        // The header has sizes but no offsets, so a plane starts where the sizes before it add up
        // to.
        offset += n;
        EXPECT_EQ(plane[0], p == 0 ? 0x80 : 0) << p;
        EXPECT_EQ(plane[81], p == 3 ? 0x40 : 0) << p;
        // Planes 0 and 3 have one nonzero byte each, planes 1 and 2 none. The count would catch a
        // stray bit anywhere else.
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), ptrdiff_t(kR16PlaneBytes - (p == 0 || p == 3)));
    }
}

// Random bytes hold few runs, so nearly all of them go into literal blocks with a count byte for
// every 127 at most. Stored purely as literals, 38400 bytes need 303 count bytes on top, which is
// over the limit for a packed plane.
TEST(R16, NoiseTooFineToPackIsRefused) {
    IndexedPicture pic = synthetic_picture();
    std::mt19937 rng(7);
    for (auto& p : pic.pixels) p = uint8_t(rng() % 16);
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(encode_r16(pic, &file, &error));
    EXPECT_NE(error.find("more than the 38400"), std::string::npos) << error;
}

// Every case holds its own copy of the good file, and later edits go through cases.back(), so one
// kind of damage does not leak into the next.
TEST(R16, DecodeRefusesDamagedFiles) {
    IndexedPicture pic = synthetic_picture();
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(encode_r16(pic, &good, &error));
    auto set16 = [](std::vector<uint8_t>& f, size_t at, unsigned v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    unsigned size0 = good[772] | good[773] << 8;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"header cut", {good.begin(), good.begin() + 779}, "shorter than the 780-byte header"});
    cases.push_back({"signature", good, "bad signature"});
    cases.back().file[0] = 0x3F;
    cases.push_back({"version 7", good, "unsupported version 7"});
    cases.back().file[2] = 7;
    cases.push_back({"plane size 38401", good, "plane 2 claims 38401"});
    // Offset 776 is 772 + 2 * 2, the size field of plane 2, and 38401 is one byte over the limit.
    set16(cases.back().file, 776, 38401);
    cases.push_back({"file cut", {good.begin(), good.end() - 1}, "file ends inside plane 3"});
    cases.push_back({"plane 0 one byte short", good, "plane 0:"});
    set16(cases.back().file, 772, size0 - 1);
    cases.push_back({"plane 0 one block long", good, "plane 0:"});
    // Plane 0 now swallows 2 bytes of plane 1, and the sizes together reach 2 bytes past the end
    // of the file. The message must still name plane 0, so its fault has to be found before the
    // missing end of plane 3 is.
    set16(cases.back().file, 772, size0 + 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedPicture out;
        std::string why;
        EXPECT_FALSE(decode_r16(c.file.data(), c.file.size(), &out, nullptr, &why));
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
}

// Expands the indices to RGB triples in pixel order, so pictures that number their colours
// differently can be compared.
std::vector<uint8_t> rgb_of(const IndexedPicture& pic) {
    std::vector<uint8_t> rgb;
    for (uint8_t i : pic.pixels) rgb.insert(rgb.end(), {pic.colours[i].r, pic.colours[i].g, pic.colours[i].b});
    return rgb;
}

TEST(IndexColours, DarkestFirstOrPaletteOrder) {
    IndexedPicture pic = synthetic_picture();
    std::reverse(pic.colours.begin() + 4, pic.colours.end());  // not sorted by brightness
    auto rgb = rgb_of(pic);
    IndexedPicture sorted;
    std::string error;
    ASSERT_TRUE(index_colours(kR16Width, kR16Height, rgb, nullptr, &sorted, &error)) << error;
    for (int i = 1; i < 16; ++i) {
        // Brightness with the usual luma weights in thousandths. Equal neighbours are accepted, so
        // the order among equally bright colours is left open.
        auto l = [](Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; };
        EXPECT_LE(l(sorted.colours[i - 1]), l(sorted.colours[i])) << i;
    }
    // The indices may differ from those in pic, but the picture they paint may not.
    EXPECT_EQ(rgb_of(sorted), rgb);

    std::vector<Rgb> palette(pic.colours.begin(), pic.colours.end());
    IndexedPicture kept;
    ASSERT_TRUE(index_colours(kR16Width, kR16Height, rgb, &palette, &kept, &error)) << error;
    // With a palette given, its order decides the numbering. The 16 colours are distinct, so each
    // pixel has one possible index and the comparison can be exact.
    EXPECT_EQ(kept.pixels, pic.pixels);
}

TEST(IndexColours, Refusals) {
    IndexedPicture pic = synthetic_picture();
    auto rgb = rgb_of(pic);
    IndexedPicture out;
    std::string error;
    EXPECT_FALSE(index_colours(640, 479, std::vector<uint8_t>(640 * 479 * 3), nullptr, &out, &error));
    EXPECT_NE(error.find("is 640x479, must be 640x480"), std::string::npos) << error;

    // Pixel 1000 is 640 + 360, which is column 360 of row 1, the place named in the last message.
    // The picture's green parts never fall below 48 of 63, so FF00FF is new to it.
    rgb[3 * 1000] = 255, rgb[3 * 1000 + 1] = 0, rgb[3 * 1000 + 2] = 255;  // a 17th colour
    EXPECT_FALSE(index_colours(kR16Width, kR16Height, rgb, nullptr, &out, &error));
    EXPECT_NE(error.find("has 17 colours"), std::string::npos) << error;

    std::vector<Rgb> palette(pic.colours.begin(), pic.colours.end());
    EXPECT_FALSE(index_colours(kR16Width, kR16Height, rgb, &palette, &out, &error));
    EXPECT_NE(error.find("FF00FF at (360, 1) is not in the palette"), std::string::npos) << error;
}

TEST(R16Command, RefusesBadInputAndWritesNothing) {
    testsupport::TempFolder dir;
    std::string not_png = dir.path + "/x.png";
    write_bytes(not_png, {'h', 'e', 'l', 'l', 'o'});
    auto r = run_gamekit("r16 encode " + not_png + " " + dir.path + "/out.R16");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not a PNG file"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(dir.path + "/out.R16"));

    r = run_gamekit("r16 decode " + not_png + " " + dir.path + "/out.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("shorter than the 780-byte header"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(dir.path + "/out.png"));

    // A round trip through the command line, then an unwritable target.
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encode_r16(synthetic_picture(), &file, &error));
    write_bytes(dir.path + "/a.R16", file);
    ASSERT_EQ(run_gamekit("r16 decode " + dir.path + "/a.R16 " + dir.path + "/a.png").status, 0);
    ASSERT_EQ(
        run_gamekit("r16 encode --palette " + dir.path + "/a.R16 " + dir.path + "/a.png " + dir.path + "/b.R16").status,
        0);
    EXPECT_EQ(read_bytes(dir.path + "/b.R16"), file);
    r = run_gamekit("r16 encode " + dir.path + "/a.png " + dir.path + "/missing/b.R16");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace gamekit
