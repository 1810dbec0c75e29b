// SPDX-License-Identifier: GPL-2.0-or-later
// Procedural painting in 16 colours: gradients through palette ramps with
// ordered (Bayer) dithering, filled shapes and silhouettes, and anti-aliased
// TrueType text as coverage maps for letters, outlines and glows.
// Everything is deterministic: same calls, same pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gamekit::paint {

// A picture of colour indices.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), px(size_t(w) * h, fill) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) px[size_t(y) * width + x] = c;
    }
    uint8_t at(int x, int y) const { return px[size_t(y) * width + x]; }
};

// Colour indices from dark to light (or along any blend); t in [0, 1].
using Ramp = std::vector<uint8_t>;

// Threshold of the 8x8 ordered-dither matrix at (x, y), in (0, 1).
float bayer(int x, int y);
// The ramp colour for t at (x, y): between two neighbouring steps the
// share of the upper one follows t through the dither matrix.
uint8_t ramp_colour(const Ramp& ramp, float t, int x, int y);

// Paints every pixel of the rectangle [x0, x1) x [y0, y1) for which `t`
// gives a value >= 0 (a negative value leaves the pixel alone).
void shade(Canvas& c, int x0, int y0, int x1, int y1, const Ramp& ramp, const std::function<float(int, int)>& t);

// Solid shapes. Polygon points are in pixels; pixel centres inside (even-odd)
// are filled.
void fill_rect(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour);
void fill_polygon(Canvas& c, const std::vector<std::pair<float, float>>& pts, uint8_t colour);
void fill_ellipse(Canvas& c, float cx, float cy, float rx, float ry, uint8_t colour);
// Fills each column x in [x0, x1) from top(x) down to y_bottom: a silhouette.
void fill_below(Canvas& c, int x0, int x1, int y_bottom, const std::function<float(int)>& top, uint8_t colour);

// Small deterministic random numbers (splitmix64) and smooth 1-D noise.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint32_t next();
    float unit() { return float(next() >> 8) / float(1 << 24); }  // [0, 1)
    int below(int n) { return int(next() % uint32_t(n)); }
};
// Sum of `octaves` layers of value noise in [-1, 1]; `x` in lattice units.
float fbm1(float x, uint32_t seed, int octaves = 4);
// The same over the plane.
float fbm2(float x, float y, uint32_t seed, int octaves = 4);

// A one-pixel line from (x0, y0) to (x1, y1), both ends included.
void draw_line(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour);

// A coverage map (0 nothing, 1 full) for text and glows.
struct Gray {
    int width = 0, height = 0;
    std::vector<float> v;
    float at(int x, int y) const {
        return (x < 0 || y < 0 || x >= width || y >= height) ? 0.f : v[size_t(y) * width + x];
    }
};

// Renders `utf8` anti-aliased at `pixel_size` with `spacing` extra pixels
// between letters and `margin` empty pixels round it (room for glows).
// `baseline` (optional) receives the baseline's row in the map.
bool render_text(const std::string& ttf, const std::string& utf8, int pixel_size, int spacing, int margin, Gray* out,
                 std::string* error, int* baseline = nullptr);
// Gaussian-like blur (three box passes) of the given radius.
Gray blur(const Gray& g, int radius);
// Grows the covered area by `radius` pixels (maximum over a disc).
Gray dilate(const Gray& g, int radius);
// Draws the map at (x, y): where its value v >= lo, the pixel takes the ramp
// colour for t = f(v, row) (default: (v - lo) / (1 - lo)).
void draw_gray(Canvas& c, const Gray& g, int x, int y, const Ramp& ramp, float lo,
               const std::function<float(float, int)>& f = nullptr);

}  // namespace gamekit::paint
