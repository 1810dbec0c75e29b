// SPDX-License-Identifier: GPL-2.0-or-later
// `vor2-kit game-ini DIR [--device N] [--port HEX] [--irq N] [--dma N]`: shows
// the settings file's fields, and sets those given. GAME.INI is four
// little-endian 16-bit words (device code, Sound Blaster port, IRQ, DMA);
// every byte the command does not set keeps its value, and the file is
// written whole.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gamekit/command.h"
#include "host/atomic_file.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

namespace fs = std::filesystem;

const char* const kDevices[] = {"NONE",          "PC SPEAKER", "ADLIB MUSIC CARD",
                                "SOUND BLASTER", "ROLAND GS",  "SB + ROLAND GS"};

struct Field {
    const char* option;
    const char* name;
    std::vector<unsigned> values;  // the values the programs know
    bool hex;
};
const Field kFields[4] = {
    {"--device", "device", {0, 1, 2, 3, 4, 5}, false},
    {"--port", "port", {0x210, 0x220, 0x230, 0x240}, true},
    {"--irq", "irq", {2, 5, 7}, false},
    {"--dma", "dma", {0, 1, 3}, false},
};

// DOS names match without regard to case: the folder's GAME.INI, however spelt.
std::string settings_path(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(platform::utf8_path(dir), ec))
        if (strcasecmp(platform::utf8(e.path().filename()).c_str(), "GAME.INI") == 0) return platform::utf8(e.path());
    return dir + "/GAME.INI";
}

bool parse_value(const Field& f, const std::string& text, unsigned* out) {
    // stoul takes a 0x prefix in base 16, so for the port both 220 and 0x220 fit the limit and
    // give the same value.
    if (text.empty() || text.size() > 6) return false;
    size_t used = 0;
    unsigned long v;
    try {
        v = std::stoul(text, &used, f.hex ? 16 : 10);
    } catch (...) {
        return false;
    }
    // stoul stops at the first character it cannot use, so 5x would pass as 5 without this test.
    if (used != text.size()) return false;
    for (unsigned ok : f.values)
        if (v == ok) return *out = ok, true;
    return false;
}

// Prints values in the base parse_value reads, so 0x220 is listed as 220 and can be typed back as
// shown.
std::string allowed(const Field& f) {
    std::string s;
    for (unsigned v : f.values) {
        char buf[16];
        std::snprintf(buf, sizeof buf, f.hex ? "%X" : "%u", v);
        s += (s.empty() ? "" : ", ") + std::string(buf);
    }
    return s;
}

void print_fields(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8)
        std::printf("%s (%zu byte%s, of the 8 the set-up writes):\n", shown(path).c_str(), bytes.size(),
                    bytes.size() == 1 ? "" : "s");
    else std::printf("%s:\n", shown(path).c_str());
    // Words 1-3 hold the Sound Blaster's settings, for device codes 3 and 5.
    const bool sound_blaster = bytes.size() >= 2 && (bytes[0] == 3 || bytes[0] == 5) && bytes[1] == 0;
    for (int i = 0; i < 4; ++i) {
        const Field& f = kFields[i];
        if (bytes.size() < size_t(2 * i + 2)) {
            std::printf("  %-7s (not in the file)\n", f.name);
            continue;
        }
        unsigned v = bytes[size_t(2 * i)] | unsigned(bytes[size_t(2 * i + 1)]) << 8;
        if (f.hex) std::printf("  %-7s %Xh", f.name, v);
        else std::printf("  %-7s %u", f.name, v);
        if (i == 0) {
            std::printf("  %s", v < 6 ? kDevices[v] : "(not a device code)");
            if (v == 4 || v == 5) std::printf(": the opening plays the CD music; the set-up menu does not offer it");
        } else if (!sound_blaster) {
            std::printf("  (not used by this device)");
        } else if (std::find(f.values.begin(), f.values.end(), v) == f.values.end()) {
            std::printf("  (not a value the set-up program writes)");
        }
        std::printf("\n");
    }
}

}  // namespace

int game_ini_command(const std::vector<std::string>& args) {
    std::string dir;
    std::optional<unsigned> set[4];
    for (size_t i = 0; i < args.size(); ++i) {
        const Field* field = nullptr;
        for (const Field& f : kFields)
            if (args[i] == f.option) field = &f;
        if (!field) {
            if (!dir.empty() || args[i].rfind("--", 0) == 0)
                return usage_error("game-ini", "unexpected '" + args[i] + "'");
            dir = args[i];
            continue;
        }
        unsigned v;
        if (i + 1 == args.size() || !parse_value(*field, args[i + 1], &v))
            return usage_error("game-ini", std::string(field->option) + " takes one of " + allowed(*field) +
                                               (field->hex ? " (hexadecimal)" : ""));
        set[field - kFields] = v;
        ++i;
    }
    if (dir.empty()) return usage_error("game-ini", "needs the game folder");
    std::error_code ec;
    if (!fs::is_directory(platform::utf8_path(dir), ec)) {
        say("game-ini", dir + " is not a folder");
        return 1;
    }
    const std::string path = settings_path(dir);
    std::ifstream in(platform::utf8_path(path), std::ios::binary);
    const bool found = in.is_open();
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();                      // Windows replaces no file that is open without sharing its deletion
    if (!found) bytes.assign(8, 0);  // a new file: as a fresh installation has it
    bool changes = false;
    for (int i = 0; i < 4; ++i) {
        if (!set[i]) continue;
        changes = true;
        if (bytes.size() < size_t(2 * i + 2)) bytes.resize(size_t(2 * i + 2), 0);
        bytes[size_t(2 * i)] = uint8_t(*set[i]);
        bytes[size_t(2 * i + 1)] = uint8_t(*set[i] >> 8);
    }
    if (!changes) {
        if (!found) {
            say("game-ini", path + ": not there; the opening reads device 0 (NONE) and the set-up program needs it");
            return 1;
        }
        print_fields(path, bytes);
        return 0;
    }
    std::string error;
    if (!write_inside(dir, path, bytes.data(), bytes.size(), &error)) {
        say("game-ini", error);
        return 1;
    }
    print_fields(path, bytes);
    return 0;
}

}  // namespace gamekit
