// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/atomic_file.h"
#include "platform/host_files.h"

namespace host {

namespace {
// libpng's writes go through the output file, its errors into a message
// named from the system's error instead of onto the terminal.
struct PngSink {
    AtomicFile* out;
    std::string why;
};
void png_sink_write(png_structp png, png_bytep data, size_t n) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    errno = 0;
    if (!sink->out->write(data, n)) {
        sink->why = std::strerror(errno ? errno : EIO);
        png_error(png, "write");
    }
}
void png_sink_flush(png_structp) {}
void png_quiet_error(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why->empty()) *why = message;
    png_longjmp(png, 1);
}
void png_quiet_warning(png_structp, png_const_charp) {}

// Saves and loads 8-bit RGB images through libpng. Writing goes into an AtomicFile that is
// committed only once libpng has finished the image; reading checks the signature, has libpng
// convert the pixels to three bytes each and decodes straight into the image's buffer. libpng
// reports errors by longjmp, so both directions set their landing point before the first I/O call
// and free the libpng structs there.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
}  // namespace

bool write_png(const std::string& path, const RgbImage& img, std::string* error) {
    AtomicFile out(path);
    if (!out.ok()) {
        if (error) *error = "cannot write " + path + ": " + out.error();
        return false;
    }
    PngSink sink{&out, ""};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink.why, png_quiet_error, png_quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = "out of memory writing " + path;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = "cannot write " + path + ": " + sink.why;
        return false;
    }
    png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, const_cast<png_bytep>(img.rgb.data() + size_t(y) * img.width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!out.commit()) {
        if (error) *error = "cannot write " + path + ": " + out.error();
        return false;
    }
    return true;
}

bool read_png(const std::string& path, RgbImage* img, std::string* error) {
    std::unique_ptr<FILE, FileCloser> f(platform::open_stream(path, "rb"));
    if (!f) {
        if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8)) {
        if (error) *error = path + " is not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = "out of memory reading " + path;
        return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = path + " is a damaged PNG file";
        return false;
    }
    png_init_io(png, f.get());
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_packing(png);
    png_read_update_info(png, info);
    int w = int(png_get_image_width(png, info));
    int h = int(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != size_t(w) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = path + ": unsupported PNG layout";
        return false;
    }
    img->width = w;
    img->height = h;
    img->rgb.assign(size_t(w) * h * 3, 0);
    rows.resize(h);
    for (int y = 0; y < h; ++y) rows[y] = img->rgb.data() + size_t(y) * w * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace host
