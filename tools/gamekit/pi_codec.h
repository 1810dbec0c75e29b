// SPDX-License-Identifier: GPL-2.0-or-later
// Pi pictures (".gra"): the encoder, the header reader, and decoding through
// the opening's own decoder on a machine.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamekit {

constexpr int kPiMinWidth = 8;  // the decoder writes whole bytes of 8 pixels
constexpr int kPiMaxWidth = 640;

// A 16-colour picture: colour indices and 4-bit palette components.
struct PiPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;                       // width * height, rows top first
    std::array<std::array<uint8_t, 3>, 16> palette{};  // red, green, blue, 0-15
    bool default_palette = false;                      // mode bit 7: no palette in the file, the default one
    std::string comment;
};

// How the encoder chooses its codes. `greedy` takes the longest copy at every
// step; `best` also searches the cheapest sequence of copies and raw pairs
// and keeps whichever of the two is shorter.
enum class PiParse {
    greedy,
    best
};

// The whole file. The picture must be 8-640 pixels wide and 1-65535 high.
std::vector<uint8_t> encode_pi(const PiPicture& pic, PiParse parse = PiParse::best);

// The header fields of a file.
struct PiInfo {
    int width = 0, height = 0;
    int planes = 0;
    bool default_palette = false;
    std::array<std::array<uint8_t, 3>, 16> palette{};
    std::string comment;
    size_t data_offset = 0;  // where the bit stream starts
};
bool read_pi_info(const std::vector<uint8_t>& file, PiInfo* info, std::string* error);

// Decodes with the opening's decoder (into a buffer on a machine). Pictures
// 8-640 pixels wide whose planes fit 64 KB (819 lines at 640).
bool decode_pi(const std::vector<uint8_t>& file, PiPicture* pic, std::string* error);

}  // namespace gamekit
