// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/paint.h"

#include <algorithm>
#include <cmath>

#include "gamekit/freetype.h"

namespace gamekit::paint {

// Draws with palette indices on canvases and gets intermediate shades by ordered dithering: a
// position-dependent threshold decides between two neighbouring ramp colours. Thresholds depend on
// canvas coordinates alone, so separately painted areas share one dither grid. Text takes a longer
// path: it is rendered to a grey coverage image, which can be blurred or dilated before it is
// dithered onto a canvas. The noise functions depend only on their arguments, so a repeated call
// gives the same picture.
float bayer(int x, int y) {
    // Bit-interleaved construction of the 8x8 Bayer matrix.
    unsigned xs = unsigned(x) & 7, ys = unsigned(y) & 7, v = 0;
    unsigned xy = xs ^ ys;
    // The lowest coordinate bits land highest in v, which keeps neighbours far apart: (0,0) gives
    // 0.5/64 and (1,0) gives 32.5/64.
    for (int bit = 0; bit < 3; ++bit) v = v << 2 | ((xy >> bit) & 1) << 1 | ((ys >> bit) & 1);
    return (float(v) + 0.5f) / 64.f;
}

uint8_t ramp_colour(const Ramp& ramp, float t, int x, int y) {
    if (ramp.size() == 1) return ramp[0];
    float pos = std::clamp(t, 0.f, 1.f) * float(ramp.size() - 1);
    // The cap keeps i + 1 inside the ramp at t = 1, where the fraction becomes 1 and beats every
    // threshold. With three colours and t = 0.6, pos is 1.2, so 13 of 64 pixels take colour 2 and
    // the others colour 1. The ramp must not be empty.
    size_t i = std::min(size_t(pos), ramp.size() - 2);
    return pos - float(i) > bayer(x, y) ? ramp[i + 1] : ramp[i];
}

void shade(Canvas& c, int x0, int y0, int x1, int y1, const Ramp& ramp, const std::function<float(int, int)>& t) {
    for (int y = std::max(0, y0); y < std::min(c.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(c.width, x1); ++x) {
            float v = t(x, y);
            // A negative value from the callback leaves the pixel as it was, which lets callers
            // cut out shapes.
            if (v >= 0) c.px[size_t(y) * c.width + x] = ramp_colour(ramp, v, x, y);
        }
}

void fill_rect(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = std::max(0, y0); y < std::min(c.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(c.width, x1); ++x) c.px[size_t(y) * c.width + x] = colour;
}

void fill_polygon(Canvas& c, const std::vector<std::pair<float, float>>& pts, uint8_t colour) {
    std::vector<float> xs;
    for (int y = 0; y < c.height; ++y) {
        const float py = float(y) + 0.5f;
        xs.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            auto [ax, ay] = pts[i];
            auto [bx, by] = pts[(i + 1) % pts.size()];
            // The half-open test counts a vertex shared by an upper and a lower edge once, and
            // skips horizontal edges, which would divide by zero.
            if ((ay <= py) != (by <= py)) xs.push_back(ax + (py - ay) * (bx - ax) / (by - ay));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A pixel is filled when its centre lies in the span, left end included and right end
            // not. Crossings at 2.5 and 5.5 fill pixels 2 to 4, so polygons sharing an edge do not
            // overlap.
            int from = int(std::ceil(xs[i] - 0.5f)), to = int(std::ceil(xs[i + 1] - 0.5f));
            for (int x = std::max(0, from); x < std::min(c.width, to); ++x) c.px[size_t(y) * c.width + x] = colour;
        }
    }
}

void fill_ellipse(Canvas& c, float cx, float cy, float rx, float ry, uint8_t colour) {
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.f) c.set(x, y, colour);
        }
}

void fill_below(Canvas& c, int x0, int x1, int y_bottom, const std::function<float(int)>& top, uint8_t colour) {
    for (int x = std::max(0, x0); x < std::min(c.width, x1); ++x)
        for (int y = std::max(0, int(std::lround(top(x)))); y < std::min(c.height, y_bottom); ++y)
            c.px[size_t(y) * c.width + x] = colour;
}

// A SplitMix64 step that returns bits 16 to 47 of the mixed word.
uint32_t Rng::next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
}

namespace {
float lattice(int i, uint32_t seed) {
    uint32_t h = uint32_t(i) * 0x27D4EB2Du ^ seed * 0x165667B1u;
    h = (h ^ (h >> 15)) * 0x85EBCA6Bu;
    h ^= h >> 13;
    // Maps 0 to 65535 onto -1 to 1.
    return float(h & 0xFFFF) / 32767.5f - 1.f;
}
}  // namespace

float fbm1(float x, uint32_t seed, int octaves) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        int i = int(std::floor(x));
        // The smoothstep weight has zero slope at both ends, so the curve has no kinks at lattice
        // points.
        float f = x - float(i), s = f * f * (3 - 2 * f);
        sum += amp * (lattice(i, seed + uint32_t(o)) * (1 - s) + lattice(i + 1, seed + uint32_t(o)) * s);
        norm += amp;
        amp *= 0.5f;
        x *= 2.f;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves) keeps the result within -1 to 1;
    // octaves must be at least 1.
    return sum / norm;
}

float fbm2(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        const int i = int(std::floor(x)), j = int(std::floor(y));
        const float fx = x - float(i), fy = y - float(j);
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        // Folds two coordinates into one lattice index, 7919 per row. Multiplying the seed by 31
        // stops adjacent seeds from sharing octaves, as long as there are no more than 31.
        auto at = [&](int a, int b) { return lattice(a + b * 7919, seed * 31 + uint32_t(o)); };
        const float top = at(i, j) * (1 - sx) + at(i + 1, j) * sx;
        const float bottom = at(i, j + 1) * (1 - sx) + at(i + 1, j + 1) * sx;
        sum += amp * (top * (1 - sy) + bottom * sy);
        norm += amp;
        amp *= 0.5f;
        x *= 2.f, y *= 2.f;
    }
    return sum / norm;
}

void draw_line(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Both tests can pass in one round, giving a diagonal step. From (0,0) to (3,1) the pixels are
    // (0,0), (1,0), (2,1) and (3,1).
    for (int err = dx + dy;;) {  // Bresenham
        c.set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

bool render_text(const std::string& ttf, const std::string& utf8, int pixel_size, int spacing, int margin, Gray* out,
                 std::string* error, int* baseline) {
    FtFace font;
    if (!font.open(ttf, -1, " TW", error)) return false;
    FT_Face face = font.face();
    std::vector<std::pair<char32_t, std::string>> chars;
    size_t bad = 0;
    if (!utf8_chars(utf8, &chars, &bad)) {
        *error = "text is not valid UTF-8";
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size));
    // FreeType metrics are in 1/64 pixel, and the descender is negative below the baseline.
    const int ascent = int(face->size->metrics.ascender >> 6), descent = int(-face->size->metrics.descender >> 6);
    // First pass: the width.
    int width = 0;
    for (auto& [cp, bytes] : chars) {
        // The drawing pass skips failed characters too, so the measured width matches the pen's
        // path.
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) continue;
        width += int(face->glyph->advance.x >> 6) + spacing;
    }
    // No spacing follows the last character; the maximum covers text without any loaded glyph.
    width = std::max(0, width - spacing);
    Gray g;
    g.width = width + 2 * margin;
    g.height = ascent + descent + 2 * margin;
    g.v.assign(size_t(g.width) * g.height, 0.f);
    int pen = margin;
    const int base = margin + ascent;
    for (auto& [cp, bytes] : chars) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (int y = 0; y < int(bm.rows); ++y)
            for (int x = 0; x < int(bm.width); ++x) {
                int gx = pen + face->glyph->bitmap_left + x, gy = base - face->glyph->bitmap_top + y;
                if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.height) continue;
                float& d = g.v[size_t(gy) * g.width + gx];
                // Keeping the larger coverage stops overlapping glyph boxes from erasing each
                // other.
                d = std::max(d, float(bm.buffer[y * bm.pitch + x]) / 255.f);
            }
        pen += int(face->glyph->advance.x >> 6) + spacing;
    }
    if (baseline) *baseline = base;
    *out = std::move(g);
    return true;
}

namespace {
// One box pass along x (dx = 1) or y.
Gray box(const Gray& g, int r, bool along_x) {
    Gray o = g;
    const int n = along_x ? g.width : g.height, lines = along_x ? g.height : g.width;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) { return along_x ? g.at(i, l) : g.at(l, i); };
        float sum = 0;
        // The window starts centred on pixel 0, so at() has to accept positions outside the image.
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < n; ++i) {
            o.v[along_x ? size_t(l) * g.width + i : size_t(i) * g.width + l] = sum / float(2 * r + 1);
            // Sliding the window costs one addition and one subtraction, whatever the radius.
            // Reads come from g and writes go to o, so averaged values never feed back.
            sum += at(i + r + 1) - at(i - r);
        }
    }
    return o;
}
}  // namespace

Gray blur(const Gray& g, int radius) {
    Gray o = g;
    // Three box passes approximate a Gaussian. Radius 8 gives boxes 9 wide and a total reach of 12
    // pixels; radius 0 still blurs with r = 1.
    const int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) o = box(box(o, r, true), r, false);
    return o;
}

Gray dilate(const Gray& g, int radius) {
    Gray o = g;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            float m = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    if (dx * dx + dy * dy <= radius * radius + radius) m = std::max(m, g.at(x + dx, y + dy));
            o.v[size_t(y) * g.width + x] = m;
        }
    return o;
}

void draw_gray(Canvas& c, const Gray& g, int x, int y, const Ramp& ramp, float lo,
               const std::function<float(float, int)>& f) {
    for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
            float v = g.v[size_t(gy) * g.width + gx];
            int px = x + gx, py = y + gy;
            if (v < lo || !c.inside(px, py)) continue;
            // Without f, the range lo to 1 is stretched to the whole ramp: with lo = 0.5, 0.75
            // lands in the middle. The small minimum avoids dividing by zero at lo = 1. f receives
            // the image row, not the canvas row.
            float t = f ? f(v, gy) : (v - lo) / std::max(1e-6f, 1.f - lo);
            c.px[size_t(py) * c.width + px] = ramp_colour(ramp, t, px, py);
        }
}

}  // namespace gamekit::paint
