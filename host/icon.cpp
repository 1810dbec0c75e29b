// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/icon.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

struct Rgba {
    double r, g, b, a;
};

Rgba over(Rgba top, Rgba under) {
    double a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// The icon at a point of the unit square (y down). The same shapes as
// dist/vor2.svg: a rounded tile with a vertical gradient, a silver disc with
// a pale ring round its hole and a light band across it, and the hole.
Rgba sample(double x, double y) {
    Rgba c{0, 0, 0, 0};
    // The tile: corners of radius 0.18 inside a margin of 0.04.
    const double m = 0.04, r = 0.18;
    double qx = std::max({m + r - x, x - (1 - m - r), 0.0}), qy = std::max({m + r - y, y - (1 - m - r), 0.0});
    if (x >= m && x <= 1 - m && y >= m && y <= 1 - m && qx * qx + qy * qy <= r * r) {
        double t = (y - m) / (1 - 2 * m);
        c = {0.10 + 0.19 * t, 0.14 + 0.02 * t, 0.31 + 0.11 * t, 1};
    }
    const double cx = 0.5, cy = 0.52, d = std::hypot(x - cx, y - cy);
    if (d <= 0.36) {
        // A light band from upper left to lower right, as a disc catches the light.
        double band = std::exp(-std::pow(((x - cx) + (y - cy)) / 0.12, 2));
        Rgba disc{0.72 + 0.25 * band, 0.75 + 0.22 * band, 0.82 + 0.16 * band, 1};
        if (d <= 0.13) disc = {0.91, 0.93, 0.96, 1};   // the clear ring round the hole
        if (d <= 0.055) disc = {0.10, 0.14, 0.31, 1};  // the hole shows the tile's blue
        c = over(disc, c);
    }
    // A gold play mark at the lower right.
    const double px = x - 0.70, py = y - 0.74;
    if (px >= 0 && px <= 0.22 && std::abs(py) <= 0.13 * (1 - px / 0.22)) c = over({0.98, 0.78, 0.20, 1}, c);
    return c;
}

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
    std::vector<uint8_t> px(size_t(size) * size * 4);
    constexpr int kSub = 4;  // samples per pixel along each axis
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    Rgba s = sample((x + (sx + 0.5) / kSub) / size, (y + (sy + 0.5) / kSub) / size);
                    r += s.r * s.a, g += s.g * s.a, b += s.b * s.a, a += s.a;
                }
            uint8_t* p = &px[(size_t(y) * size + size_t(x)) * 4];
            auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            p[0] = byte(a > 0 ? r / a : 0), p[1] = byte(a > 0 ? g / a : 0), p[2] = byte(a > 0 ? b / a : 0);
            p[3] = byte(a / (kSub * kSub));
        }
    return px;
}

}  // namespace host
