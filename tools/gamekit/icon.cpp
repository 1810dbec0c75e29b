// SPDX-License-Identifier: GPL-2.0-or-later
// `vor2-kit icon SIZE OUT.png`: the programs' icon at SIZE x SIZE pixels
// (16 to 1024), with its transparent corners; the build installs it at the
// sizes desktops look for.
#include "host/icon.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gamekit/command.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

// Checks the two arguments, has the icon drawn at the asked size and writes it as an 8-bit RGBA
// PNG. Bad arguments end in usage_error, and a file that cannot be written returns 1. Every path
// after the file is opened runs through the same clean-up.
constexpr const char* kName = "icon";

bool write_rgba_png(const std::string& path, const std::vector<uint8_t>& px, int size, std::string* error) {
    std::FILE* f = platform::open_stream(path, "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) png_write_row(png, px.data() + size_t(y) * size_t(size) * 4);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) *error = path + ": cannot write the PNG";
    return ok;
}

}  // namespace

int icon_command(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error(kName, "expected SIZE and OUT.png");
    char* end = nullptr;
    long size = std::strtol(args[0].c_str(), &end, 10);
    if (args[0].empty() || *end || size < 16 || size > 1024)
        return usage_error(kName, "SIZE must be a whole number of pixels from 16 to 1024");
    std::string error;
    if (!write_rgba_png(args[1], host::draw_icon(int(size)), int(size), &error)) {
        say("icon", error);
        return 1;
    }
    return 0;
}

}  // namespace gamekit
