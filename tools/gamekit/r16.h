// SPDX-License-Identifier: GPL-2.0-or-later
// INSTALL.R16: the set-up program's 640x480 16-colour background, stored as
// a 256-entry DAC palette and four run-length packed bit planes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gamekit {

constexpr int kR16Width = 640;
constexpr int kR16Height = 480;
constexpr size_t kR16PlaneBytes = kR16Width * kR16Height / 8;  // 38400
constexpr size_t kR16HeaderBytes = 780;                        // signature, version, palette, 4 sizes
constexpr uint16_t kR16Signature = 0x653E;
constexpr uint16_t kR16Version = 8;

// The DAC entry each colour index shows through the palette registers that
// the BIOS sets for mode 12h.
inline constexpr uint8_t kDefaultPaletteRegisters[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// 6-bit DAC component <-> 8-bit component, both rounded to nearest; the
// round trip 6 -> 8 -> 6 is exact.
inline uint8_t dac_from_8bit(uint8_t c) { return uint8_t((c * 63 + 127) / 255); }
inline uint8_t dac_to_8bit(uint8_t v) { return uint8_t((v * 255 + 31) / 63); }

// A 640x480 picture of colour indices 0-15 with its 16 colours (8-bit).
struct IndexedPicture {
    std::vector<uint8_t> pixels;  // kR16Width * kR16Height, rows top first
    std::array<Rgb, 16> colours{};
};

// Run-length packing: blocks "c + c literal bytes" (c 1-127), "0x80+n + v"
// (v n times, n 1-127) and "0x80 + v" (v 256 times). rle_pack finds the
// shortest packing; rle_pack_greedy is the plain one-pass packer.
std::vector<uint8_t> rle_pack(const uint8_t* data, size_t n);
std::vector<uint8_t> rle_pack_greedy(const uint8_t* data, size_t n);
// Unpacks `n` packed bytes, which must give exactly `out_size` bytes.
bool rle_unpack(const uint8_t* src, size_t n, uint8_t* dst, size_t out_size, std::string* error);

// The whole file. Fails only when a plane does not pack into 38400 bytes.
bool encode_r16(const IndexedPicture& pic, std::vector<uint8_t>* file, std::string* error);
// Reads a file; colours are those the indices show under the default
// palette registers. `dac` (optional) receives the 768 palette bytes.
bool decode_r16(const uint8_t* data, size_t n, IndexedPicture* pic, std::array<uint8_t, 768>* dac, std::string* error);

// Turns an RGB picture of at most 16 colours (compared as 6-bit DAC values)
// into indices. With `palette` (its colours in index order) every colour
// must be one of them; without, indices go darkest colour first.
bool index_colours(int width, int height, const std::vector<uint8_t>& rgb, const std::vector<Rgb>* palette,
                   IndexedPicture* pic, std::string* error);

}  // namespace gamekit
