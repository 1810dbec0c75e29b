// SPDX-License-Identifier: GPL-2.0-or-later
// What the opening's front end says of a disc: the music plays from the CD
// only with device code 4 or 5 in GAME.INI.
#include "opening/disc_hint.h"

#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace
