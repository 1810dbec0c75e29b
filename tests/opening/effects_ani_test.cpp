// SPDX-License-Identifier: GPL-2.0-or-later
// Animation layers: frame timing, where patterns come from in the sheet,
// which layers a scene gets, and the blocks they hold.
#include <fstream>
#include <ostream>

#include "gamekit/pi_codec.h"
#include "support/effects_test_util.h"

namespace {
using namespace testsupport;
using namespace opening;

using AniTest = EffectsTest;

// A running layer of `entry` over a painted sheet, loaded now.
void start_layer(const ATPH& entry) {
    AniInfo[0] = entry;
    AniPtnBuf[0] = painted(uint16_t(entry.rx), uint16_t(entry.ry), 1);
    AniNo[0] = AniNo_F = AniFlg_P = 0;
    AniFlg = 1;
    Anitimer1[0] = timer_get();
}

// Which pattern of the layer's sheet the layer's screen area shows, or -1.
int pattern_shown(const ATPH& a, int patterns) {
    for (int p = 0; p < patterns; ++p) {
        int at = p * a.ly;
        if (area_diff(AniPtnBuf[0], at / a.ry * a.lx, at % a.ry, a.sx, a.sy, a.lx, a.ly) == 0) return p;
    }
    return -1;
}

struct Draw {
    uint32_t tick;  // after the layer was loaded
    int pattern;
    bool operator==(const Draw&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Draw& d) {
        return o << "pattern " << d.pattern << " at " << d.tick;
    }
};

// Calls Ani continuously; every draw is seen by a marker byte that the
// test puts back into the screen after each one.
std::vector<Draw> draws_until(const ATPH& a, uint32_t t0, uint32_t ticks, int patterns) {
    std::vector<Draw> seen;
    auto mark = [&] { M().vga().set_plane_byte(0, uint16_t(a.sy * 80 + a.sx), 0); };
    mark();
    while (timer_get() - t0 < ticks) {
        Ani();
        if (scr_byte(0, a.sx, a.sy) != 0) {
            seen.push_back({Anitimer1[0] - t0, pattern_shown(a, patterns)});
            mark();
        }
    }
    return seen;
}

TEST_F(AniTest, OneLayerDrawsEachFrameOneTickAfterItsWait) {
    std::vector<Draw> seen;
    run_fx([&] {
        start_layer(AniTbl[0]);
        seen = draws_until(AniTbl[0], Anitimer1[0], 560, 3);
        AniEnd();
    });
    std::vector<Draw> want = {{4, 0}, {105, 1}, {109, 2}, {140, 1}, {144, 0}, {545, 0}, {549, 0}};
    EXPECT_EQ(seen, want);
}

TEST_F(AniTest, PatternsRunDownEachColumnOfTheSheetThenRight) {
    // Four patterns of 2 x 4 in a sheet of 4 x 8: two columns of two.
    ATPH a{};
    a.ptn_num = 4;
    a.rx = 4, a.ry = 8, a.sx = 10, a.sy = 20, a.lx = 2, a.ly = 4;
    int16_t order[4] = {3, 2, 1, 0};
    std::copy(order, order + 4, a.ptnlst);
    std::vector<Draw> seen;
    run_fx([&] {
        start_layer(a);
        seen = draws_until(a, Anitimer1[0], 4, 4);
        AniEnd();
    });
    // A fourth draw may come in tick 4, if the tick falls between the loop's
    // reading of the counter and the layer's own.
    std::vector<Draw> want = {{1, 3}, {2, 2}, {3, 1}};
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<Draw>(seen.begin(), seen.begin() + 3), want);
    if (seen.size() > 3) {
        EXPECT_EQ(seen[3], (Draw{4, 0}));
    }
}

TEST_F(AniTest, PausedLayersDrawWhatIsDueAtTheirNextTurn) {
    std::vector<Draw> seen;
    run_fx([&] {
        start_layer(AniTbl[0]);
        uint32_t t0 = Anitimer1[0];
        AniFlg_P = 1;
        seen = draws_until(AniTbl[0], t0, 50, 3);
        AniFlg_P = 0;
        std::vector<Draw> after = draws_until(AniTbl[0], t0, 51, 3);
        seen.insert(seen.end(), after.begin(), after.end());
        AniEnd();
    });
    std::vector<Draw> want = {{50, 0}};
    EXPECT_EQ(seen, want);
}

TEST_F(AniTest, TableLookupIgnoresCaseAndKnowsOnlyTheFilledEntries) {
    EXPECT_EQ(AniTblNo("0001_ba0"), 0);
    EXPECT_EQ(AniTblNo("0001_Aa1"), 2);
    EXPECT_EQ(AniTblNo("0001_Ba1"), -1);
    EXPECT_EQ(AniTblNo("0001_BA"), -1);
    EXPECT_EQ(AniTblNo(""), -1);
}

// A real sheet of the table's size for `name` (e.g. "0001_Aa0.gra"), so that
// the picture loader reads it; unknown names get a small picture.
void write_sheet(const std::string& path, const std::string& file) {
    std::string name = file.substr(0, file.find('.'));
    int entry = AniTblNo(name.c_str());
    gamekit::PiPicture pic;
    pic.width = entry >= 0 ? AniTbl[entry].rx * 8 : 16;
    pic.height = entry >= 0 ? AniTbl[entry].ry : 16;
    pic.pixels.assign(size_t(pic.width) * pic.height, 3);
    std::vector<uint8_t> bytes = gamekit::encode_pi(pic);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

struct SceneCase {
    const char* scene;
    std::vector<std::string> files;  // present in the data folder
    std::vector<int> entries;        // table entry of each layer
};

// The layer list ends at the first layer file missing or unknown to the table.
TEST_F(AniTest, SceneLayersEndAtTheFirstMissingOrUnknownSheet) {
    const SceneCase cases[] = {
        {"0001_B", {"0001_Ba0.gra"}, {0}},
        {"0001_A", {"0001_Aa0.gra", "0001_Aa1.gra"}, {1, 2}},
        {"0001_B", {"0001_Ba0.gra", "0001_Ba1.gra"}, {0}},  // Ba1: no entry
        {"0001_A", {"0001_Aa1.gra"}, {}},                   // Aa0 missing
        {"XYZ", {"XYZa0.gra"}, {}},
        {"0001_B", {}, {}},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.scene);
        testsupport::TempFolder fresh;
        cfg.data_dir = fresh.path;
        for (const std::string& f : c.files) write_sheet(fresh.path + "/" + f, f);
        int layers = -1;
        std::vector<int> entries;
        uint16_t blocks = 0;
        run_fx([&] {
            uint16_t before = memblk_cnt;
            AniInit(c.scene);
            layers = AniFlg;
            blocks = uint16_t(memblk_cnt - before);
            for (int i = 0; i < AniFlg; ++i) entries.push_back(AniInfo[i].sx);
            AniEnd();
        });
        EXPECT_EQ(layers, int(c.entries.size()));
        EXPECT_EQ(blocks, 4 * c.entries.size());
        std::vector<int> want;
        for (int e : c.entries) want.push_back(AniTbl[e].sx);
        EXPECT_EQ(entries, want);
    }
}

TEST_F(AniTest, TwoLayersTakeTurnsAndARestartFreesTheOldSheetsFirst) {
    for (const char* f : {"0001_Aa0.gra", "0001_Aa1.gra"}) write_sheet(at(f), f);
    run_fx([&] {
        uint16_t before = memblk_cnt;
        AniInit("0001_A");
        uint16_t once = memblk_cnt;
        AniInit("0001_A");
        EXPECT_EQ(memblk_cnt, once);
        EXPECT_EQ(once, before + 8);
        EXPECT_EQ(AniPtnBuf[0].ly, 168);
        EXPECT_EQ(AniPtnBuf[1].ly, 144);
        std::vector<int> turns;
        for (int i = 0; i < 4; ++i) {
            turns.push_back(AniNo_F);
            Ani();
        }
        EXPECT_EQ(turns, (std::vector<int>{0, 1, 0, 1}));
        AniEnd();
        EXPECT_EQ(memblk_cnt, before);
        AniEnd();
        EXPECT_EQ(memblk_cnt, before);
        EXPECT_EQ(AniFlg, 0);
    });
}

}  // namespace
