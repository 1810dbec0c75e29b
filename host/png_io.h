// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files through libpng: 8-bit RGB out, and any PNG in as 8-bit RGB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows top first
};

// Writes atomically (a temporary file renamed over the target). False and a
// message in *error on failure.
bool write_png(const std::string& path, const RgbImage& img, std::string* error);
// Reads any PNG (palette, grey, alpha dropped) as RGB.
bool read_png(const std::string& path, RgbImage* img, std::string* error);

}  // namespace host
