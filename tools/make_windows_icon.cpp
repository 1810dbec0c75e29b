// SPDX-License-Identifier: GPL-2.0-or-later
// make_windows_icon OUT.ico: the programs' icon (host/icon.cpp) as a Windows
// icon file at the sizes Explorer and the task bar ask for, each a 32-bit
// bitmap with its alpha. A build-machine tool of the Windows build: the
// file goes into every program as its icon resource.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/icon.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 256};

void put16(std::vector<uint8_t>& o, unsigned v) { o.push_back(uint8_t(v)), o.push_back(uint8_t(v >> 8)); }
void put32(std::vector<uint8_t>& o, uint32_t v) { put16(o, v & 0xFFFF), put16(o, v >> 16); }

// One image of the file: a bitmap header of twice the height (the colour
// rows, then the transparency mask's), rows bottom up, BGRA, then the mask.
std::vector<uint8_t> bitmap(int size) {
    std::vector<uint8_t> px = host::draw_icon(size), o;
    const unsigned mask_row = unsigned((size + 31) / 32 * 4);
    put32(o, 40), put32(o, uint32_t(size)), put32(o, uint32_t(size * 2));
    put16(o, 1), put16(o, 32), put32(o, 0);
    put32(o, uint32_t(size * size * 4) + mask_row * unsigned(size));
    put32(o, 0), put32(o, 0), put32(o, 0), put32(o, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &px[(size_t(y) * size_t(size) + size_t(x)) * 4];
            o.push_back(p[2]), o.push_back(p[1]), o.push_back(p[0]), o.push_back(p[3]);
        }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(mask_row, 0);
        for (int x = 0; x < size; ++x)
            if (px[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3] == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        o.insert(o.end(), row.begin(), row.end());
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_windows_icon OUT.ico\n");
        return 2;
    }
    constexpr unsigned kCount = sizeof kSizes / sizeof kSizes[0];
    std::vector<uint8_t> file, images;
    put16(file, 0), put16(file, 1), put16(file, kCount);
    uint32_t offset = 6 + 16 * kCount;
    for (int size : kSizes) {
        std::vector<uint8_t> b = bitmap(size);
        file.push_back(uint8_t(size == 256 ? 0 : size)), file.push_back(uint8_t(size == 256 ? 0 : size));
        file.push_back(0), file.push_back(0);
        put16(file, 1), put16(file, 32), put32(file, uint32_t(b.size())), put32(file, offset);
        offset += uint32_t(b.size());
        images.insert(images.end(), b.begin(), b.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    std::FILE* f = std::fopen(argv[1], "wb");
    bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
