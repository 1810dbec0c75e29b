// SPDX-License-Identifier: GPL-2.0-or-later
// The Pi decoder on hand-made bit streams: every code, the line store and
// its flush, the output into buffer planes and video memory, and each
// refusal with its code.
#include <gtest/gtest.h>

#include <cstring>

#include "opening/memory/memory.h"
#include "support/pi_test_util.h"

namespace {

using namespace testsupport;
using opening::_gPiLoad;

constexpr uint32_t kLongest = 131071;  // 16 ones, a zero, 16 ones

Job job_for(const Header& h, const Stream& s, uint16_t lx, uint16_t ly) {
    Job j;
    j.file = pi_file(h, s.b.bytes);
    j.lx = lx;
    j.ly = ly;
    return j;
}

std::vector<int> row(const Outcome& o, int y, int w) {
    std::vector<int> r;
    for (int x = 0; x < w; ++x) r.push_back(o.pixel(x, y));
    return r;
}

// A picture of one colour: the first pair, then one copy that fills it.
Stream flat(int c) {
    Stream s;
    s.first_pair(c, c).copy(1, kLongest);
    return s;
}

TEST(PiLoad, HeaderFieldsAndPalette) {
    struct Case {
        const char* what;
        Header h;
        uint8_t pal0[3];
    };
    Header plain;
    plain.palette.assign(48, 0x00);
    plain.palette[0] = 0xFF, plain.palette[1] = 0x10, plain.palette[2] = 0x0F;
    Header dft;
    dft.default_palette = true;
    Header long_fields = plain;
    long_fields.comment = std::string(200, 'c');
    long_fields.dummy = {'a', 'b', 0x1A};
    long_fields.extension = {1, 2, 3, 4, 5, 0, 0x1A};
    for (const Case& c : {Case{"palette bytes", plain, {15, 1, 0}}, Case{"default palette", dft, {0, 0, 0}},
                          Case{"comment, dummy, extension", long_fields, {15, 1, 0}}}) {
        SCOPED_TRACE(c.what);
        Outcome o = decode(job_for(c.h, flat(9), 2, 4));
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(std::vector<uint8_t>(o.gbh.pal[0], o.gbh.pal[0] + 3), std::vector<uint8_t>(c.pal0, c.pal0 + 3));
        if (c.h.default_palette) {
            EXPECT_EQ(std::memcmp(o.gbh.pal, opening::DFTPAL, 48), 0);
        }
        // The picture data starts right after the header: 48 bytes earlier without a palette.
        for (int y = 0; y < 4; ++y) EXPECT_EQ(row(o, y, 16), std::vector<int>(16, 9));
        EXPECT_EQ(std::memcmp(o.work.data() + opening::PI_PALETTE, o.gbh.pal, 48), 0);
        EXPECT_EQ(o.program.open_files, 0);
    }
}

TEST(PiLoad, PositionZeroLooksTwoOrFourBack) {
    Stream s;
    s.first_pair(3, 3).copy(1, 1);  // 3 3
    s.raw(1, {{5, 6}});             // 5 6: two different pixels
    s.copy(0, 3);                   // the pair 4 back, repeating: 3 3 5 6 3 3
    s.last = 3;
    s.raw(0, {{7, 7}});   // 7 7: two equal pixels
    s.copy(0, 5);         // the pair 2 back: five more 7 7
    s.copy(1, kLongest);  // one line up to the end
    Outcome o = decode(job_for(Header{}, s, 2, 4));
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(row(o, 0, 16), (std::vector<int>{3, 3, 5, 6, 3, 3, 5, 6, 3, 3, 7, 7, 7, 7, 7, 7}));
    std::vector<int> r1 = {7, 7, 7, 7, 7, 7, 5, 6, 3, 3, 7, 7, 7, 7, 7, 7};
    for (int y = 1; y < 4; ++y) EXPECT_EQ(row(o, y, 16), r1);
}

TEST(PiLoad, RepeatedCodeReadsRawPairsThenTheSameCodeCopies) {
    Stream s;
    s.first_pair(1, 2).copy(3, 1);  // one line up, one right: 2 1
    s.last = 1;
    s.raw(3, {{4, 5}, {6, 7}, {8, 9}});
    s.copy(3, 2);         // after raw pairs the same code is a copy again
    s.copy(4, kLongest);  // one line up, one left
    Outcome o = decode(job_for(Header{}, s, 2, 4));
    ASSERT_EQ(o.result, 0);
    std::vector<std::vector<int>> want(4);
    want[0] = {2, 1, 4, 5, 6, 7, 8, 9, 2, 1, 2, 1, 2, 1, 2, 1};
    for (int y = 1; y < 4; ++y) {
        want[y].push_back(y == 1 ? 2 : want[y - 2][15]);  // line 1 of the store ends with 2
        for (int x = 1; x < 16; ++x) want[y].push_back(want[y - 1][x - 1]);
    }
    for (int y = 0; y < 4; ++y) EXPECT_EQ(row(o, y, 16), want[y]) << "row " << y;
    // The colour lists in the work buffer, entries colour x 16.
    for (int j = 0; j < 16; ++j)
        for (int e = 0; e < 16; ++e)
            ASSERT_EQ(o.work[opening::PI_TABLE + 16 * j + e], s.lists.l[j][e] << 4) << j << "," << e;
}

TEST(PiLoad, CopyLengthsUpToSixteenBitsOfK) {
    for (uint32_t n : {1u, 2u, 3u, 4u, 7u, 8u, 255u, 256u, 1000u, 65535u, 65536u, 100000u, kLongest}) {
        SCOPED_TRACE(n);
        Stream s;
        s.first_pair(3, 3).copy(1, n);
        s.raw(1, {{5, 5}});
        s.copy(0, kLongest);
        Header h;
        h.width = 640;
        h.height = int((2 * n + 2 + 639) / 640 + 3) / 4 * 4;
        Outcome o = decode(job_for(h, s, 80, uint16_t(h.height)));
        ASSERT_EQ(o.result, 0);
        uint32_t i = 2 * n;  // first pixel after the copy
        EXPECT_EQ(o.pixel(int((i - 1) % 640), int((i - 1) / 640)), 3);
        EXPECT_EQ(o.pixel(int(i % 640), int(i / 640)), 5);
        EXPECT_EQ(o.pixel(639, h.height - 1), 5);
    }
}

TEST(PiLoad, FlushInsideACopyMovesItsSourceBack) {
    // Row 0 is 0..7; then one copy from one line up and one right over 25
    // flushes: pixel i is pixel i - 7.
    Stream s;
    s.first_pair(0, 1).copy(2, 1);
    s.raw(2, {{2, 3}, {4, 5}, {6, 7}});
    s.copy(3, 396);
    Header h;
    h.width = 8;
    h.height = 100;
    Outcome o = decode(job_for(h, s, 1, 100));
    ASSERT_EQ(o.result, 0);
    for (int i = 0; i < 800; ++i) ASSERT_EQ(o.pixel(i % 8, i / 8), i == 0 ? 0 : (i - 1) % 7 + 1) << "pixel " << i;
}

TEST(PiLoad, FlushInsideARunOfRawPairs) {
    Stream s;
    s.first_pair(0, 0).copy(1, 1);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < 20; ++i) pairs.push_back({i % 16, (i + 3) % 16});
    s.raw(1, pairs);  // 40 pixels: across the end of the first four lines
    s.copy(2, kLongest);
    Header h;
    h.width = 8;
    h.height = 8;
    Outcome o = decode(job_for(h, s, 1, 8));
    ASSERT_EQ(o.result, 0);
    std::vector<int> want = {0, 0};
    for (auto& p : pairs) want.push_back(p.first), want.push_back(p.second);
    while (want.size() < 64) want.push_back(want[want.size() - 16]);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(o.pixel(i % 8, i / 8), want[i]) << "pixel " << i;
}

// Rows of colours 0..15 at several places in a 4-byte-wide buffer filled
// with A5h: only whole bytes are written.
TEST(PiLoad, WholeBytesOnlyAtEveryPosition) {
    Stream s;
    s.first_pair(0, 1).copy(2, 1);
    s.raw(2, {{2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}});
    s.copy(1, kLongest);
    const uint8_t lo[4] = {0x55, 0x33, 0x0F, 0x00}, hi[4] = {0x55, 0x33, 0x0F, 0xFF};  // colours 0-7, 8-15
    const uint8_t mid[4] = {0x55, 0x33, 0xF0, 0x0F};                                   // colours 4-11
    struct Case {
        uint16_t x, y;
        std::vector<int> written;  // byte column -> 0 lo, 1 hi, 2 mid, -1 untouched
    };
    for (const Case& c : {Case{0, 0, {0, 1, -1, -1}}, Case{16, 1, {-1, -1, 0, 1}}, Case{4, 0, {-1, 2, -1, -1}},
                          Case{12, 1, {-1, -1, 2, -1}}, Case{1, 0, {-1, 2, -1, -1}}}) {
        SCOPED_TRACE(testing::Message() << "X=" << c.x << " Y=" << c.y);
        Job j = job_for(Header{}, s, 4, 5);
        j.x = c.x, j.y = c.y, j.fill = 0xA5;
        if (c.x == 1) {  // 1 pixel in: byte 1 holds pixels 7-14 of the row
            Outcome o = decode(j);
            ASSERT_EQ(o.result, 0);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(o.planes[k][1], uint8_t(lo[k] << 7 | hi[k] >> 1)) << k;
            EXPECT_EQ(o.planes[0][0], 0xA5);
            EXPECT_EQ(o.planes[0][2], 0xA5);
            continue;
        }
        Outcome o = decode(j);
        ASSERT_EQ(o.result, 0);
        for (int y = 0; y < 5; ++y)
            for (int b = 0; b < 4; ++b)
                for (int k = 0; k < 4; ++k) {
                    bool in = y >= c.y && y < c.y + 4;
                    int what = in ? c.written[b] : -1;
                    // clang-format off
                    uint8_t want = what < 0 ? 0xA5 : what == 0 ? lo[k] : what == 1 ? hi[k] : mid[k];
                    // clang-format on
                    ASSERT_EQ(o.planes[k][y * 4 + b], want) << "row " << y << " byte " << b << " plane " << k;
                }
    }
}

// In a buffer wider than the screen a row that starts on a byte boundary
// continues one row up after 80 - X/8 bytes; nothing lands outside the buffer.
TEST(PiLoad, RowPastEightyBytesContinuesOneRowUp) {
    Header h;
    h.width = 640;
    Job j = job_for(h, flat(15), 100, 4);
    j.x = 160;
    Outcome o = decode(j);
    ASSERT_EQ(o.result, 0);
    for (int y = 0; y < 4; ++y)
        for (int b = 0; b < 100; ++b) {
            bool set = (b >= 20 && b < 80) || (b >= 80 && y < 3);  // row y's last 20 bytes are row y-1's 80-99
            ASSERT_EQ(o.planes[3][y * 100 + b], set ? 0xFF : 0x00) << "row " << y << " byte " << b;
        }
}

TEST(PiLoad, Width640FillsTheLineStoreTo4189) {
    Stream s;
    s.first_pair(1, 2).copy(1, kLongest);
    Header h;
    h.width = 640;
    Outcome o = decode(job_for(h, s, 80, 4));
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.work[4189], 2 << 4);
    EXPECT_EQ(o.work[350], 1 << 4);
    EXPECT_EQ(o.work[4190], 'P');  // the input block still holds the file's first block
    EXPECT_EQ(o.work[4191], 'i');
}

TEST(PiLoad, VideoMemoryFromTheDisplayStart) {
    Stream s;
    s.first_pair(6, 9).copy(1, kLongest);
    Header h;
    h.width = 640;
    h.height = 400;
    Job j;
    j.file = pi_file(h, s.b.bytes);
    j.vram = true;
    j.vram_offset = 400 * 80;
    j.fill = 0x3C;
    std::unique_ptr<pc::Machine> m;
    Outcome o = decode(j, &m);
    ASSERT_EQ(o.result, 0);
    const uint8_t want[4] = {0x55, 0xAA, 0xAA, 0x55};  // 6 9 6 9 ...
    for (int k = 0; k < 4; ++k)
        for (uint32_t off = 0; off < 0x10000; ++off) {
            bool in = off >= 32000 && off < 64000;
            ASSERT_EQ(m->vga().plane_byte(k, uint16_t(off)), in ? want[k] : 0x3C) << "plane " << k << " offset " << off;
        }
    EXPECT_EQ(m->vga().seq_reg(vga::kSeqMapMask) & 0x0F, 0x0F);
    EXPECT_EQ(m->vga().gc_reg(vga::kGcMode) & 3, 0);
    EXPECT_EQ(m->vga().gc_reg(vga::kGcBitMask), 0xFF);
    EXPECT_EQ(m->vga().gc_reg(vga::kGcEnableSetReset), 0);
    EXPECT_EQ(m->vga().gc_reg(vga::kGcDataRotate), 0);
}

TEST(PiLoad, VideoMemoryRowsWrapInThePlane) {
    Header h;
    h.width = 640;
    Job j;
    j.file = pi_file(h, flat(15).b.bytes);
    j.vram = true;
    j.vram_offset = 400 * 80;
    j.y = 419;  // line 819: offset 65520, the row wraps to offset 0
    std::unique_ptr<pc::Machine> m;
    Outcome o = decode(j, &m);
    ASSERT_EQ(o.result, 0);
    for (uint32_t off : {65519u, 65520u, 65535u, 0u, 63u, 64u, 303u, 304u}) {
        bool in = (off >= 65520) || off < 304;  // 16 bytes and 64, then 3 rows of 80
        EXPECT_EQ(m->vga().plane_byte(0, uint16_t(off)), in ? 0xFF : 0x00) << off;
    }
}

TEST(PiLoad, FileAndMemoryInSmallBlocks) {
    // Many raw pairs: several 66-byte blocks.
    Stream s;
    s.first_pair(0, 0).copy(1, 1);
    std::vector<std::pair<int, int>> pairs;
    uint32_t r = 12345;
    for (int i = 0; i < 127; ++i) {
        r = r * 1103515245 + 12345;
        pairs.push_back({int(r >> 16) & 15, int(r >> 24) & 15});
    }
    s.raw(1, pairs);
    s.copy(2, kLongest);
    Header h;
    h.height = 16;
    h.default_palette = true;  // the header fits a 66-byte block
    std::vector<int> want = {0, 0};
    for (auto& p : pairs) want.push_back(p.first), want.push_back(p.second);
    want.resize(256);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        Job j = job_for(h, s, 2, 16);
        ASSERT_GT(j.file.size(), 2u * 66);
        j.bufsiz = opening::PI_MIN_BUFSIZ;
        j.from_memory = memory;
        j.write_file = !memory;
        Outcome o = decode(j);
        ASSERT_EQ(o.result, 0);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(o.pixel(i % 16, i / 16), want[i]) << "pixel " << i;
        EXPECT_EQ(o.program.open_files, 0);
    }
}

TEST(PiLoad, ShortFileGoesOnWithTheOldBlock) {
    Stream s;
    s.first_pair(4, 4);  // and nothing more: the rest of the block is what it was
    Job j = job_for(Header{}, s, 2, 4);
    Outcome o = decode(j);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.program.open_files, 0);
}

// Rows come out four at a time, so the bits of a picture whose height is not
// a multiple of four end inside a group of four lines. What follows them (the
// rest of the file, or the stale rest of the input block) is never decoded
// into a failure: here the pictures' bits end at every offset of the last
// 66-byte block, followed by the block before it (raw pairs, nearly all ones)
// or by a file padded with 0xFF, both of which read as lengths of more than
// 16 ones.
TEST(PiLoad, NothingAfterTheLastRowFailsTheLoad) {
    constexpr int kBlock = opening::PI_MIN_BUFSIZ - opening::PI_INPUT;
    auto colour_at = [](int i) { return (i / 2) % 2 ? 1 : 2; };  // 2 2 1 1 2 2 ...: every code "11"
    for (bool padded : {false, true}) {
        std::vector<bool> seen(kBlock);
        for (int height : {5, 6, 7})
            for (int comment = 0; comment <= 40; ++comment) {
                Header h;
                h.width = 64, h.height = height, h.default_palette = true;
                h.comment.assign(size_t(comment), 'c');
                Stream s;
                s.first_pair(2, 2).copy(1, 1);
                std::vector<std::pair<int, int>> pairs;
                for (int i = 2; i < 64 * height; i += 2) pairs.push_back({colour_at(i), colour_at(i)});
                s.raw(1, pairs);
                Job j = job_for(h, s, 8, uint16_t(height));
                size_t end = j.file.size() % kBlock;
                if (seen[end]) continue;
                seen[end] = true;
                SCOPED_TRACE(testing::Message() << (padded ? "padded, " : "") << "bits end at offset " << end
                                                << " of block " << j.file.size() / kBlock);
                if (padded) j.file.resize(j.file.size() + kBlock, 0xFF);
                j.bufsiz = opening::PI_MIN_BUFSIZ;
                Outcome o = decode(j);
                EXPECT_EQ(o.result, 0);
                if (o.result) continue;
                EXPECT_EQ(o.program.open_files, 0);
                for (int i = 0; i < 64 * height; ++i) ASSERT_EQ(o.pixel(i % 64, i / 64), colour_at(i)) << "pixel " << i;
            }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kBlock);
    }
}

// A stream that ends with the picture's last pixel, as an encoder that does
// not pad the last group of four lines writes it: copies where one matches
// (longest first), raw pairs where none does.
Stream unpadded_stream(const std::vector<int>& px, int w) {
    std::vector<int> p(2 * size_t(w));  // the two lines above the picture, then the picture
    for (int i = 0; i < 2 * w; ++i) p[size_t(i)] = px[size_t(i % 2)];
    p.insert(p.end(), px.begin(), px.end());
    const size_t end = p.size();
    auto dist = [&](int code, size_t i) -> size_t {
        switch (code) {
            case 0: return p[i - 1] == p[i - 2] ? 2 : 4;
            case 1: return size_t(w);
            case 2: return 2 * size_t(w);
            case 3: return size_t(w) - 1;
            default: return size_t(w) + 1;
        }
    };
    auto match = [&](int code, size_t i) {
        size_t d = dist(code, i);
        uint32_t n = 0;
        while (i + 2 * n + 1 < end && n < kLongest && p[i + 2 * n] == p[i + 2 * n - d] &&
               p[i + 2 * n + 1] == p[i + 2 * n + 1 - d])
            ++n;
        return n;
    };
    auto best = [&](size_t i, int except, int& code) {
        uint32_t longest = 0;
        for (int c = 0; c < 5; ++c)
            if (c != except)
                if (uint32_t n = match(c, i); n > longest) longest = n, code = c;
        return longest;
    };
    Stream s;
    s.first_pair(px[0], px[1]);
    int prev = -1;
    for (size_t i = 2 * size_t(w); i < end;) {
        int code = 0;
        if (uint32_t n = best(i, prev, code)) {
            s.copy(code, n);
            prev = code;
            i += 2 * size_t(n);
            continue;
        }
        // Raw pairs after the previous code again, until a copy fits.
        std::vector<std::pair<int, int>> pairs;
        do {
            pairs.push_back({p[i], p[i + 1]});
            i += 2;
        } while (i < end && best(i, -1, code) == 0);
        s.last = p[i - 2 * pairs.size() - 1];
        s.raw(prev, pairs);
        prev = -1;
    }
    return s;
}

// A title logo, 392 x 146 (146 = 36 x 4 + 2) unless told: a clear background,
// dithered letters and a grainy band, made different by `seed`.
std::vector<int> logo(int seed, int W = 392, int H = 146) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<int> px(size_t(W) * H, 8);
    uint32_t r = uint32_t(seed) * 2654435761u + 1;
    auto next = [&r] { return r = r * 1103515245 + 12345, int(r >> 16); };
    for (int y = 16; y < H - 14; ++y)
        for (int x = 20; x < W - 20; ++x)
            if ((x / 6 + y / 9) % 3) px[size_t(y) * W + x] = 9 + (next() >> 4) % 4;
    for (int letter = 0; letter < 9; ++letter) {
        int x0 = 8 + letter * 42 + next() % 6, y0 = 16 + next() % 10, lw = 30 + next() % 6, lh = 70 + next() % 30;
        int stroke = 6 + next() % 5, shape = next() % 4;
        for (int y = y0; y < y0 + lh && y < H; ++y)
            for (int x = x0; x < x0 + lw && x < W; ++x) {
                int dx = x - x0, dy = y - y0;
                bool on = dx < stroke || (shape & 1 ? dy < stroke || dy > lh - stroke : dx > lw - stroke) ||
                          (shape & 2 && std::abs(dy - lh / 2) < stroke / 2);
                int t = dy * 64 / lh;  // a ramp over four colours, dithered
                if (on) px[size_t(y) * W + x] = 1 + t / 16 + ((t % 16) > bayer[y & 3][x & 3]);
            }
    }
    for (int x = 0; x < W; ++x) px[size_t(H - 6) * W + x] = 13 + (x & 1);
    return px;
}

// Logos whose files fit the one block of the 16 KB work buffer, decoded after
// an earlier picture left its own first block there: the decoder reads that
// stale rest of the block after each logo's last row. The earlier picture is
// fine stripes, a new pair of colours on each line, whose raw pairs are
// nearly all ones.
TEST(PiLoad, LogoAfterAnotherPicture) {
    std::vector<int> stripes(640 * 200);
    for (int i = 0; i < 640 * 200; ++i) {
        int y = i / 640, a = y % 16, b = (y * 7 + 3) % 16;
        // clang-format off
        stripes[size_t(i)] = (i / 2) % 2 ? a : b == a ? (a + 1) % 16 : b;
        // clang-format on
    }
    Stream earlier_stream = unpadded_stream(stripes, 640);
    Header eh;
    eh.width = 640, eh.height = 200;
    std::vector<uint8_t> earlier = pi_file(eh, earlier_stream.b.bytes);
    for (int seed = 0; seed < 30; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<int> px = logo(seed);
        Header h;
        h.width = 392, h.height = 146;
        Job j = job_for(h, unpadded_stream(px, 392), 49, 146);
        ASSERT_LT(j.file.size(), size_t(0x4000 - opening::PI_INPUT));
        j.stale = earlier;
        Outcome o = decode(j);
        EXPECT_EQ(o.result, 0);
        if (o.result) continue;
        for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(o.pixel(int(i % 392), int(i / 392)), px[i]) << "pixel " << i;
    }
}

// Each row goes into the planes plane after plane, wherever they lie: apart,
// overlapping one another (a later plane's bytes win), or in the library's
// off-screen video memory. A load into video memory afterwards leaves them be.
TEST(PiLoad, RowsGoIntoThePlanesPlaneAfterPlaneWhereverTheyLie) {
    const int w = 320, h = 3;        // rows longer than a paragraph
    const uint16_t lx = 41, ly = 4;  // a column and a row more than the picture
    std::vector<int> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = int(i * 7 + i / 3) % 16;
    Header hd;
    hd.width = w, hd.height = h;
    std::vector<uint8_t> file = pi_file(hd, unpadded_stream(px, w).b.bytes);
    auto plane_byte = [&](int k, int y, int j) {  // of the picture: byte j of row y in plane k
        uint8_t v = 0;
        for (int b = 0; b < 8; ++b) v = uint8_t(v << 1 | (px[size_t(y) * w + 8 * j + b] >> k & 1));
        return v;
    };
    struct Case {
        const char* what;
        uint16_t at[4];  // paragraphs from the block's start
        bool library;    // in the library's video memory (A800h on) instead of a DOS block
    };
    const Case cases[] = {{"apart", {0, 11, 22, 33}, false},
                          {"a paragraph apart", {0, 1, 2, 3}, false},
                          {"two the same, in reverse", {3, 0, 2, 0}, false},
                          {"library, apart", {0, 11, 22, 33}, true},
                          {"library, overlapping", {2, 1, 0, 1}, true}};
    const uint32_t span = 48 * 16;  // bytes of the block the planes lie in
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What writing each row plane after plane leaves.
        std::vector<uint8_t> want(span, 0x5A);
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < w / 8; ++j) want[16u * c.at[k] + y * lx + j] = plane_byte(k, y, j);
        testsupport::TempFolder dir;
        gamekit::write_bytes(dir.path + "/PIC.GRA", file);
        pc::MachineConfig cfg;
        cfg.data_dir = dir.path;
        pc::Machine m(cfg);
        m.make_current();
        std::vector<uint8_t> got(span), after_vram(span);
        int16_t result = -1, vram_result = -1;
        program_body() = [&] {
            dos::REGS r{};
            r.x.ax = 0x0012;
            dos::int86(0x10, &r, &r);
            dos::FarPtr work = dos::farmalloc(0x4000), block = dos::farmalloc(span);
            uint16_t base = c.library ? 0xA800 : block.seg;
            auto read_all = [&](std::vector<uint8_t>& out) {
                for (uint32_t i = 0; i < span; ++i) out[i] = opening::plane_peekb(base, uint16_t(i));
            };
            for (uint32_t i = 0; i < span; ++i) opening::plane_pokeb(base, uint16_t(i), 0x5A);
            opening::GBH g{};
            g.lx = lx, g.ly = ly;
            g.pb = uint16_t(base + c.at[0]), g.pr = uint16_t(base + c.at[1]);
            g.pg = uint16_t(base + c.at[2]), g.pe = uint16_t(base + c.at[3]);
            result = _gPiLoad(&g, "PIC.GRA", work.seg, 0x4000, 0, 0, 100, 0, 0, {});
            read_all(got);
            opening::GBH screen{};
            screen.lx = 80, screen.ly = 400, screen.pb = 0xA800;
            opening::_vram_offset = 0;
            vram_result = _gPiLoad(&screen, "PIC.GRA", work.seg, 0x4000, 0, 0, 100, 0, 1, {});
            read_all(after_vram);
            dos::farfree(block);
            dos::farfree(work);
        };
        m.run_program("T", program_main, {});
        ASSERT_EQ(result, 0);
        EXPECT_EQ(got, want);
        ASSERT_EQ(vram_result, 0);
        EXPECT_EQ(after_vram, want);
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < w / 8; ++j)
                    ASSERT_EQ(m.vga().plane_byte(k, uint16_t(y * 80 + j)), plane_byte(k, y, j)) << y << " " << k;
    }
}

// On the screen a row that starts on a byte boundary and runs past the right
// edge goes on at the left edge of the same line; the lines below stay.
TEST(PiLoad, VideoMemoryRowPastTheRightEdgeContinuesAtItsLeftEdge) {
    constexpr int kW = 640, kH = 4;
    std::vector<int> px(size_t(kW) * kH);
    for (int i = 0; i < kW * kH; ++i) px[size_t(i)] = (i % kW / 8 + i / kW) % 16;  // each byte its own colour
    Header h;
    h.width = kW, h.height = kH;
    for (uint16_t x : {8, 160, 632}) {
        SCOPED_TRACE(testing::Message() << "X " << x);
        Job j;
        j.file = pi_file(h, unpadded_stream(px, kW).b.bytes);
        j.vram = true;
        j.vram_offset = 400 * 80;
        j.x = x;
        j.y = 10;
        j.fill = 0x3C;
        std::unique_ptr<pc::Machine> m;
        Outcome o = decode(j, &m);
        ASSERT_EQ(o.result, 0);
        for (int y = 9; y <= 10 + kH; ++y)
            for (int b = 0; b < 80; ++b) {
                int source = (b - x / 8 + 80) % 80;  // the picture's byte that lands here
                int colour = (source + y - 10) % 16;
                for (int k = 0; k < 4; ++k) {
                    bool in = y >= 10 && y < 10 + kH;
                    int want = in ? (colour >> k & 1 ? 0xFF : 0x00) : 0x3C;
                    ASSERT_EQ(m->vga().plane_byte(k, uint16_t((400 + y) * 80 + b)), want)
                        << "line " << y << " byte " << b << " plane " << k;
                }
            }
    }
}

TEST(PiLoad, Refusals) {
    struct Case {
        const char* what;
        int16_t result;
        std::function<void(Job&, Header&, Stream&)> make;
    };
    std::vector<Case> cases = {
        {"buffer one byte short", opening::PI_SMALL_BUFFER, [](Job& j, Header&, Stream&) { j.bufsiz = 4255; }},
        {"missing file", 2, [](Job& j, Header&, Stream&) { j.write_file = false; }},
        {"8 bits per pixel", opening::PI_NOT_16_COLOURS, [](Job&, Header& h, Stream&) { h.planes = 8; }},
        {"no signature", opening::PI_NOT_PI, [](Job&, Header& h, Stream&) { h.signature = "PJ"; }},
        {"header past the first block", opening::PI_LONG_HEADER,
         [](Job& j, Header& h, Stream&) { j.bufsiz = opening::PI_MIN_BUFSIZ, h.comment.assign(20, 'x'); }},
        {"width 0", opening::PI_BAD_WIDTH, [](Job&, Header& h, Stream&) { h.width = 0; }},
        {"width 641", opening::PI_BAD_WIDTH, [](Job& j, Header& h, Stream&) { j.lx = 90, h.width = 641; }},
        {"height 0", opening::PI_BAD_WIDTH, [](Job&, Header& h, Stream&) { h.height = 0; }},
        {"wider than the buffer", opening::PI_TOO_LARGE, [](Job&, Header& h, Stream&) { h.width = 17; }},
        {"pushed past the right edge", opening::PI_TOO_LARGE, [](Job& j, Header&, Stream&) { j.x = 1; }},
        {"pushed past the bottom", opening::PI_TOO_LARGE, [](Job& j, Header&, Stream&) { j.y = 1; }},
        {"length of 17 ones", opening::PI_BAD_LENGTH,
         [](Job&, Header&, Stream& s) { s = Stream(), s.first_pair(1, 1).b.pos(1).put(0x1FFFF, 17).put(0, 1); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job j;
        j.fill = 0x77;
        Header h;
        Stream s = flat(3);
        c.make(j, h, s);
        j.file = pi_file(h, s.b.bytes);
        std::unique_ptr<pc::Machine> m;
        Outcome o = decode(j, &m);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.program.open_files, 0);
        if (c.result != opening::PI_BAD_LENGTH) {  // nothing is output before a refusal
            if (j.vram) {
                EXPECT_EQ(m->vga().plane_byte(0, 0), 0x77);
            } else {
                for (int k = 0; k < 4; ++k) EXPECT_EQ(o.planes[k], std::vector<uint8_t>(o.planes[k].size(), 0x77));
            }
        }
    }
}

TEST(PiLoad, HeaderCutShortInAFileOfItsOwn) {
    Job j = job_for(Header{}, flat(3), 2, 4);
    j.file.resize(40);  // ends inside the palette
    EXPECT_EQ(decode(j).result, opening::PI_LONG_HEADER);
}

}  // namespace
