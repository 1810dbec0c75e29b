// SPDX-License-Identifier: GPL-2.0-or-later
// Text drawing: glyphs read from the font file at the Big5 cell of each
// code, strings on the screen (byte-aligned, from the display start) and
// into buffers (at any pixel), bold, backgrounds, a font file that is missing.
#include "opening/text/text.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/graphics_test_util.h"
#include "support/temp_folder.h"

namespace {
using namespace testsupport;
using namespace opening;

constexpr int kGlyphs = 126 * 157;
constexpr uint32_t kBoldCell = 5558;  // A4h A1h: every row 8001h

// Glyph n of the test font: its number in row 0, then rows that differ
// from glyph to glyph and use both edge pixels.
uint16_t kanji_row(uint32_t n, int r) {
    if (n == kBoldCell) return 0x8001;
    if (r == 0) return uint16_t(n);
    return uint16_t((n * 2654435761u) >> (r + 7)) | (r % 5 == 0 ? 0x8001 : 0);
}
// One-byte glyph c of the test system font.
uint8_t ank_row(unsigned c, int r) { return uint8_t(c * 37 + r * 71 + (r == 3 ? 0x81 : 0)); }

std::string g_dir;  // the data folder of the running test

void write_chfont(const std::string& path, int glyphs) {
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < glyphs; ++n)
        for (int r = 0; r < 16; ++r) {
            uint16_t v = kanji_row(uint32_t(n), r);
            out.put(char(v >> 8)).put(char(v));
        }
}

class TextTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder{"text_test"};
    std::string dir = folder.path;
    pc::Machine* m = nullptr;
    TextTest() {
        g_dir = dir;
        write_chfont(dir + "/CHFONT.BIN", kGlyphs);
        pc::MachineConfig cfg;
        cfg.data_dir = dir;
        m = new pc::Machine(cfg);
        m->make_current();
    }
    ~TextTest() override { delete m; }
    pc::ProgramResult run(pc::ProgramMain fn) { return m->run_program("T", fn, {}); }
};

// What start-up does for text: the font file opened and closed at exit,
// the screen in mode 12h, the system font in memory.
void free_ankfont() {
    dos::farfree(ankfont);
    ankfont = FarPtr();
}
void start() {
    OpenFontFile();
    dos::atexit(CloseFontFile);
    gInit();
    ankfont = dos::farmalloc(4096);
    dos::atexit(free_ankfont);
    for (unsigned c = 0; c < 256; ++c)
        for (int r = 0; r < 16; ++r) dos::pokeb(ankfont.seg, uint16_t(ankfont.off + 16 * c + r), ank_row(c, r));
}

FarPtr far_string(const char* s) {
    FarPtr p = dos::data_alloc(uint16_t(std::strlen(s) + 1));
    dos::far_write(p, s, std::strlen(s) + 1);
    return p;
}

// The rows of the glyph a string byte (or two-byte code) stands for, each
// left-aligned in 16 bits, bold applied when asked.
struct Glyph {
    uint16_t rows[16];
    int width;
};
Glyph glyph_of(uint16_t code, bool two_byte, bool bold) {
    Glyph g{};
    g.width = two_byte ? 16 : 8;
    uint32_t n = uint32_t((code & 0xFF) - 0x81) * 157 + ((code >> 8) < 0xA1 ? (code >> 8) - 0x40 : (code >> 8) - 0x62);
    for (int r = 0; r < 16; ++r) {
        uint16_t v = two_byte ? kanji_row(n, r) : uint16_t(ank_row(code, r) << 8);
        if (bold) v = uint16_t(v | v >> 1) & uint16_t(two_byte ? 0xFFFF : 0xFF00);
        g.rows[r] = v;
    }
    return g;
}

// The characters of a string as the drawing routines split it.
struct Piece {
    uint16_t code;
    bool two_byte;
};
std::vector<Piece> split(const char* s) {
    std::vector<Piece> out;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(s); *p;) {
        if (p[0] > 0x80 && p[1]) out.push_back({uint16_t(p[0] | p[1] << 8), true}), p += 2;
        else out.push_back({p[0], false}), p += 1;
    }
    return out;
}

struct ScreenCase {
    const char* what;
    const char* str;
    uint16_t x, y, col;
    int16_t bg;
    uint16_t start_line;
    uint16_t count;
    int16_t xs[3];  // pixel column of each character
};

// clang-format off
const ScreenCase kScreen[] = {
    {"two letters", "AB", 0, 0, 5, -1, 0, 2, {0, 8}},
    {"two-byte then one-byte", "\xA4\x40" "A", 16, 30, 9, -1, 0, 3, {16, 32}},
    {"lone lead byte at the end", "A\xA4", 40, 2, 3, -1, 0, 2, {40, 48}},
    {"80h is one byte", "\x80" "A", 0, 7, 6, -1, 0, 2, {0, 8}},
    {"x 13 drawn at 8", "\xA4\x7E" "C", 13, 5, 2, -1, 0, 3, {8, 24}},
    {"bold two-byte, plain one-byte", "\xA4\xA1\xFE\xFE" "Z", 100, 60, 0x1F, -1, 0, 5, {96, 112, 128}},
    {"background filled first", "\xA5\x40" "q", 200, 10, 12, 3, 0, 3, {200, 216}},
    {"from a scrolled display start", "\xA4\x40" "A", 0, 470, 7, -1, 400, 3, {0, 16}},
};
// clang-format on

const ScreenCase* g_screen;

TEST_F(TextTest, ScreenStringsFromTheDisplayStart) {
    for (const ScreenCase& each : kScreen) {
        SCOPED_TRACE(each.what);
        g_screen = &each;
        auto r = run([](int, char**) {
            const ScreenCase& c = *g_screen;
            start();
            fill_screen_random(c.count * 7u + c.x);
            dirty_registers();
            dos::outpw(vga::kSeqIndex, 0x0F02);  // all planes on, as the screen layer leaves them
            GdcScrollset(c.start_line);
            Planes want = screen();
            auto pieces = split(c.str);
            for (size_t i = 0; i < pieces.size(); ++i) {
                Glyph g = glyph_of(pieces[i].code, pieces[i].two_byte, pieces[i].two_byte && (c.col & 0x10));
                for (int row = 0; row < 16; ++row)
                    for (int px = 0; px < g.width; ++px) {
                        int x = c.xs[i] + px;
                        uint16_t off = uint16_t((c.y + row) * 80 + x / 8 + _vram_offset);
                        if (g.rows[row] >> (15 - px) & 1) set_colour(want, off, x % 8, c.col & 15);
                        else if (c.bg != -1) set_colour(want, off, x % 8, c.bg);
                    }
            }
            EXPECT_EQ(jstr_gputs(c.x, c.y, far_string(c.str), c.col, c.bg), c.count);
            Planes got = screen();
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(got[k] == want[k]) << "plane " << k;
            EXPECT_EQ(gc_read(5) & 3, 2);  // left in write mode 2
            return 0;
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.open_files, 0);
    }
}

TEST_F(TextTest, BoldSpreadsOnePixelRightAndLosesTheLast) {
    auto r = run([](int, char**) {
        start();
        GraphicCls(0);
        KanjiGputc(0xA1A4, 0, 0, 0x1E);  // every row 8001h, bold, colour 14
        Planes p = screen();
        for (int y = 0; y < 16; ++y) {
            uint16_t off = uint16_t(y * 80);
            EXPECT_EQ(colour_at(p, off, 0), 14);
            EXPECT_EQ(colour_at(p, off, 1), 14);
            EXPECT_EQ(colour_at(p, off, 2), 0);
            EXPECT_EQ(colour_at(p, uint16_t(off + 1), 6), 0);
            EXPECT_EQ(colour_at(p, uint16_t(off + 1), 7), 14);
            EXPECT_EQ(colour_at(p, uint16_t(off + 2), 0), 0);  // the bit shifted out is lost
        }
        // Bold is the caller's choice per glyph: the same glyph plain.
        KanjiGputc(0xA1A4, 16, 20, 0x0E);
        p = screen();
        EXPECT_EQ(colour_at(p, uint16_t(20 * 80 + 2), 1), 0);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
}

// Glyph numbers from the codes: each read gives the glyph whose number the
// test font holds in its row 0.
TEST_F(TextTest, GlyphsReadFromTheirBig5Cells) {
    auto r = run([](int, char**) {
        start();
        // clang-format off
        const struct {
            uint16_t code;  // lead byte low
            uint16_t glyph;
        } cases[] = {
            {0x40A4, 5495}, {0xA1A4, 5558}, {0x7EA4, 5557}, {0xFEA4, 5651},
            {0x4081, 0},    {0x7E81, 62},   {0xA181, 63},   {0xFEFE, 19781},
        };
        // clang-format on
        FarPtr buf = dos::data_alloc(32);
        for (const auto& c : cases) {
            SysFontGet(buf, c.code);
            EXPECT_EQ(uint16_t(dos::peekb(buf.seg, buf.off) << 8 | dos::peekb(buf.seg, uint16_t(buf.off + 1))),
                      c.code == 0xA1A4 ? 0x8001 : c.glyph)
                << std::hex << c.code;
            EXPECT_EQ(dos::peekb(buf.seg, uint16_t(buf.off + 31)), uint8_t(kanji_row(c.glyph, 15)));
        }
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(font_handle, FONT_CLOSED);  // closed by the exit handler
    EXPECT_EQ(r.open_files, 0);
}

TEST_F(TextTest, ByteOffsetOfA440Is175840) {
    // A font file holding only one glyph at 175,840: the read lands on it.
    std::filesystem::remove(dir + "/CHFONT.BIN");
    {
        std::ofstream out(dir + "/chfont.bin", std::ios::binary);
        out.seekp(175840);
        for (int i = 0; i < 32; ++i) out.put(char(0xC0 + i));
    }
    auto r = run([](int, char**) {
        start();
        FarPtr buf = dos::data_alloc(32);
        SysFontGet(buf, 0x40A4);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(dos::peekb(buf.seg, uint16_t(buf.off + i)), 0xC0 + i);
        // Past the end of the file the buffer keeps what it had.
        SysFontGet(buf, 0xFEFE);
        EXPECT_EQ(dos::peekb(buf.seg, buf.off), 0xC0);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
}

struct BufferCase {
    const char* what;
    const char* str;
    uint16_t x, y, col;
    uint16_t count;
};

// clang-format off
const BufferCase kBuffer[] = {
    {"x 13 stays at pixel 13", "\xA4\x40" "A", 13, 3, 0x0B, 3},
    {"byte-aligned touches two bytes", "\xA4\x41" "B", 16, 0, 0x05, 3},
    {"bold in a buffer, both kinds", "\xA1\x40" "k", 7, 20, 0x16, 3},
    {"colour 0 clears the glyph pixels", "\xC9\x70" "%", 31, 9, 0x10, 3},
    {"lone lead byte", "x\xA4", 2, 1, 0x0F, 2},
};
// clang-format on

const BufferCase* g_buffer;

TEST_F(TextTest, BufferStringsAtAnyPixel) {
    for (const BufferCase& each : kBuffer) {
        SCOPED_TRACE(each.what);
        g_buffer = &each;
        auto r = run([](int, char**) {
            const BufferCase& c = *g_buffer;
            start();
            fill_screen_random(1);
            Planes screen_before = screen();
            GBH g = make_gbh(12, 40, Store::Conventional);
            const uint32_t n = uint32_t(g.lx) * g.ly;
            std::mt19937 rng(c.x);
            std::array<std::vector<uint8_t>, 4> want;
            for (int k = 0; k < 4; ++k) {
                want[k].resize(n);
                for (uint32_t o = 0; o < n; ++o) dos::pokeb(plane_of(g, k), uint16_t(o), want[k][o] = uint8_t(rng()));
            }
            auto pieces = split(c.str);
            int x = c.x;
            for (const Piece& p : pieces) {
                Glyph gl = glyph_of(p.code, p.two_byte, c.col & 0x10);
                for (int row = 0; row < 16; ++row)
                    for (int px = 0; px < gl.width; ++px) {
                        if (!(gl.rows[row] >> (15 - px) & 1)) continue;
                        int xx = x + px;
                        uint32_t off = uint32_t(c.y + row) * g.lx + xx / 8;
                        for (int k = 0; k < 4; ++k) {
                            uint8_t bit = uint8_t(0x80 >> (xx % 8));
                            want[k][off] = uint8_t(c.col >> k & 1 ? want[k][off] | bit : want[k][off] & ~bit);
                        }
                    }
                x += gl.width;
            }
            EXPECT_EQ(jstr_gputs2(c.x, c.y, far_string(c.str), c.col, 3, &g), c.count);  // background ignored
            for (int k = 0; k < 4; ++k) {
                std::vector<uint8_t> got(n);
                for (uint32_t o = 0; o < n; ++o) got[o] = dos::peekb(plane_of(g, k), uint16_t(o));
                EXPECT_TRUE(got == want[k]) << "plane " << k;
            }
            EXPECT_TRUE(screen() == screen_before);
            free_gbh(g);
            return 0;
        });
        EXPECT_EQ(r.status, 0);
    }
}

// Without the font file start-up goes on; two-byte glyphs draw what the
// glyph buffer holds (nothing), and each read tries the file again.
TEST_F(TextTest, MissingFontFileLeavesTheHandleClosed) {
    std::filesystem::remove(dir + "/CHFONT.BIN");
    auto r = run([](int, char**) {
        start();
        EXPECT_EQ(font_handle, FONT_CLOSED);
        GraphicCls(0);
        EXPECT_EQ(jstr_gputs(0, 0, far_string("\xA4\x40"), 15, -1), 2);
        Planes p = screen();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(std::count(p[k].begin(), p[k].end(), 0), 0x10000);
        write_chfont(g_dir + "/chfont.bin", 5600);
        FarPtr buf = dos::data_alloc(32);
        SysFontGet(buf, 0x40A4);
        EXPECT_NE(font_handle, FONT_CLOSED);
        EXPECT_EQ(dos::peek(buf.seg, buf.off), 0x7715);  // 5495 = 1577h, high byte first
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.open_files, 0);
    EXPECT_EQ(font_handle, FONT_CLOSED);
}

}  // namespace
