// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the set-up picture reader: it must refuse or
// decode, never crash or read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gamekit/r16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gamekit::IndexedPicture pic;
    std::array<uint8_t, 768> dac;
    std::string error;
    if (gamekit::decode_r16(data, size, &pic, &dac, &error) && pic.pixels.size() != 640u * 480u) __builtin_trap();
    uint8_t plane[512];
    gamekit::rle_unpack(data, size, plane, sizeof plane, &error);
    return 0;
}
