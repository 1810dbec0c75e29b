// SPDX-License-Identifier: GPL-2.0-or-later
// The graphic file loader: onto the screen at the display start, into
// buffers at their own position, the fatal paths with their messages, the
// missing disk, and the page bracket around off-screen buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "gamekit/pi_codec.h"
#include "opening/core/core.h"
#include "opening/file/file.h"
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/memory/memory.h"
#include "pc/keyboard.h"
#include "pc/vga.h"
#include "support/run_in_machine.h"

namespace opening {
namespace {

using testsupport::MachineTest;

// A picture whose pixel colour is (x / 8 + y + seed) mod 16, with its own palette.
gamekit::PiPicture picture(int w, int h, int seed) {
    gamekit::PiPicture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels.push_back(uint8_t((x / 8 + y + seed) & 15));
    for (int c = 0; c < 16; ++c) p.palette[c] = {uint8_t(c), uint8_t((c + seed) & 15), uint8_t(15 - c)};
    return p;
}

// Plane k byte of a row of that picture (a byte holds 8 pixels of one colour).
uint8_t want_byte(int col, int y, int seed, int k) { return ((col + y + seed) >> k & 1) ? 0xFF : 0x00; }

struct GraLoad : MachineTest {
    void put(const std::string& name, const gamekit::PiPicture& p) {
        gamekit::write_bytes(at(name), gamekit::encode_pi(p));
    }
};

TEST_F(GraLoad, BothPagesOfTheScreenFromTheDisplayStart) {
    put("0001_B.gra", picture(640, 400, 1));
    put("0001_A.gra", picture(640, 400, 2));
    uint8_t pal_b[16][3], pal_a[16][3];
    std::array<int, 3> dac_before{}, dac_after{};
    pc::Machine* m = nullptr;
    run([&] {
        gInit();
        screen_init();
        m = &pc::Machine::current();
        for (int k = 0; k < 3; ++k) dac_before[k] = m->vga().dac(7, k);
        GdcScrollset(400);
        EXPECT_EQ(gGraLoad(&Pi_VRAM_header, "0001_B", 0, {}, nullptr), 0);
        std::memcpy(pal_b, Pi_VRAM_header.pal, 48);
        write_chg(1);
        GdcScrollset(0);
        EXPECT_EQ(gGraLoad(&Pi_VRAM_header, "0001_A", 0, {}, nullptr), 0);
        std::memcpy(pal_a, Pi_VRAM_header.pal, 48);
        write_chg(0);
        for (int k = 0; k < 3; ++k) dac_after[k] = m->vga().dac(7, k);
        EXPECT_EQ(memblk_cnt, 0);  // the work buffer went back
        for (int k = 0; k < 4; ++k)
            for (int line : {0, 399, 400, 799})
                for (int col : {0, 79}) {
                    bool lower = line >= 400;
                    ASSERT_EQ(m->vga().plane_byte(k, uint16_t(line * 80 + col)),
                              want_byte(col, line - (lower ? 400 : 0), lower ? 1 : 2, k))
                        << "plane " << k << " line " << line << " byte " << col;
                }
    });
    expect_clean();
    EXPECT_EQ(pal_b[3][1], 4);
    EXPECT_EQ(pal_a[3][1], 5);
    EXPECT_EQ(dac_before, dac_after);  // the hardware palette is not touched
}

TEST_F(GraLoad, BufferAtItsOwnPosition) {
    put("ms_cur.gra", picture(32, 8, 3));
    run([&] {
        for (int at : {0, 1}) {
            GBH g{};
            gGbhAlloc(&g, 8, 12);
            for (uint16_t s : {g.pb, g.pr, g.pg, g.pe}) dos::_fmemset(FarPtr(s, 0), 0x5A, 8 * 12);
            g.sx = uint16_t(at * 16), g.sy = uint16_t(at * 3);
            EXPECT_EQ(gGraLoad(&g, "ms_cur", 0, {}, nullptr), 0);
            EXPECT_EQ(g.pal[2][2], 13);
            uint16_t segs[4] = {g.pb, g.pr, g.pg, g.pe};
            for (int k = 0; k < 4; ++k)
                for (int y = 0; y < 12; ++y)
                    for (int col = 0; col < 8; ++col) {
                        int py = y - g.sy, pc = col - g.sx / 8;
                        bool in = py >= 0 && py < 8 && pc >= 0 && pc < 4;
                        ASSERT_EQ(dos::peekb(segs[k], uint16_t(y * 8 + col)), in ? want_byte(pc, py, 3, k) : 0x5A)
                            << "at " << at << " plane " << k << " row " << y << " byte " << col;
                    }
            gGbhFree(&g);
        }
    });
    expect_clean();
}

TEST_F(GraLoad, OffScreenBufferBracketedByPageZero) {
    put("sheet.gra", picture(64, 16, 4));
    run([&] {
        gInit();
        screen_init();
        GBH g{};
        gGbhAlloc2(&g, 8, 16);
        ASSERT_NE(g.v_flg, 0);
        EXPECT_EQ(gGraLoad(&g, "sheet", 0, {}, nullptr), 0);
        EXPECT_EQ(write_vbank, 0);
        EXPECT_EQ(Pi_VRAM_header.pb, 0xA800);
        EXPECT_EQ(Pi_VRAM_header.lx, 80);
        EXPECT_EQ(dos::peekb(g.pg, 8 * 15 + 7), want_byte(7, 15, 4, 2));
        gGbhFree2(&g);
    });
    expect_clean();
}

// A buffer in off-screen memory that is not the first block (whose A800h
// marks the screen) gets the picture in the library's own store; video
// memory, which those segments would reach on this adapter, stays as it was.
TEST_F(GraLoad, OffScreenBufferHoldsThePictureApartFromVideoMemory) {
    put("sheet.gra", picture(64, 16, 4));
    int wrong = -1, screen_touched = -1;
    run([&] {
        gInit();
        screen_init();
        uint16_t first = VramAlloc(16);
        GBH g{};
        gGbhAlloc2(&g, 8, 16);
        ASSERT_EQ(g.pb, 0xA801);
        EXPECT_EQ(gGraLoad(&g, "sheet", 0, {}, nullptr), 0);
        wrong = 0;
        // clang-format off
        for (int k = 0; k < 4; ++k)
            for (int y = 0; y < 16; ++y)
                for (int col = 0; col < 8; ++col)
                    wrong += plane_peekb(k == 0 ? g.pb : k == 1 ? g.pr : k == 2 ? g.pg : g.pe,
                                         uint16_t(y * 8 + col)) != want_byte(col, y, 4, k);
        // clang-format on
        pc::Vga& v = pc::Machine::current().vga();
        screen_touched = 0;
        for (int k = 0; k < 4; ++k)
            for (uint32_t o = 0; o < 0x10000; ++o) screen_touched += v.plane_byte(k, uint16_t(o)) != 0;
        // And the other way round: the window's bytes are not the store's.
        dos::pokeb(g.pr, 0, uint8_t(~plane_peekb(g.pr, 0)));
        EXPECT_EQ(plane_peekb(g.pr, 0), want_byte(0, 0, 4, 1));
        gGbhFree2(&g);
        VramFree(first);
    });
    expect_clean();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(screen_touched, 0);
}

TEST_F(GraLoad, DiskNotInTheDriveComesBack) {
    run([&] {
        harddisk = 0;
        const char table[] = "PIC.GRA\0C";
        File_PathTbl = Farmalloc(sizeof table);
        dos::far_write(File_PathTbl, table, sizeof table);
        GBH g{};
        gGbhAlloc(&g, 2, 4);
        uint16_t blocks = memblk_cnt;
        EXPECT_EQ(gGraLoad(&g, "pic", 0, {}, nullptr), 'C');
        EXPECT_EQ(memblk_cnt, blocks);
        gGbhFree(&g);
        Farfree(File_PathTbl);
    });
    expect_clean();
}

TEST_F(GraLoad, FatalPaths) {
    gamekit::PiPicture p = picture(16, 4, 0);
    std::vector<uint8_t> eight = gamekit::encode_pi(p);
    gamekit::PiInfo info;
    std::string error;
    ASSERT_TRUE(gamekit::read_pi_info(eight, &info, &error));
    eight[info.data_offset - 48 - 4 - 2 - 4 - 1] = 8;  // the planes byte
    gamekit::write_bytes(at("EIGHT.gra"), eight);
    struct Case {
        std::string name, message;
    };
    for (const Case& c : {Case{"NOPE", "\r\nGraphic file load error. [.\\NOPE.gra:ret=2]"},
                          Case{"EIGHT", "\r\nGraphic file load error. [.\\EIGHT.gra:ret=-32]"},
                          Case{std::string(91, 'L'), "\r\nCan't file open. [" + std::string(91, 'L') + ".gra]"},
                          Case{std::string(200, 'L'), "\r\nCan't file open. [" + std::string(200, 'L') + ".gra]"}}) {
        SCOPED_TRACE(c.name);
        run([&] {
            GBH g{};
            gGbhAlloc(&g, 2, 4);
            gGraLoad(&g, c.name.c_str(), 0, {}, nullptr);
            ADD_FAILURE() << "returned";
        });
        expect_fatal(c.message);
    }
}

// The disk prompt under the screen descriptor's black palette: its text is
// shown white on black, in its place at the top left, while it waits; once
// answered (Enter, there being no mouse driver) and the disk is in, both
// colours are the palette's again.
TEST_F(GraLoad, DiskPromptIsReadableWhileItWaits) {
    cfg.drive_b = floppy.path;
    std::vector<uint8_t> shown;
    int width = 0, height = 0;
    std::array<int, 6> during{}, after{};
    const std::string picture_file = "PIC.GRA";
    std::vector<uint8_t> bytes = gamekit::encode_pi(picture(16, 4, 1));
    auto dac_of = [](pc::Machine& m, std::array<int, 6>& out) {
        for (int k = 0; k < 3; ++k) {
            out[size_t(k)] = m.vga().dac(16 + 7, k);  // index i is shown by DAC entry 16 + i
            out[size_t(3 + k)] = m.vga().dac(16 + 0, k);
        }
    };
    run([&] {
        gInit();
        screen_init();
        harddisk = 0;
        const char table[] = "PIC.GRA\0C";
        File_PathTbl = Farmalloc(sizeof table);
        dos::far_write(File_PathTbl, table, sizeof table);
        pc::Machine& m = pc::Machine::current();
        m.schedule(m.now() + 100 * pc::kMilli, [&] {
            m.vga().render(shown, width, height);
            dac_of(m, during);
        });
        m.schedule(m.now() + 200 * pc::kMilli, [&] {
            gamekit::write_bytes(floppy.path + "/" + picture_file, bytes);
            m.keyboard().host_key(*pc::find_key("Enter"), true);
        });
        m.schedule(m.now() + 250 * pc::kMilli, [&] { m.keyboard().host_key(*pc::find_key("Enter"), false); });
        GBH g{};
        gGbhAlloc(&g, 2, 4);
        gGLoad(&g, "pic", 0, {}, nullptr);
        dac_of(m, after);
        gGbhFree(&g);
        Farfree(File_PathTbl);
    });
    EXPECT_EQ(result.status, 0) << console;
    EXPECT_EQ(console.substr(0, 2), "C ");  // asked once
    ASSERT_EQ(width, 640);
    EXPECT_EQ(during, (std::array<int, 6>{60, 60, 60, 0, 0, 0}));  // colour code 0FFFh: the library's white
    EXPECT_EQ(after, (std::array<int, 6>{}));                      // the descriptor's palette: black
    // The "C" of the prompt in the first text cell, white on black.
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = &shown[(size_t(y) * 640 + x) * 3];
            int want = pc::Vga::glyph('C')[y] & (0x80 >> x) ? (60 << 2 | 60 >> 4) : 0;
            wrong += p[0] != want || p[1] != want || p[2] != want;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace opening
