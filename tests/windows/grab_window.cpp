// SPDX-License-Identifier: GPL-2.0-or-later
// grab_window ID REFERENCE.png [GRAB.png]: reads the X window ID's pixels
// back from the server and prints how many differ from the picture in
// REFERENCE.png, or "size WxH" when the sizes differ; GRAB.png keeps what
// was read. A build-machine tool of the Windows window test (window.sh).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // 3 bytes a pixel, rows top down
};

bool grab(Display* d, Window id, Rgb* out) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, id, &a)) return false;
    XImage* x = XGetImage(d, id, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x) return false;
    out->width = a.width, out->height = a.height;
    out->pixels.resize(size_t(a.width) * size_t(a.height) * 3);
    for (int y = 0; y < a.height; ++y)
        for (int i = 0; i < a.width; ++i) {
            unsigned long p = XGetPixel(x, i, y);
            unsigned char* o = &out->pixels[(size_t(y) * size_t(a.width) + size_t(i)) * 3];
            o[0] = (unsigned char)(p >> 16), o[1] = (unsigned char)(p >> 8), o[2] = (unsigned char)p;
        }
    XDestroyImage(x);
    return true;
}

bool read_png(const char* path, Rgb* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = int(image.width), out->height = int(image.height);
    out->pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

bool write_png(const char* path, const Rgb& in) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(in.width), image.height = png_uint_32(in.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, in.pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: grab_window ID REFERENCE.png [GRAB.png]\n");
        return 2;
    }
    Rgb reference, shown;
    if (!read_png(argv[2], &reference)) {
        std::fprintf(stderr, "grab_window: cannot read %s\n", argv[2]);
        return 1;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "grab_window: no display\n");
        return 1;
    }
    bool ok = grab(d, Window(std::strtoul(argv[1], nullptr, 0)), &shown);
    XCloseDisplay(d);
    if (!ok) {
        std::fprintf(stderr, "grab_window: cannot read window %s\n", argv[1]);
        return 1;
    }
    if (argc > 3) write_png(argv[3], shown);
    if (shown.width != reference.width || shown.height != reference.height) {
        std::printf("size %dx%d\n", shown.width, shown.height);
        return 0;
    }
    size_t differ = 0;
    for (size_t i = 0; i < shown.pixels.size(); i += 3)
        differ += shown.pixels[i] != reference.pixels[i] || shown.pixels[i + 1] != reference.pixels[i + 1] ||
                  shown.pixels[i + 2] != reference.pixels[i + 2];
    std::printf("%zu\n", differ);
    return 0;
}
