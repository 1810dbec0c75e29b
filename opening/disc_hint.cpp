// SPDX-License-Identifier: GPL-2.0-or-later
#include "opening/disc_hint.h"

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/atomic_file.h"
#include "platform/host_files.h"

namespace opening {

namespace {

// GAME.INI of `dir`, spelt as it is (or "" when there is none): the usual
// spellings first, so that a game folder of thousands of files is not read
// through for it.
std::filesystem::path game_ini(const std::string& dir) {
    std::error_code ec;
    for (const char* name : {"GAME.INI", "game.ini"})
        if (std::filesystem::exists(platform::utf8_path(dir + "/" + name), ec))
            return platform::utf8_path(dir + "/" + name);
    for (const auto& e : std::filesystem::directory_iterator(platform::utf8_path(dir), ec))
        if (strcasecmp(platform::utf8(e.path().filename()).c_str(), "GAME.INI") == 0) return e.path();
    return {};
}

}  // namespace

int game_ini_device(const std::string& dir) {
    std::filesystem::path ini = game_ini(dir);
    if (ini.empty()) return -1;
    std::ifstream f(ini, std::ios::binary);
    unsigned char w[2];
    if (!f.read(reinterpret_cast<char*>(w), 2)) return -1;
    return w[0] | w[1] << 8;
}

namespace {

// The size of the folder's GAME.INI, or -1 when there is none.
long game_ini_size(const std::string& dir) {
    std::filesystem::path ini = game_ini(dir);
    if (ini.empty()) return -1;
    std::error_code ec;
    auto size = std::filesystem::file_size(ini, ec);
    return ec ? 0 : long(size);
}

}  // namespace

std::string disc_hint(const std::string& dir) {
    int device = game_ini_device(dir);
    if (device == 4 || device == 5) return "";
    std::string held = "GAME.INI holds device code " + std::to_string(device);
    if (device < 0) {
        long size = game_ini_size(dir);
        held = size < 0 ? "there is no GAME.INI (device 0)"
                        : "GAME.INI is " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                              " long, too short for its device code (read as device 0)";
    }
    return "the opening plays CD music only with device code 4 or 5 in GAME.INI, and " + held +
           " (the set-up menu offers 0 to 3); for the music: vor2-kit game-ini " + dir + " --device 4";
}

std::string music_note(const std::string& dir) {
    static const char* const kDevices[] = {"PC SPEAKER", "ADLIB MUSIC CARD", "SOUND BLASTER"};
    int device = game_ini_device(dir);
    if (device < 1 || device > 3) return "";
    return std::string("no music: GAME.INI asks for ") + kDevices[device - 1] +
           ", whose music driver is not part of this system";
}

bool switch_to_cd_music(const std::string& dir, std::string* error) {
    std::filesystem::path ini = game_ini(dir);
    std::vector<uint8_t> bytes(8, 0);
    if (!ini.empty()) {
        std::ifstream f(ini, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (!f.is_open() || f.bad()) return *error = "cannot read " + platform::utf8(ini), false;
        if (bytes.size() < 2) bytes.resize(2, 0);
    } else {
        ini = platform::utf8_path(dir + "/GAME.INI");
    }
    bytes[0] = 4, bytes[1] = 0;
    return host::write_file_atomic(platform::utf8(ini), bytes.data(), bytes.size(), error);
}

}  // namespace opening
