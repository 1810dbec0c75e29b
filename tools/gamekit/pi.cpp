// SPDX-License-Identifier: GPL-2.0-or-later
// vor2-kit pi: PNG to Pi picture (".gra") and back, and what a file's header says.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "gamekit/command.h"
#include "gamekit/pi_codec.h"
#include "host/atomic_file.h"
#include "host/png_io.h"
#include "opening/image/image.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

// Rounds to the nearest of 16 levels: 8 gives 247 / 255 = 0 and 9 gives 262 / 255 = 1. A multiple
// of 17 maps back exactly, so colours written by decode survive another encode.
uint8_t to4(uint8_t c) { return uint8_t((c * 15 + 127) / 255); }

int fail(const std::string& file, const std::string& what) {
    say("pi", file + ": " + what);
    return 1;
}

bool read_whole(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream in(platform::utf8_path(path), std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Colours rounded to 4 bits per component; indices in order of first
// appearance, or the default palette's.
bool index_picture(const host::RgbImage& img, bool default_palette, PiPicture* pic, std::string* error) {
    if (img.width < kPiMinWidth || img.width > kPiMaxWidth || img.height < 1 || img.height > 65535) {
        *error = "picture is " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                 ", must be 8-640 pixels wide (the game writes whole bytes) and 1-65535 high";
        return false;
    }
    pic->width = img.width;
    pic->height = img.height;
    pic->default_palette = default_palette;
    pic->pixels.resize(size_t(img.width) * img.height);
    std::map<uint32_t, int> index;
    if (default_palette)
        for (int c = 15; c >= 0; --c)  // the first of equal entries wins (0 over 8)
            index[uint32_t(opening::DFTPAL[c][0]) << 8 | opening::DFTPAL[c][1] << 4 | opening::DFTPAL[c][2]] = c;
    for (size_t i = 0; i < pic->pixels.size(); ++i) {
        const uint8_t* px = &img.rgb[i * 3];
        uint8_t r = to4(px[0]), g = to4(px[1]), b = to4(px[2]);
        uint32_t key = uint32_t(r) << 8 | g << 4 | b;
        auto it = index.find(key);
        if (it == index.end()) {
            char where[96];
            std::snprintf(where, sizeof where, "colour %02X%02X%02X at (%zu, %zu) ", px[0], px[1], px[2], i % img.width,
                          i / img.width);
            if (default_palette) {
                *error = std::string(where) + "is not one of the default palette's";
                return false;
            }
            if (index.size() == 16) {
                *error = std::string(where) + "is a 17th colour (at most 16, counted at 4 bits per component)";
                return false;
            }
            int c = int(index.size());
            pic->palette[c] = {r, g, b};
            it = index.emplace(key, c).first;
        }
        pic->pixels[i] = uint8_t(it->second);
    }
    return true;
}

int encode_command(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool dft = false;
    for (const std::string& a : args) {
        if (a == "--default-palette") dft = true;
        else files.push_back(a);
    }
    if (files.size() != 2) return usage_error("pi", "encode needs IN.png and OUT.gra");
    if (int status = refuse_clashes("pi", {files[0]}, {files[1]})) return status;
    std::string error;
    host::RgbImage img;
    PiPicture pic;
    if (!host::read_png(files[0], &img, &error) || !index_picture(img, dft, &pic, &error)) return fail(files[0], error);
    std::vector<uint8_t> file = encode_pi(pic);
    if (!host::write_file_atomic(files[1], file.data(), file.size(), &error)) return fail(files[1], error);
    return 0;
}

bool load(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
    if (read_whole(path, data)) return true;
    *error = "cannot read the file";
    return false;
}

int decode_command(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error("pi", "decode needs IN.gra and OUT.png");
    if (int status = refuse_clashes("pi", {args[0]}, {args[1]})) return status;
    std::string error;
    std::vector<uint8_t> data;
    PiPicture pic;
    if (!load(args[0], &data, &error) || !decode_pi(data, &pic, &error)) return fail(args[0], error);
    host::RgbImage img;
    img.width = pic.width;
    img.height = pic.height;
    img.rgb.resize(pic.pixels.size() * 3);
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        for (int k = 0; k < 3; ++k) img.rgb[i * 3 + k] = uint8_t(pic.palette[pic.pixels[i]][k] * 17);
    if (!host::write_png(args[1], img, &error)) return fail(args[1], error);
    return 0;
}

int info_command(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage_error("pi", "info needs IN.gra");
    std::string error;
    std::vector<uint8_t> data;
    PiInfo info;
    // Only the header is parsed, so this also describes files that decode refuses, such as those
    // with another number of bits per pixel.
    if (!load(args[0], &data, &error) || !read_pi_info(data, &info, &error)) return fail(args[0], error);
    std::printf("size: %dx%d, %d bits per pixel\n", info.width, info.height, info.planes);
    std::printf("palette:%s", info.default_palette ? " default" : "");
    for (auto& e : info.palette) std::printf(" %X%X%X", e[0], e[1], e[2]);
    std::printf("\ncomment: ");
    // Control characters and bytes outside ASCII are shown as dots, so a comment in another
    // encoding cannot upset the terminal.
    for (char c : info.comment) std::putchar(c >= 0x20 && c < 0x7F ? c : '.');
    std::printf("\n");
    return 0;
}

}  // namespace

int pi_command(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error("pi", "missing encode, decode or info");
    // The action word is dropped, so each command counts only its own arguments.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "encode") return encode_command(rest);
    if (args[0] == "decode") return decode_command(rest);
    if (args[0] == "info") return info_command(rest);
    return usage_error("pi", "unknown action '" + args[0] + "'");
}

}  // namespace gamekit
