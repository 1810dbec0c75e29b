#include "opening/disc_hint.h"

#include <strings.h>

#include <filesystem>
#include <fstream>

namespace opening {

int game_ini_device(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (strcasecmp(e.path().filename().c_str(), "GAME.INI") != 0) continue;
        std::ifstream f(e.path(), std::ios::binary);
        unsigned char w[2];
        if (!f.read(reinterpret_cast<char*>(w), 2)) return -1;
        return w[0] | w[1] << 8;
    }
    return -1;
}

std::string disc_hint(const std::string& dir) {
    int device = game_ini_device(dir);
    if (device == 4 || device == 5) return "";
    std::string held = device < 0 ? "there is no GAME.INI (device 0)" : "GAME.INI holds device code " + std::to_string(device);
    return "the opening plays CD music only with device code 4 or 5 in GAME.INI, and " + held +
           " (the set-up menu offers 0 to 3); for the music: vor2-kit game-ini " + dir + " --device 4";
}

}  // namespace opening
