// SPDX-License-Identifier: GPL-2.0-or-later
// What the opening's front end says of a disc: the music plays from the CD
// only with device code 4 or 5 in GAME.INI.
#include "opening/disc_hint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

TEST(DiscHint, OnlyDeviceCodesFourAndFivePlayTheDiscsMusic) {
    const struct {
        const char* file;  // GAME.INI's name in the folder; null: none
        std::vector<char> bytes;
        int device;
        bool hint;
        const char* says;  // what the hint says GAME.INI holds
    } cases[] = {
        {nullptr, {}, -1, true, "there is no GAME.INI (device 0)"},
        {"GAME.INI", {}, -1, true, "GAME.INI is 0 bytes long, too short for its device code"},
        {"GAME.INI", {0}, -1, true, "GAME.INI is 1 byte long, too short for its device code"},
        {"GAME.INI", {0, 0}, 0, true, "GAME.INI holds device code 0"},
        {"game.ini", {3, 0, 0x20, 2}, 3, true, "GAME.INI holds device code 3"},
        {"GAME.INI", {4, 0}, 4, false, ""},
        {"Game.Ini", {5, 0}, 5, false, ""},
        {"GAME.INI", {4, 1}, 0x104, true, "GAME.INI holds device code 260"},
    };
    for (const auto& c : cases) {
        testsupport::TempFolder dir;
        if (c.file) std::ofstream(dir.path + "/" + c.file).write(c.bytes.data(), std::streamsize(c.bytes.size()));
        SCOPED_TRACE(c.device);
        EXPECT_EQ(opening::game_ini_device(dir.path), c.device);
        std::string hint = opening::disc_hint(dir.path);
        EXPECT_EQ(hint.empty(), !c.hint) << hint;
        if (c.hint) {
            EXPECT_NE(hint.find("plays CD music only with device code 4 or 5 in GAME.INI"), std::string::npos);
            EXPECT_NE(hint.find("vor2-kit game-ini " + dir.path + " --device 4"), std::string::npos) << hint;
            EXPECT_NE(hint.find(c.says), std::string::npos) << hint;
        }
    }
}

// The window's note names the devices whose music driver is skipped; the
// switch sets word 0 to 4 in the file under its own spelling, keeping every
// other byte, or makes a fresh installation's file.
TEST(DiscHint, TheWindowsNoteAndTheSwitchToTheCdMusic) {
    const struct {
        const char* file;  // null: none
        std::vector<char> bytes;
        const char* note;  // "" for none
        std::vector<char> after;
    } cases[] = {
        {nullptr, {}, "", {4, 0, 0, 0, 0, 0, 0, 0}},
        {"GAME.INI", {0}, "", {4, 0}},
        {"GAME.INI", {0, 0}, "", {4, 0}},
        {"GAME.INI", {1, 0}, "asks for PC SPEAKER", {4, 0}},
        {"Game.Ini", {2, 0, 7, 7}, "asks for ADLIB MUSIC CARD", {4, 0, 7, 7}},
        {"game.ini", {3, 0, 0x20, 2, 5, 0, 1, 0, 'x'}, "asks for SOUND BLASTER", {4, 0, 0x20, 2, 5, 0, 1, 0, 'x'}},
        {"GAME.INI", {5, 0, 0x20, 2}, "", {4, 0, 0x20, 2}},
    };
    for (const auto& c : cases) {
        testsupport::TempFolder dir;
        const std::string name = dir.path + "/" + (c.file ? c.file : "GAME.INI");
        if (c.file) std::ofstream(name).write(c.bytes.data(), std::streamsize(c.bytes.size()));
        SCOPED_TRACE(c.note);
        std::string note = opening::music_note(dir.path);
        EXPECT_EQ(note.empty(), !*c.note) << note;
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
        std::string error;
        ASSERT_TRUE(opening::switch_to_cd_music(dir.path, &error)) << error;
        std::ifstream in(name, std::ios::binary);
        EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}), c.after);
        EXPECT_EQ(opening::music_note(dir.path), "");
    }
    // A folder that is not there: false, and why.
    testsupport::TempFolder dir;
    std::string error;
    EXPECT_FALSE(opening::switch_to_cd_music(dir.path + "/gone", &error));
    EXPECT_NE(error.find(dir.path + "/gone/GAME.INI"), std::string::npos) << error;
}

}  // namespace
