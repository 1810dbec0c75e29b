// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/opening_art.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "gamekit/setup_fonts.h"

namespace gamekit::art {

using namespace paint;

namespace {

// The colours by use. Colour 8 (dark stone) is only ever painted into the
// two scenes, where nothing is transparent.
// clang-format off
enum : uint8_t {
    // Paints the opening's artwork by calculation: a night scene two screens tall, sheets of
    // animation patterns, a sheet of cursors and the logo. paint_opening runs the scene painters
    // from back to front on one canvas, so each covers what lies behind it, and some read the
    // colours already there. Most painters work out a brightness for a pixel and let shade or
    // ramp_colour pick a palette colour for it. Random details come from generators with fixed
    // seeds, so adding or removing a draw changes the details that follow it.
    kBlack = 0, kNavy = 1, kDeep = 2, kBlue = 3, kAzure = 4, kPale = 5, kViolet = 6, kGrey = 7,
    kInk = 8, kSlate = 9, kRust = 10, kOrange = 11, kAmber = 12, kCream = 13, kRose = 14, kWhite = 15,
};
// clang-format on

}  // namespace

// clang-format off
const Palette kPalette = {{
    {0, 0, 0},   {1, 1, 4},   {2, 2, 7},   {3, 4, 10}, {5, 7, 12},  {10, 11, 15}, {5, 3, 8},   {9, 9, 11},
    {3, 3, 5},   {6, 6, 8},   {7, 3, 1},   {13, 6, 1}, {15, 11, 3}, {15, 14, 9},  {12, 5, 8},  {15, 15, 15},
}};
// clang-format on

namespace {

// Both screens share one coordinate system, with rows counted from the top of the upper one;
// paint_opening cuts the picture at kSceneHeight.
constexpr int kW = kSceneWidth, kH = 2 * kSceneHeight;
constexpr int kHorizon = 585;
// The sky's halo, the gap in the stars, the clouds' silver and the glints on the sea all use these
// numbers, so they follow when the moon is moved. The airship before it has its own coordinates
// and does not.
constexpr float kMoonX = 536, kMoonY = 118, kMoonR = 44;

// The shade callbacks return -1 for pixels outside their shape. Clamping the rest to 0 keeps a
// very dark pixel from counting as outside.
float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
float moon_distance(int x, int y) { return std::hypot(float(x) - kMoonX, float(y) - kMoonY); }

// ---------------------------------------------------------------- the sky

// A faint band of stars and violet haze across the upper sky.
float milky_way(int x, int y) {
    // The distance from a slanting line, in units of 52 rows. The line passes row 250 at x = 0 and
    // row 70 at x = 500. One unit away from it the band has fallen to exp(-1), about 0.37 of its
    // strength.
    const float d = (float(y) - (250.f - float(x) * 0.36f)) / 52.f;
    return std::exp(-d * d) * clamp01(0.55f + 0.6f * fbm2(float(x) / 40.f, float(y) / 30.f, 5));
}

void paint_sky(Canvas& c) {
    const Ramp ramp = {kBlack, kNavy, kDeep, kBlue, kAzure, kPale};
    shade(c, 0, 0, kW, kHorizon, ramp, [](int x, int y) {
        const float d = moon_distance(x, y);
        // Brightness grows towards the horizon but stops at 0.56, which leaves room for the moon's
        // halo. Halfway down it is about 0.24.
        const float base = std::pow(float(y) / kHorizon, 1.25f) * 0.56f;
        // A tight glow that fades within some 46 pixels of the moon's edge, plus a weak wide one.
        // Inside the disc the first term passes 1 and is clamped; paint_moons covers that area
        // later.
        const float halo = 0.42f * std::exp(-(d - kMoonR) / 46.f) + 0.14f * std::exp(-d / 190.f);
        return clamp01(base + halo + 0.05f * milky_way(x, y));
    });
    // The haze is a second pass because it reads the colours the first one left. Only the two dark
    // blues turn violet, so the moon's halo and the bright horizon keep their colours. Where
    // milky_way gives 0.5 the threshold is 0.2, which changes about a fifth of the pixels.
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t col = c.at(x, y);
            if ((col == kNavy || col == kDeep) && bayer(x, y) < milky_way(x, y) * 0.4f) c.set(x, y, kViolet);
        }
}

void paint_stars(Canvas& c) {
    Rng rng(1995);
    auto dark = [&](int x, int y) {
        uint8_t col = c.at(x, y);
        return col == kBlack || col == kNavy || col == kDeep || col == kViolet;
    };
    for (int i = 0; i < 900; ++i) {
        const int x = rng.below(kW), y = int(std::pow(rng.unit(), 1.3f) * (kHorizon - 60));
        const float band = milky_way(x, y);
        if (!dark(x, y) || moon_distance(x, y) < 70) continue;
        if (i >= 450 && rng.unit() > band) continue;  // the second half only in the band
        const int r = rng.below(20);
        // clang-format off
        c.set(x, y, r < 11 ? kSlate : r < 16 ? kGrey : r < 19 ? kPale : kWhite);
        // clang-format on
    }
    const int bright[][2] = {{44, 40}, {186, 72}, {318, 24}, {620, 230}, {262, 150}, {80, 190}, {420, 204}};
    for (auto& s : bright) {
        for (int k = 1; k <= 3; ++k) {
            const uint8_t col = k == 1 ? kPale : k == 2 ? kAzure : kBlue;
            c.set(s[0] + k, s[1], col), c.set(s[0] - k, s[1], col);
            c.set(s[0], s[1] + k, col), c.set(s[0], s[1] - k, col);
        }
        c.set(s[0], s[1], kWhite);
    }
}

void paint_moons(Canvas& c) {
    // The great moon: bright, with darker seas and a soft rim.
    const Ramp face = {kAzure, kGrey, kPale, kWhite};
    shade(c, int(kMoonX - kMoonR) - 1, int(kMoonY - kMoonR) - 1, int(kMoonX + kMoonR) + 2, int(kMoonY + kMoonR) + 2,
          face, [](int x, int y) {
              // Offsets are measured from the pixel's centre in units of the radius, so r2 is 1
              // exactly at the rim.
              const float nx = (float(x) + 0.5f - kMoonX) / kMoonR, ny = (float(y) + 0.5f - kMoonY) / kMoonR;
              const float r2 = nx * nx + ny * ny;
              if (r2 > 1.f) return -1.f;
              // Only noise above the cut-off darkens the face, so seas and craters are separate
              // patches and the ground between them keeps its full brightness.
              const float sea = std::max(0.f, fbm2(float(x) / 16.f, float(y) / 16.f, 77) + 0.12f);
              const float crater = std::max(0.f, fbm2(float(x) / 5.f, float(y) / 5.f, 78) - 0.35f);
              // Squaring r2 keeps the disc flat and darkens just its rim: halfway out the loss is
              // 0.02, at the edge 0.35. The last term brightens the upper right.
              return clamp01(0.92f - 0.35f * r2 * r2 - 0.9f * sea - 1.2f * crater + 0.15f * (nx - ny));
          });
    // The small rose moon, lit from the great one's side.
    const float sx = 392, sy = 62, sr = 13;
    shade(c, int(sx - sr) - 1, int(sy - sr) - 1, int(sx + sr) + 2, int(sy + sr) + 2, {kViolet, kRose, kCream},
          [=](int x, int y) {
              const float nx = (float(x) + 0.5f - sx) / sr, ny = (float(y) + 0.5f - sy) / sr;
              if (nx * nx + ny * ny > 1.f) return -1.f;
              // The nx term lights the right side, because the great moon stands at x = 536 and
              // this one at 392.
              return clamp01(0.35f + 0.75f * nx - 0.25f * ny + 0.1f * fbm2(float(x) / 4.f, float(y) / 4.f, 9));
          });
}

// Long thin clouds, dark blue underneath, silvered where the moon lights
// their upper edges.
void paint_clouds(Canvas& c) {
    // The centre row, the thickness, the span in x and the noise seed of one cloud. A span may
    // begin off the canvas; the one from -20 is already a third faded in at x = 0, since its ends
    // fade over 60 pixels.
    struct Band {
        float y, thick, x0, x1;
        uint32_t seed;
    };
    // clang-format off
    const Band bands[] = {{152, 9, 400, 660, 1}, {176, 6, 330, 520, 2}, {236, 10, -20, 300, 3},
                          {262, 6, 150, 420, 4}, {470, 12, 320, 660, 5}, {520, 8, 200, 560, 6}};
    // clang-format on
    const Ramp ramp = {kNavy, kDeep, kBlue, kAzure, kPale};
    for (const Band& b : bands)
        shade(c, int(b.x0), int(b.y - 3 * b.thick), int(b.x1), int(b.y + 3 * b.thick), ramp, [&](int x, int y) {
            const float along = clamp01(std::min(float(x) - b.x0, b.x1 - float(x)) / 60.f);
            // Noise stretched far more along x than along y gives long, flat streaks.
            const float n = fbm2(float(x) / 70.f, float(y) / 9.f, b.seed);
            // Density is greatest on the band's centre row and falls away above and below it. With
            // n = 0 and thickness 9 it reaches zero about 10 rows out, and from there on the sky
            // shows.
            const float dens = (0.55f + 0.6f * n) * along - std::fabs(float(y) - b.y) / (b.thick * 2.f);
            if (dens <= 0.f) return -1.f;
            const float moon = std::exp(-moon_distance(x, y) / 150.f);
            // Only the thin upper fringe, where density is under 0.18, gets the silver rim, and it
            // grows stronger near the moon.
            const float rim = (float(y) < b.y && dens < 0.18f) ? 0.35f + 0.4f * moon : 0.f;
            return clamp01(0.12f + 0.3f * float(y) / kHorizon + 0.45f * moon + rim - 0.3f * dens);
        });
}

// An airship passing before the great moon, and a far one in the dark.
void paint_airships(Canvas& c) {
    const float cx = 550, cy = 150, rx = 40, ry = 10;
    fill_polygon(c, {{cx + rx - 6, cy - 2}, {cx + rx + 10, cy - 12}, {cx + rx + 12, cy - 10}, {cx + rx + 4, cy + 1}},
                 kInk);
    fill_polygon(c, {{cx + rx - 6, cy + 2}, {cx + rx + 10, cy + 11}, {cx + rx + 12, cy + 9}, {cx + rx + 4, cy - 1}},
                 kInk);
    fill_ellipse(c, cx, cy, rx, ry, kInk);
    for (int x = int(cx - rx) + 2; x < int(cx + rx) - 1; ++x) {  // the moonlit top seam and the ribs
        const float h = ry * std::sqrt(std::max(0.f, 1.f - std::pow((float(x) + 0.5f - cx) / rx, 2.f)));
        c.set(x, int(std::lround(cy - h)), kSlate);
        if (x % 9 == 0)
            for (int y = int(cy - h + 2); y < int(cy + h - 1); ++y) c.set(x, y, kBlack);
    }
    // Swept sail-wings and the gondola with its lit windows.
    fill_polygon(c, {{cx - 6, cy + 8}, {cx - 30, cy + 22}, {cx - 22, cy + 16}, {cx - 12, cy + 18}, {cx + 2, cy + 10}},
                 kBlack);
    fill_polygon(c, {{cx + 6, cy + 8}, {cx + 34, cy + 20}, {cx + 24, cy + 15}, {cx + 14, cy + 17}, {cx + 10, cy + 10}},
                 kBlack);
    fill_rect(c, int(cx) - 12, int(cy + ry) + 2, int(cx) + 10, int(cy + ry) + 7, kBlack);
    for (int k = 0; k < 4; ++k) c.set(int(cx) - 9 + 5 * k, int(cy + ry) + 4, k == 2 ? kOrange : kAmber);
    draw_line(c, int(cx) - 12, int(cy + ry) + 2, int(cx) - 20, int(cy + ry) - 2, kBlack);
    draw_line(c, int(cx) + 9, int(cy + ry) + 2, int(cx) + 17, int(cy + ry) - 2, kBlack);
    fill_rect(c, int(cx + rx) + 12, int(cy) - 4, int(cx + rx) + 13, int(cy) + 5, kSlate);  // the propeller
    // Far away: a dark hull with one light.
    fill_ellipse(c, 244, 98, 14, 4, kNavy);
    fill_rect(c, 240, 102, 248, 104, kNavy);
    c.set(243, 103, kOrange);
}

// --------------------------------------------------------- sea and shore

// The land's right edge: the citadel's rock sloping down to the harbour.
float shore_x(int y) { return 330.f + float(y - kHorizon) * 0.55f + 10.f * fbm1(float(y) / 20.f, 41); }

void paint_far_hills(Canvas& c) {
    // Where the sine is negative the max flattens it to zero, which leaves separate humps with low
    // ground between them. The noise in the last term roughens the skyline.
    auto top = [](int x) {
        return kHorizon - 4 - 16 * std::max(0.f, std::sin(float(x - 300) / 90.f)) * (0.7f + 0.3f * fbm1(x / 25.f, 51)) -
               3 * std::fabs(fbm1(float(x) / 8.f, 52));
    };
    fill_below(c, 300, kW, kHorizon + 1, top, kDeep);
    // Rows count downwards, so a top that grows with x is a slope falling to the right, and that
    // side gets the light edge. Past x = 500 the whole ridge has it.
    for (int x = 300; x < kW; ++x)
        if (top(x + 1) > top(x - 1) || x > 500) c.set(x, int(std::lround(top(x))), kBlue);
}

void paint_sea(Canvas& c) {
    const Ramp ramp = {kBlack, kNavy, kDeep, kBlue, kAzure};
    shade(c, 0, kHorizon + 1, kW, kH, ramp, [](int x, int y) {
        // 0 at the horizon and 1 at the bottom row. The water darkens with it, while the moon's
        // reflection widens from 40 to 160 pixels.
        const float depth = float(y - kHorizon) / float(kH - kHorizon);
        const float swell = 0.07f * std::sin(float(y) * 0.8f + 3.f * std::sin(float(x) * 0.021f + float(y) * 0.13f));
        const float moon = 0.25f * std::exp(-std::fabs(float(x) - kMoonX) / (40.f + 120.f * depth));
        return clamp01(0.5f - 0.38f * depth + swell + moon);
    });
    // The moon's broken path on the water: short glints, wider and sparser
    // towards the viewer.
    Rng rng(7);
    // One to three rows are passed at a time, which leaves dark water between the glints.
    for (int y = kHorizon + 2; y < kH; y += 1 + rng.below(3)) {
        const float depth = float(y - kHorizon) / float(kH - kHorizon);
        // The glints keep within 10 pixels of the moon's column at the horizon and within 80 at
        // the bottom.
        const float spread = 10 + 70 * depth;
        for (int k = 0; k < 3; ++k) {
            const float off = (rng.unit() - 0.5f) * 2 * spread;
            const int len = 2 + rng.below(int(4 + 14 * depth));
            const int x0 = int(kMoonX + off) - len / 2;
            // 1 in the middle of the path and 0 at its edge. With a spread of 45, a glint 9 pixels
            // off scores 0.8 and is white, and one 22 pixels off scores 0.51 and is pale.
            const float near = 1.f - std::fabs(off) / spread;
            // clang-format off
            const uint8_t col = near > 0.7f ? kWhite : near > 0.4f ? kPale : kAzure;
            // clang-format on
            for (int x = x0; x < x0 + len; ++x) c.set(x, y, col);
        }
    }
}

// Rock lit from the moon's side: ramp through the dark stone colours.
void rock(Canvas& c, int x0, int x1, int y1, const std::function<float(int)>& top, uint32_t seed) {
    // The box starts at row 0 and top decides where the rock begins in each column, so callers
    // need no upper bound.
    shade(c, x0, 0, x1, y1, {kBlack, kInk, kSlate, kGrey}, [&](int x, int y) {
        const float t0 = top(x);
        if (float(y) < t0) return -1.f;
        const float slope = top(x + 2) - top(x - 2);  // rising to the right: facing the moon
        const float strata = fbm2(float(x) / 30.f, float(y) / 5.f, seed);
        const float near_top = std::exp(-(float(y) - t0) / 14.f);
        // A slope of -4 rises to the right and gains 0.2; one of +4 loses as much and also keeps
        // only 0.3 of the light along its upper edge. That edge light fades over about 14 rows.
        return clamp01(0.12f + 0.2f * strata - 0.05f * slope + 0.3f * near_top * (slope < 0 ? 1.f : 0.3f));
    });
}

// The foreground: the citadel's rock on the left, reefs on the right.
void paint_land(Canvas& c) {
    auto cliff = [](int x) {
        const float edge = kHorizon + 5 + 4 * fbm1(float(x) / 15.f, 61);
        return float(x) < 330.f ? edge : edge + std::pow(float(x - 330) / 30.f, 1.6f) * 12.f;
    };
    // Fill the land: every row out to the shore line.
    for (int y = kHorizon; y < kH; ++y) {
        const int edge = int(shore_x(y));
        for (int x = 0; x < std::min(kW, edge); ++x)
            if (float(y) >= cliff(x)) c.set(x, y, kInk);
    }
    rock(
        c, 0, kW, kH,
        [&](int x) {
            const float top = cliff(x);
            // Below the slope the shore line bounds the rock.
            float y = top;
            while (y < kH && float(x) >= shore_x(int(y))) y += 1;
            return y;
        },
        62);
    auto reef = [](int x) { return 752 + 14 * fbm1(float(x) / 18.f, 63) + std::pow(float(640 - x) / 20.f, 2.f); };
    fill_below(c, 560, kW, kH, reef, kBlack);
    rock(c, 560, kW, kH, reef, 64);
}

// Little houses on the terraces below the walls, back rows first; roofs
// catch the moon on their right slopes, some windows are lit.
void paint_town(Canvas& c) {
    Rng rng(1712);
    for (int row = 0; row < 7; ++row) {
        const int base0 = 604 + row * 28;
        for (int x = -6 + rng.below(10); x < int(shore_x(base0)) - 20;) {
            const int base = base0 + rng.below(5);
            if (rng.below(6) == 0) {  // a dark tree between the houses
                const float r = 5.f + float(rng.below(4));
                fill_ellipse(c, float(x) + r, float(base) - r, r, r * 1.2f, kBlack);
                for (int k = 0; k < int(r); ++k) c.set(x + int(r) + k / 2 + 2, base - int(2 * r) + k + 2, kInk);
                x += int(2 * r) + 2;
                continue;
            }
            const int w = 12 + rng.below(16), h = 10 + rng.below(9) + (rng.below(4) == 0 ? 8 : 0);
            const int roof = 4 + rng.below(7), top = base - h;
            fill_rect(c, x, top, x + w, base, kBlack);
            for (int y = top; y < base; ++y) c.set(x + w - 1, y, kInk);  // the moonlit side
            const uint8_t tiles = rng.below(3) ? kInk : kViolet;
            // clang-format off
            fill_polygon(c, {{float(x) - 2, float(top) + 1}, {float(x) + w / 2.f, float(top - roof)},
                             {float(x + w) + 2, float(top) + 1}}, tiles);
            // clang-format on
            draw_line(c, x + w / 2, top - roof, x + w + 1, top, kSlate);
            draw_line(c, x - 2, top, x + w / 2 - 1, top - roof + 1, kBlack);
            if (rng.below(3) == 0) fill_rect(c, x + 3, top - roof, x + 5, top - 1, kBlack);  // a chimney
            for (int wx = x + 3; wx + 2 < x + w - 2; wx += 5 + rng.below(4)) {
                if (rng.below(5) < 3) continue;
                const int wy = top + 3 + rng.below(std::max(1, h - 9));
                const uint8_t col = rng.below(3) ? kAmber : kOrange;
                fill_rect(c, wx, wy, wx + 2, wy + 3, col);
                c.set(wx, wy, col == kAmber ? kCream : kAmber);
            }
            x += w + 2 + rng.below(8);
        }
    }
    // Lamps on the quay and their wavering light on the water.
    for (int y = kHorizon + 60; y < kH; y += 18) {
        const int x = int(shore_x(y)) - 3;
        c.set(x, y - 1, kCream), c.set(x, y, kAmber);
        for (int k = 2; k < 14; k += 2)
            for (int dx = -1; dx <= 1; ++dx)
                if (bayer(x + dx + 4, y + k) < 0.6f - 0.04f * float(k))
                    c.set(x + 4 + dx + (k % 4 ? 1 : 0), y + k, kOrange);
    }
}

// -------------------------------------------------------------- the castle

struct Tower {
    // x1 and bottom are exclusive, and top is the first row of wall. Roofs and battlements stand
    // above top: the tower at x 100 to 142 has top 232 and roof 50, so its tip is at row 182.
    int x0, x1, top, bottom;
    int roof;  // height of a pointed roof; 0: battlements
};

// Stone lit from the right: a round tower's shading with coursed blocks,
// a silver rim where the moon catches it, darker towards the foot.
void stone(Canvas& c, int x0, int x1, int y0, int y1, bool round) {
    shade(c, x0, y0, x1, y1, {kBlack, kInk, kSlate, kGrey}, [=](int x, int y) {
        const float u = (float(x - x0) + 0.5f) / float(x1 - x0);
        // A round tower stays dark over most of its width and brightens quickly on the right: 0.05
        // at the left, about 0.19 in the middle, 0.67 at the far edge. A flat wall only goes from
        // 0.22 to 0.44.
        float t = round ? 0.05f + 0.62f * std::pow(u, 2.2f) : 0.22f + 0.22f * u;
        if (x == x1 - 1 || (round && x == x1 - 2)) t = 0.85f;
        // The shade towards the foot begins at row 420 and reaches its full 0.25 at row 640.
        t -= 0.25f * clamp01(float(y - 420) / 220.f);
        // Courses are 7 rows high and the seventh row is the joint. Upright joints come every 10
        // pixels, and odd courses shift them by 5 so that the blocks overlap as in real masonry.
        const int course = (y - y0) / 7;
        if ((y - y0) % 7 == 6) t -= 0.14f;
        else if ((x - x0 + (course % 2) * 5) % 10 == 0) t -= 0.08f;
        t += 0.07f * fbm2(float(x) / 6.f, float(y) / 6.f, 71);
        return clamp01(t);
    });
}

void paint_roof(Canvas& c, const Tower& t) {
    const float mid = float(t.x0 + t.x1) / 2.f, tip = float(t.top - t.roof);
    const float half = float(t.x1 - t.x0) / 2.f + 4.f;
    shade(c, t.x0 - 4, t.top - t.roof, t.x1 + 5, t.top + 2, {kBlack, kInk, kViolet, kSlate, kGrey}, [=](int x, int y) {
        // along runs from 0 at the tip to 1 at the eaves, and the roof's half-width grows with it.
        // u is the position across that width, so anything beyond -1 or 1 lies outside the cone.
        const float along = (float(y) + 0.5f - tip) / float(t.roof + 1);
        const float u = (float(x) + 0.5f - mid) / (half * along + 0.01f);
        if (std::fabs(u) > 1.f || along < 0) return -1.f;
        float v = 0.15f + 0.55f * clamp01((u + 1) / 2.f) + 0.2f * along;
        if (y % 4 == 0) v -= 0.15f;  // courses of slate
        return clamp01(v);
    });
}

void paint_battlements(Canvas& c, const Tower& t) {
    // Merlons are 6 wide with gaps of 4. The min trims the last one at the wall's edge: on the
    // tower from 232 to 264 it starts at 262 and is 2 wide.
    for (int x = t.x0; x < t.x1; x += 10) stone(c, x, std::min(t.x1, x + 6), t.top - 6, t.top, false);
    fill_rect(c, t.x0 - 2, t.top, t.x1 + 2, t.top + 3, kInk);  // the corbelled rim
    for (int x = t.x0 - 2; x < t.x1 + 2; ++x) c.set(x, t.top + 3, kBlack);
}

// A lit window with a faint warm spill round it.
void paint_window(Canvas& c, int x, int y, bool bright) {
    // The spill is painted first, so the black frame and the glass cover its middle. Its threshold
    // reaches zero about 5.8 pixels from the window's centre, which ends the glow inside this box.
    for (int dy = -4; dy < 12; ++dy)
        for (int dx = -4; dx < 8; ++dx) {
            const float d = std::hypot(float(dx) - 1.5f, float(dy - 3) * 0.6f);
            if (bright && bayer(x + dx, y + dy) < 0.35f - d * 0.06f) c.set(x + dx, y + dy, kRust);
        }
    fill_rect(c, x - 1, y - 1, x + 4, y + 8, kBlack);
    fill_rect(c, x, y, x + 3, y + 7, bright ? kAmber : kOrange);
    c.set(x, y, kBlack), c.set(x + 2, y, kBlack);  // the arch
    if (bright) fill_rect(c, x + 1, y + 2, x + 2, y + 6, kCream);
}

// A long banner hanging from the keep's wall, with a gold star.
void paint_banner(Canvas& c, int x, int y, int h) {
    for (int yy = y; yy < y + h; ++yy) {
        // The last 7 rows taper. tail goes from 1 to 7 and each side loses half of it, so the
        // cloth narrows from 12 pixels to 6.
        const int tail = yy > y + h - 8 ? (yy - (y + h - 8)) : 0;
        for (int xx = x + tail / 2; xx < x + 12 - tail / 2; ++xx) {
            const float u = float(xx - x) / 12.f, fold = 0.5f + 0.4f * std::sin(u * 9.f);
            c.set(xx, yy, ramp_colour({kBlack, kRust, kRose}, fold * (0.4f + 0.6f * u), xx, yy));
        }
    }
    fill_rect(c, x - 1, y - 2, x + 13, y, kAmber);
    const int sy = y + 16;
    for (int k = -3; k <= 3; ++k) c.set(x + 6 + k, sy, kAmber), c.set(x + 6, sy + k, kAmber);
    c.set(x + 6, sy, kCream);
}

void paint_castle(Canvas& c) {
    // clang-format off
    const Tower towers[] = {
        {14, 52, 330, 640, 52}, {56, 196, 300, 640, 0}, {100, 142, 232, 300, 50},
        {196, 232, 282, 640, 40}, {232, 264, 340, 640, 0}, {264, 312, 212, 640, 0}, {312, 352, 400, 640, 0},
    };
    // clang-format on
    for (const Tower& t : towers) {
        // Table order is paint order, so a later tower covers its neighbours; the spire is listed
        // after the keep it rises from. Widths under 60 are shaded as round, which leaves the
        // keep, 140 wide, as a flat wall.
        stone(c, t.x0, t.x1, t.top, t.bottom, t.x1 - t.x0 < 60);
        if (t.roof) paint_roof(c, t);
        else paint_battlements(c, t);
    }
    // String courses on the keep, banners and a great lit window.
    for (int y = 360; y < 600; y += 64) {
        fill_rect(c, 56, y, 196, y + 2, kSlate);
        fill_rect(c, 56, y + 2, 196, y + 3, kBlack);
    }
    paint_banner(c, 72, 372, 70);
    paint_banner(c, 168, 372, 70);
    // The black rectangle and ellipse form the frame; the glass is then laid inside it, slightly
    // smaller.
    fill_rect(c, 112, 380, 141, 430, kBlack);
    fill_ellipse(c, 126.5f, 382, 14.5f, 12, kBlack);
    shade(c, 114, 372, 140, 430, {kRust, kOrange, kAmber, kCream}, [](int x, int y) {
        const float dx = float(x) - 126.5f, dy = float(y) - 382.f;
        // Above row 382 the glass is cut to half an ellipse with half-axes of about 12.5 and 10.
        // The -1 leaves the black frame showing there.
        if (dy < 0 && dx * dx / 156.f + dy * dy / 100.f > 1.f) return -1.f;
        // Returns 0 rather than -1, so the bars are painted in the darkest ramp colour instead of
        // being left out.
        if ((x - 114) % 6 == 0 || (y - 372) % 10 == 0) return 0.f;  // the tracery
        return clamp01(0.9f - float(y - 372) / 80.f);
    });
    // Buttresses at the foot of the keep and a gate.
    for (int x : {70, 120, 170}) stone(c, x, x + 8, 520, 640, true);
    fill_rect(c, 134, 560, 154, 600, kBlack);
    fill_ellipse(c, 144, 560, 10, 8, kBlack);
    for (int y = 556; y < 600; y += 4) draw_line(c, 135, y, 153, y, kRust);
    // One draw for each window in table order, so an entry inserted among them changes which of
    // the later ones are bright.
    Rng rng(33);
    // clang-format off
    const int windows[][2] = {{30, 360}, {30, 420}, {40, 480}, {80, 330}, {110, 330}, {150, 330}, {176, 330},
                              {120, 250}, {119, 270}, {90, 400}, {150, 470}, {186, 500}, {212, 300}, {212, 360},
                              {246, 370}, {284, 240}, {296, 240}, {288, 300}, {280, 380}, {330, 430}, {100, 470},
                              {210, 470}, {66, 540}, {290, 500}};
    // clang-format on
    for (auto& w : windows) paint_window(c, w[0], w[1], rng.below(3) != 0);
    // Narrow arrow slits, dark.
    for (int y = 360; y < 560; y += 40) fill_rect(c, 342, y, 344, y + 8, kBlack);
}

// ---------------------------------------------------------- the animations

// Each animated thing is painted last and over the finished scene; its
// pattern p is the scene with phase p of the thing, and phase 0 is what the
// scene itself shows. Nothing of any phase reaches the rectangle's border.

// The citadel's pennant on the spire's pole, streaming in the wind.
void paint_flag(Canvas& c, int phase) {
    // The pole is in the middle of the tower from 100 to 142 and reaches down to row 183, just
    // over the roof's tip at 182.
    const int pole = 121, top = 156;
    for (int y = top; y < 184; ++y) c.set(pole, y, kGrey);
    c.set(pole - 1, top - 1, kAmber), c.set(pole, top - 1, kCream), c.set(pole, top - 2, kAmber);
    // Each phase moves the wave by 1.9 radians, which carries a crest about 12 columns away from
    // the pole.
    const float shift = float(phase) * 1.9f;
    for (int i = 0; i < 33; ++i) {
        const float u = float(i) / 32.f;
        // The swing grows from 1 row at the pole to 4.2 at the free end, so the cloth stays fixed
        // to the pole.
        const float wave = std::sin(u * 5.2f - shift) * (1.f + 3.2f * u);
        const float slope = std::cos(u * 5.2f - shift);
        // Half the cloth's height: 6 rows at the pole, narrowing to about 1.7 at the end.
        const float half = 6.f * (1.f - 0.72f * u);
        const float mid = float(top) + 6.f + wave;
        const bool tail = u > 0.8f;  // a swallow tail
        for (int y = int(std::floor(mid - half)); y <= int(std::ceil(mid + half)); ++y) {
            const float d = (float(y) + 0.5f - mid) / half;
            // The second test cuts the notch. It opens at u = 0.8 and widens to 0.7 of the
            // half-height at the end, which leaves two points.
            if (std::fabs(d) > 1.f || (tail && std::fabs(d) < (u - 0.8f) * 3.5f)) continue;
            const float light = 0.5f - 0.45f * slope - 0.2f * d;
            const uint8_t col = ramp_colour({kRust, kRose, kCream}, light, pole + 1 + i, y);
            c.set(pole + 1 + i, y, (std::fabs(d) > 0.85f && light < 0.3f) ? uint8_t(kRust) : col);
        }
    }
}

// An owl on the high tower's battlements, blinking its amber eyes.
void paint_owl(Canvas& c, int phase) {
    const float cx = 288, feet = 206;
    fill_ellipse(c, cx, feet - 10, 8, 10, kBlack);
    fill_ellipse(c, cx, feet - 21, 7.5f, 6.5f, kBlack);
    fill_polygon(c, {{cx - 7, feet - 22}, {cx - 6, feet - 31}, {cx - 2, feet - 25}}, kBlack);
    fill_polygon(c, {{cx + 7, feet - 22}, {cx + 6, feet - 31}, {cx + 2, feet - 25}}, kBlack);
    // Each row is searched from the right, and only the first black pixel found is lightened, so
    // the light follows the outline of the body and head.
    for (int y = int(feet) - 27; y < int(feet); ++y)  // moonlight on its right side
        for (int x = int(cx) + 9; x > int(cx); --x)
            if (c.at(x, y) == kBlack) {
                c.set(x, y, kSlate);
                break;
            }
    for (int k = 0; k < 4; ++k) c.set(int(cx) - 3 + 2 * k, int(feet) - 13 + (k % 2), kInk);  // breast feathers
    c.set(int(cx) - 2, int(feet), kSlate), c.set(int(cx) + 2, int(feet), kSlate);            // talons
    for (int side : {-1, 1}) {
        const int ex = int(cx) + side * 4 - 1, ey = int(feet) - 23;
        // The lids close from above: three rows of eye, then the lower two, then the last one in
        // rust. A phase is painted on a fresh copy of the scene, so nothing of a wider eye has to
        // be wiped away.
        if (phase == 0) {
            fill_rect(c, ex, ey, ex + 3, ey + 3, kAmber);
            c.set(ex + 1, ey + 1, kBlack);
            c.set(ex + (side < 0 ? 0 : 2), ey, kCream);
        } else if (phase == 1) {
            fill_rect(c, ex, ey + 1, ex + 3, ey + 3, kOrange);
            c.set(ex + 1, ey + 2, kBlack);
        } else {
            fill_rect(c, ex, ey + 2, ex + 3, ey + 3, kRust);
        }
    }
    c.set(int(cx), int(feet) - 20, kRust), c.set(int(cx), int(feet) - 19, kRust);  // the beak
}

// The harbour light: a steady lamp that swells into a flash.
void paint_lighthouse(Canvas& c, int phase) {
    const int cx = 476, lamp = 553;
    const float radius[] = {12.f, 17.f, 24.f};
    const float r = radius[phase];
    for (int y = lamp - 24; y <= lamp + 24; ++y)
        for (int x = cx - 24; x <= cx + 24; ++x) {
            const float d = std::hypot(float(x - cx), float(y - lamp) * 1.15f);
            const float glow = clamp01(1.f - d / r);
            const float v = phase == 0 ? glow * glow : std::sqrt(glow) * (phase == 2 ? 1.f : 0.75f);
            if (v > bayer(x, y) * 0.9f + 0.04f)
                c.set(x, y, ramp_colour({kOrange, kAmber, kCream, kWhite}, v * 0.85f, x, y));
        }
    // The tower, striped, lit from the moon's side.
    for (int y = lamp + 9; y < 632; ++y) {
        const float half = 7.f + float(y - lamp - 9) * 0.06f;
        const bool red = ((y - lamp - 9) / 11) % 2 == 1;
        for (int x = int(cx - half); x <= int(cx + half); ++x) {
            const float u = (float(x) - (cx - half)) / (2 * half);
            c.set(x, y,
                  red ? ramp_colour({kRust, kRose}, u * 1.1f, x, y) : ramp_colour({kSlate, kGrey, kPale}, u, x, y));
        }
    }
    fill_rect(c, cx - 10, lamp + 7, cx + 11, lamp + 9, kBlack);  // the gallery
    for (int x = cx - 9; x <= cx + 9; x += 3) c.set(x, lamp + 6, kBlack);
    fill_rect(c, cx - 6, lamp - 7, cx + 7, lamp + 7, kBlack);  // the lantern
    const uint8_t glass[] = {kAmber, kCream, kWhite};
    fill_rect(c, cx - 5, lamp - 6, cx + 6, lamp + 6, glass[phase]);
    for (int y = lamp - 6; y < lamp + 6; ++y) c.set(cx, y, phase == 2 ? kCream : kOrange);  // the mullion
    fill_rect(c, cx - 3, lamp - 3, cx + 4, lamp + 3, phase == 0 ? kCream : kWhite);
    // clang-format off
    fill_polygon(c, {{float(cx) - 8.f, float(lamp) - 6.f}, {float(cx) + 0.5f, float(lamp) - 15.f},
                     {float(cx) + 9.f, float(lamp) - 6.f}}, kInk);
    // clang-format on
    draw_line(c, cx + 1, lamp - 14, cx + 8, lamp - 7, kSlate);
    c.set(cx, lamp - 16, kGrey), c.set(cx, lamp - 17, kGrey);
    if (phase == 2) {  // the flash: beams either way through the glass
        for (int x = cx - 23; x <= cx + 23; ++x) {
            const float along = 1.f - float(std::abs(x - cx)) / 24.f;
            for (int dy = -2; dy <= 2; ++dy) {
                const float v = along * (1.f - float(std::abs(dy)) * 0.3f);
                if (v > bayer(x, lamp + dy) * 0.8f)
                    c.set(x, lamp + dy, ramp_colour({kAmber, kCream, kWhite}, v * 1.2f, x, lamp + dy));
            }
        }
    }
}

using ThingPainter = void (*)(Canvas&, int phase);
// In the order of kAnimPlaces.
const ThingPainter kThings[3] = {paint_lighthouse, paint_flag, paint_owl};

void paint_rocks_around_lighthouse(Canvas& c) {
    auto top = [](int x) {
        return 624 + 6 * std::fabs(float(x - 476) / 22.f) * std::fabs(float(x - 476) / 22.f) +
               3 * fbm1(float(x) / 6.f, 81);
    };
    fill_below(c, 440, 514, 652, top, kBlack);
    rock(c, 440, 514, 652, top, 82);
    for (int x = 436; x < 518; ++x)  // foam at the foot
        if (bayer(x, 652) < 0.6f) c.set(x, 651 + (x % 5 == 0), kPale);
}

// ---------------------------------------------------------------- the logo

// The map trimmed to the box where its value is above `lo`.
Gray trim(const Gray& g, float lo = 0.02f) {
    // The bounds start inside out, so the first value above lo sets all four. If x1 is still -1
    // afterwards, nothing was found and there is no box to copy.
    int x0 = g.width, y0 = g.height, x1 = -1, y1 = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y) > lo) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    Gray o;
    if (x1 < 0) return o;
    o.width = x1 - x0 + 1, o.height = y1 - y0 + 1;
    o.v.resize(size_t(o.width) * o.height);
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) o.v[size_t(y) * o.width + x] = g.at(x0 + x, y0 + y);
    return o;
}

// Overlaps keep the larger value, so pasting several maps gives their union whatever the order.
// Parts outside dst are dropped.
void paste(Gray& dst, const Gray& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy)
        for (int sx = 0; sx < src.width; ++sx) {
            const int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            float& d = dst.v[size_t(dy) * dst.width + dx];
            d = std::max(d, src.v[size_t(sy) * src.width + sx]);
        }
}

Gray blank(int w, int h) {
    Gray g;
    g.width = w, g.height = h;
    g.v.assign(size_t(w) * h, 0.f);
    return g;
}

// The largest size at which the text's letters fit `width` (trimmed).
bool fitted_text(const char* font, const char* text, int width, int spacing, Gray* out, std::string* error) {
    // Tries sizes from 96 down in steps of 2, so the first that fits is the largest. Width is
    // measured after trimming, without the empty margin. A rendering error ends the search at
    // once; a text that is too wide just goes on to the next size.
    for (int size = 96; size > 8; size -= 2) {
        Gray g;
        if (!render_text(font, text, size, spacing, 0, &g, error)) return false;
        g = trim(g);
        if (g.width <= width) return *out = std::move(g), true;
    }
    *error = "the title does not fit the logo";
    return false;
}

// A swept wing of five feathers, pointing away from (x, y) to the left
// (dir -1) or right (+1), as a coverage map of the logo's size.
void wing(Gray& g, float x, float y, int dir) {
    // The feathers are filled as 1 on a scratch canvas of the same size, so the index i means the
    // same pixel in both when they are merged into g.
    Canvas m(g.width, g.height, 0);
    for (int k = 0; k < 5; ++k) {
        // Each feather is shorter, flatter and 7 rows lower than the one before: the first is 62
        // long and rises 26, the fifth is 26 long and rises 10.
        const float len = 62.f - 9.f * float(k), rise = 26.f - 4.f * float(k), yk = y + 7.f * float(k);
        const float tipx = x + float(dir) * len, tipy = yk - rise;
        fill_polygon(m, {{x, yk - 3}, {tipx, tipy}, {tipx - float(dir) * 10.f, tipy + 6.f}, {x, yk + 4}}, 1);
    }
    for (size_t i = 0; i < m.px.size(); ++i) g.v[i] = std::max(g.v[i], float(m.px[i]));
}

// Light from the upper left on a blurred height map: > 0 facing the light.
float emboss(const Gray& height, int x, int y) { return (height.at(x - 1, y - 1) - height.at(x + 1, y + 1)) * 2.f; }

bool paint_logo(Canvas& logo, std::string* error) {
    std::fill(logo.px.begin(), logo.px.end(), kClear);
    const int W = kLogoWidth, H = kLogoHeight;
    Gray line1, line2, sub;
    if (!fitted_text(demo_font(kSerifBold).c_str(), "ASTRAL", 290, 4, &line1, error) ||
        !fitted_text(demo_font(kSerifBold).c_str(), "WINGS", 232, 4, &line2, error) ||
        !fitted_text(demo_font(kSansBold).c_str(), "THE  SKY  CITADEL", 200, 3, &sub, error))
        return false;
    const int y1 = 8, y2 = y1 + line1.height + 10, y3 = y2 + line2.height + 10;
    Gray letters = blank(W, H), wings = blank(W, H), subtitle = blank(W, H);
    paste(letters, line1, (W - line1.width) / 2, y1);
    const int x2 = (W - line2.width) / 2;
    paste(letters, line2, x2, y2);
    wing(wings, float(x2) - 6.f, float(y2) + 14.f, -1);
    wing(wings, float(x2 + line2.width) + 6.f, float(y2) + 14.f, 1);
    paste(subtitle, sub, (W - sub.width) / 2, y3);
    Gray all = blank(W, H);
    paste(all, letters, 0, 0), paste(all, wings, 0, 0), paste(all, subtitle, 0, 0);

    // A cool glow that thins out into the sky through the dither.
    const Gray glow = blur(dilate(all, 3), 12);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float edge = clamp01(float(std::min({x, y, W - 1 - x, H - 1 - y})) / 8.f);
            const float v = glow.at(x, y) * 1.7f * edge;
            // clang-format off
            if (v > bayer(x, y) + 0.05f) logo.set(x, y, v > 0.9f ? kAzure : v > 0.55f ? kBlue : kDeep);
            // clang-format on
        }
    draw_gray(logo, dilate(all, 2), 0, 0, {kBlack}, 0.4f);
    // Silver wings, gold letters: both bevelled.
    const Gray wing_height = blur(wings, 2), letter_height = blur(letters, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (wings.at(x, y) >= 0.5f) {
                const float t = 0.55f + emboss(wing_height, x, y) - 0.2f * float(y - y2) / 40.f;
                logo.set(x, y, ramp_colour({kSlate, kGrey, kPale, kWhite}, t, x, y));
            }
            if (letters.at(x, y) >= 0.5f) {
                const int top = y < y2 ? y1 : y2, h = y < y2 ? line1.height : line2.height;
                const float row = float(y - top) / float(h);
                // Bright top, a dark band below the middle, warm again at the foot.
                const float band = row < 0.55f ? 0.95f - row * 1.1f : 0.35f + (row - 0.55f) * 0.9f;
                const float t = band + 0.9f * emboss(letter_height, x, y);
                logo.set(x, y, ramp_colour({kRust, kOrange, kAmber, kCream, kWhite}, t, x, y));
            }
            if (subtitle.at(x, y) >= 0.5f) logo.set(x, y, y - y3 < 4 ? kWhite : kPale);
        }
    // Gold rules either side of the subtitle.
    const int ry = y3 + sub.height / 2;
    for (int x = 8; x < (W - sub.width) / 2 - 8; ++x) {
        logo.set(x, ry, kAmber), logo.set(W - 1 - x, ry, kAmber);
        logo.set(x, ry + 1, kBlack), logo.set(W - 1 - x, ry + 1, kBlack);
    }
    return true;
}

// ------------------------------------------------------------- the cursors

// One cursor cell: drawn in colours, then outlined in black where it meets
// the transparent colour.
struct Cell {
    Canvas c{kCursorSize, kCursorSize, kClear};
    // Runs after the colours are in place. Only the four side neighbours count, and black ones are
    // ignored, so a part that is already black gets no second edge. At the cell's border the
    // outline is simply cut off.
    void outline() {
        Canvas o = c;
        for (int y = 0; y < kCursorSize; ++y)
            for (int x = 0; x < kCursorSize; ++x) {
                if (c.at(x, y) != kClear) continue;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    if (c.inside(x + dx, y + dy) && c.at(x + dx, y + dy) != kClear && c.at(x + dx, y + dy) != kBlack)
                        o.set(x, y, kBlack);
            }
        c = o;
    }
};

// Pixel art: one string a row; ' ' or '.' transparent.
void art(Cell& cell, int x0, int y0, const std::vector<const char*>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; rows[y][x]; ++x) {
            uint8_t col;
            switch (rows[y][x]) {
                case '#': col = kBlack; break;
                case 'w': col = kWhite; break;
                case 'p': col = kPale; break;
                case 'g': col = kGrey; break;
                case 's': col = kSlate; break;
                case 'c': col = kCream; break;
                case 'a': col = kAmber; break;
                case 'o': col = kOrange; break;
                case 'r': col = kRust; break;
                case 'b': col = kBlue; break;
                case 'z': col = kAzure; break;
                case 'e': col = kRose; break;
                // Goes on with the loop over x, so the pixel already in the cell stays. question
                // relies on this when it lays its mark over the arrow's cell.
                default: continue;
            }
            cell.c.set(x0 + x, y0 + int(y), col);
        }
}

// clang-format off
const std::vector<const char*> kArrow = {
    "#",           "##",          "#w#",         "#ww#",         "#www#",        "#wwww#",        "#wwwww#",
    "#wwwwww#",    "#wwwwwww#",   "#wwwwwwww#",  "#wwwwwwwww#",  "#wwwwwwwwww#", "#wwwwwwwwwww#", "#wwwwwwg#####",
    "#www#wwg#",   "#wwg##wwg#",  "#wg# #wwg#",  "#g#   #wwg#",  "##    #wwg#",  "#      #wwg#",  "       #wwg#",
    "        ##",
};
// These tables carry their own black edge as '#', so the cursors made from them are drawn without
// a call to outline.
const std::vector<const char*> kHand = {
    "   ##",           "  #ww#",          "  #ww#",          "  #ww#",          "  #ww#",         "  #ww###",
    "  #ww#ww###",     "  #ww#ww#ww##",   "  #ww#ww#ww#w#",  "###ww#ww#ww#ww#", "#ww#wwwwwwwwwww#", "#www#wwwwwwwwwg#",
    " #wwwwwwwwwwwwg#", " #wwwwwwwwwwwwg#", "  #wwwwwwwwwwwg#", "  #wwwwwwwwwwg#", "   #wwwwwwwwwg#", "   #wwwwwwwwg#",
    "    #wwwwwwwg#",  "    #gggggggg#",  "    ##########",
};
const std::vector<const char*> kFist = {
    "",                "",                "",                "",                "    ## ## ##",    "   #ww#ww#ww##",
    "  #ww#ww#ww#ww#", "  #ww#ww#ww#ww#", " ##wwwwwwwwwwww#", "#ww#wwwwwwwwwww#", "#www#wwwwwwwwwg#", " #wwwwwwwwwwwwg#",
    " #wwwwwwwwwwwwg#", "  #wwwwwwwwwwwg#", "  #wwwwwwwwwwg#",  "   #wwwwwwwwwg#", "   #wwwwwwwwg#",  "    #wwwwwwwg#",
    "    #gggggggg#",  "    ##########",
};
const std::vector<const char*> kIBeam = {
    "###.###", "#ww#ww#", " ##w## ", "  #w#  ", "  #w#  ", "  #w#  ", "  #w#  ", "  #w#  ", "  #w#  ", "  #w#  ",
    "  #w#  ", "  #w#  ", "  #w#  ", "  #w#  ", " ##w## ", "#ww#ww#", "###.###",
};
// clang-format on

void put_polygon(Cell& cell, const std::vector<std::pair<float, float>>& pts, uint8_t col) {
    fill_polygon(cell.c, pts, col);
}

// Rotates the points round (cx, cy).
std::vector<std::pair<float, float>> turned(std::vector<std::pair<float, float>> pts, float cx, float cy, float a) {
    // Works on the copy passed in. dx and dy are taken before x is overwritten, or the new y would
    // use the turned x. With rows counting downwards a positive angle turns clockwise: (28, 16)
    // turned by 1.5708 round (16, 16) becomes (16, 28).
    for (auto& [x, y] : pts) {
        const float dx = x - cx, dy = y - cy;
        x = cx + dx * std::cos(a) - dy * std::sin(a);
        y = cy + dx * std::sin(a) + dy * std::cos(a);
    }
    return pts;
}

void ring(Cell& cell, float cx, float cy, float r0, float r1, uint8_t col) {
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x) {
            // Measured from pixel centres, with both radii included; r0 = 0 would give a full
            // disc.
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            if (d >= r0 && d <= r1) cell.c.set(x, y, col);
        }
}

// Hourglass frame f of 8: the sand runs from the upper bulb to the lower.
void hourglass(Cell& cell, int f) {
    const float run = float(f) / 7.f;
    fill_rect(cell.c, 5, 2, 25, 5, kOrange);
    fill_rect(cell.c, 5, 26, 25, 29, kOrange);
    for (int x = 5; x < 25; ++x)
        cell.c.set(x, 2, kAmber), cell.c.set(x, 26, kAmber), cell.c.set(x, 28, kRust), cell.c.set(x, 4, kRust);
    for (int y = 5; y < 26; ++y) {
        const float u = std::fabs(float(y) - 15.5f) / 10.5f;  // 0 at the waist
        const float half = 1.f + 8.f * std::sqrt(u);
        for (int x = int(15.f - half); x <= int(15.f + half); ++x) {
            const bool edge = x == int(15.f - half) || x == int(15.f + half);
            uint8_t col = edge ? kPale : kDeep;
            const bool upper = y < 16;
            const float level = upper ? 6.f + 9.f * run : 25.f - 9.f * run;  // sand surface
            if (!edge && upper && float(y) >= level) col = kAmber;
            if (!edge && !upper && float(y) >= level + std::fabs(float(x) - 15.f) * 0.6f) col = kAmber;
            cell.c.set(x, y, col);
        }
    }
    if (f < 7)
        for (int y = 15; y < 25; ++y) cell.c.set(15, y, (y + f) % 3 ? kCream : kAmber);
    for (int y = 6; y < 25; y += 3) cell.c.set(11, y, kWhite);  // a glint on the glass
    cell.outline();
}

// A four-pointed gold star turned by frame f of 8 (a quarter turn in all).
void star(Cell& cell, int f) {
    // Frame 7 stands at 7/16 of pi. One step more would be a quarter turn, where a four-pointed
    // star looks the same as in frame 0, so the loop has no jump.
    const float a = float(f) * 3.14159265f / 16.f;
    std::vector<std::pair<float, float>> pts;
    for (int k = 0; k < 8; ++k) {
        // Even corners are the points, at radius 13, and odd ones the notches between them, at
        // 3.5.
        const float r = k % 2 ? 3.5f : 13.f, t = a + float(k) * 3.14159265f / 4.f;
        pts.push_back({16.f + r * std::cos(t), 16.f + r * std::sin(t)});
    }
    put_polygon(cell, pts, kAmber);
    for (int y = 0; y < kCursorSize; ++y)  // shading: light from the upper left
        for (int x = 0; x < kCursorSize; ++x)
            if (cell.c.at(x, y) == kAmber) {
                // 0.5 at the centre and brighter to the upper left: the pixel (10, 10) gives 1.
                // Amber serves as the mask for the star, so this has to run before the white
                // centre and the outline.
                const float v = 0.5f + (16.f - float(x) + 16.f - float(y)) / 24.f;
                cell.c.set(x, y, ramp_colour({kRust, kOrange, kAmber, kCream, kWhite}, v, x, y));
            }
    cell.c.set(16, 16, kWhite);
    cell.outline();
}

// A block arrow pointing along angle a (0: right) from the cell's centre.
void block_arrow(Cell& cell, float a) {
    const std::vector<std::pair<float, float>> right = {{4, 13},  {16, 13}, {16, 6}, {28, 16},
                                                        {16, 26}, {16, 19}, {4, 19}};
    put_polygon(cell, turned(right, 16, 16, a), kWhite);
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x)
            if (cell.c.at(x, y) == kWhite && (x + y) > 34) cell.c.set(x, y, kGrey);
    cell.outline();
}

void crosshair(Cell& cell) {
    ring(cell, 16, 16, 8.f, 10.f, kWhite);
    fill_rect(cell.c, 15, 2, 17, 12, kWhite), fill_rect(cell.c, 15, 20, 17, 30, kWhite);
    fill_rect(cell.c, 2, 15, 12, 17, kWhite), fill_rect(cell.c, 20, 15, 30, 17, kWhite);
    cell.c.set(15, 15, kRose), cell.c.set(16, 16, kRose), cell.c.set(15, 16, kRose), cell.c.set(16, 15, kRose);
    cell.outline();
}

void magnifier(Cell& cell) {
    fill_ellipse(cell.c, 12, 12, 8, 8, kAzure);
    for (int k = 0; k < 4; ++k) cell.c.set(8 + k, 8 - (k > 1), kWhite);
    ring(cell, 12, 12, 8.f, 10.5f, kGrey);
    put_polygon(cell, {{18, 20}, {20, 18}, {29, 27}, {27, 29}}, kRust);
    put_polygon(cell, {{19, 19}, {20, 18}, {29, 27}, {28, 28}}, kOrange);
    cell.outline();
}

void sword(Cell& cell) {
    put_polygon(cell, {{1, 1}, {6, 2}, {21, 17}, {17, 21}, {2, 6}}, kPale);
    put_polygon(cell, {{1, 1}, {6, 2}, {20, 16}, {18, 18}}, kWhite);  // the edge catching light
    put_polygon(cell, {{15, 23}, {23, 15}, {25, 17}, {17, 25}}, kAmber);
    put_polygon(cell, {{20, 22}, {22, 20}, {28, 26}, {26, 28}}, kRust);
    fill_ellipse(cell.c, 28, 28, 2.2f, 2.2f, kAmber);
    cell.outline();
}

void no_entry(Cell& cell) {
    ring(cell, 16, 16, 9.f, 13.f, kRose);
    // 0.785 is an eighth of a turn, so the level bar comes to lie from the upper left to the lower
    // right.
    put_polygon(cell, turned({{4, 14}, {28, 14}, {28, 18}, {4, 18}}, 16, 16, 0.785f), kRose);
    ring(cell, 16, 16, 13.f, 13.6f, kRust);
    cell.outline();
}

void arrow_with(Cell& cell, uint8_t fill, uint8_t shade) {
    art(cell, 0, 0, kArrow);
    // Recolours the finished arrow, so its black edge and the transparent pixels stay as they are.
    for (auto& p : cell.c.px)
        if (p == kWhite) p = fill;
        else if (p == kGrey) p = shade;
}

void question(Cell& cell) {
    art(cell, 0, 0, kArrow);
    art(cell, 16, 4,
        {" #####", "#wwwww#", "#w###ww#", " #  #ww#", "   #ww#", "  #ww#", "  #ww#", "  ###", "  #ww#", "  #ww#",
         "  ###"});
}

void eye(Cell& cell) {
    put_polygon(cell, {{2, 16}, {9, 9}, {16, 7}, {23, 9}, {30, 16}, {23, 23}, {16, 25}, {9, 23}}, kWhite);
    fill_ellipse(cell.c, 16, 16, 6, 6, kAzure);
    fill_ellipse(cell.c, 16, 16, 3, 3, kBlack);
    cell.c.set(14, 13, kWhite), cell.c.set(15, 13, kWhite);
    cell.outline();
}

void door(Cell& cell) {
    fill_rect(cell.c, 6, 3, 26, 30, kRust);
    fill_rect(cell.c, 9, 6, 23, 30, kBlack);
    put_polygon(cell, {{9, 6}, {20, 9}, {20, 30}, {9, 30}}, kOrange);
    for (int y = 10; y < 30; y += 5) draw_line(cell.c, 10, y, 19, y + 1, kRust);
    cell.c.set(17, 19, kCream);
    cell.outline();
}

void bubble(Cell& cell) {
    fill_ellipse(cell.c, 16, 13, 13, 9, kWhite);
    put_polygon(cell, {{9, 19}, {15, 21}, {6, 28}}, kWhite);
    for (int k = 0; k < 3; ++k) fill_rect(cell.c, 10 + 5 * k, 12, 12 + 5 * k, 14, kBlue);
    cell.outline();
}

void coin(Cell& cell) {
    shade(cell.c, 4, 4, 29, 29, {kRust, kOrange, kAmber, kCream}, [](int x, int y) {
        const float d = std::hypot(float(x) + 0.5f - 16.f, float(y) + 0.5f - 16.f);
        if (d > 12.f) return -1.f;
        const float rim = d > 9.f ? 0.3f : 0.f;
        // Light falls from the upper left, and the outer 3 pixels are darker by 0.3 to form the
        // rim.
        return clamp01(0.75f + (16.f - float(x) + 16.f - float(y)) / 40.f - rim);
    });
    art(cell, 13, 10, {" aaa", "a", " aa", "   a", "aaa"});
    cell.outline();
}

void gear(Cell& cell) {
    for (int k = 0; k < 8; ++k)
        put_polygon(cell, turned({{14, 2}, {18, 2}, {18, 8}, {14, 8}}, 16, 16, float(k) * 0.785f), kGrey);
    fill_ellipse(cell.c, 16, 16, 10, 10, kGrey);
    ring(cell, 16, 16, 7.f, 10.f, kPale);
    // Punches the hub out with the transparent colour. It comes before outline, so the hole gets a
    // black edge as well.
    fill_ellipse(cell.c, 16, 16, 4, 4, kClear);
    cell.outline();
}

void quill(Cell& cell) {
    put_polygon(cell, {{2, 2}, {5, 3}, {29, 20}, {24, 28}, {3, 5}}, kPale);
    for (int k = 6; k < 26; k += 3) draw_line(cell.c, k, k - 1, k + 3, k + 5, kGrey);
    draw_line(cell.c, 2, 2, 26, 25, kSlate);
    cell.c.set(1, 1, kBlack);
    cell.outline();
}

void paint_cursors(Canvas& sheet) {
    // A shape's position in this list is its cell number in the sheet, so a new one in the middle
    // would shift all that follow. The list ends with 40 entries, and kCursorCount must not exceed
    // that, as the loop below indexes it without a check.
    std::vector<std::function<void(Cell&)>> shapes = {
        [](Cell& c) { art(c, 0, 0, kArrow); },
        [](Cell& c) { art(c, 0, 0, kHand); },
    };
    // f is captured by value because the functions run after this loop has ended.
    for (int f = 0; f < 8; ++f) shapes.push_back([f](Cell& c) { hourglass(c, f); });
    shapes.push_back(crosshair);
    shapes.push_back(magnifier);
    // The arrows point up, right, down and left in that order. The later set of four starts at the
    // upper right and also goes clockwise.
    for (int k = 0; k < 4; ++k) shapes.push_back([k](Cell& c) { block_arrow(c, -1.5708f + float(k) * 1.5708f); });
    shapes.push_back(sword);
    shapes.push_back(no_entry);
    shapes.push_back(question);
    shapes.push_back([](Cell& c) { art(c, 12, 7, kIBeam); });
    for (int f = 0; f < 8; ++f) shapes.push_back([f](Cell& c) { star(c, f); });
    for (int k = 0; k < 4; ++k) shapes.push_back([k](Cell& c) { block_arrow(c, -0.785f + float(k) * 1.5708f); });
    shapes.push_back(eye);
    shapes.push_back([](Cell& c) { art(c, 0, 0, kFist); });
    shapes.push_back([](Cell& c) { arrow_with(c, kAmber, kOrange); });
    shapes.push_back(door);
    shapes.push_back(bubble);
    shapes.push_back(coin);
    shapes.push_back(gear);
    shapes.push_back(quill);
    std::fill(sheet.px.begin(), sheet.px.end(), kClear);
    for (int n = 0; n < kCursorCount; ++n) {
        Cell cell;
        shapes[size_t(n)](cell);
        // Twenty cells to a row: cell 25 is the sixth in the second row.
        const int ox = (n % 20) * kCursorSize, oy = (n / 20) * kCursorSize;
        for (int y = 0; y < kCursorSize; ++y)
            for (int x = 0; x < kCursorSize; ++x) sheet.set(ox + x, oy + y, cell.c.at(x, y));
    }
}

Canvas crop(const Canvas& c, int x0, int y0, int w, int h) {
    Canvas o(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) o.set(x, y, c.at(x0 + x, y0 + y));
    return o;
}

}  // namespace

bool paint_opening(OpeningArt* art, std::string* error) {
    Canvas& v = art->view;
    // The order is part of the picture. The stars test the colours the sky left, the airship must
    // cover the moon, and the town's houses stand in front of the castle's walls.
    paint_sky(v);
    paint_stars(v);
    paint_moons(v);
    paint_clouds(v);
    paint_airships(v);
    paint_far_hills(v);
    paint_sea(v);
    paint_land(v);
    paint_castle(v);
    paint_town(v);
    paint_rocks_around_lighthouse(v);
    // The animated things last: each pattern is the scene with that phase.
    const Canvas base = v;
    art->sheets.clear();
    for (size_t i = 0; i < 3; ++i) {
        const AnimPlace& a = kAnimPlaces[i];
        // The patterns lie one under another: pattern p starts at row p * a.height.
        Canvas sheet(a.width, a.height * a.patterns);
        for (int p = 0; p < a.patterns; ++p) {
            Canvas phase = base;
            kThings[i](phase, p);
            const Canvas pattern = crop(phase, a.x, a.y, a.width, a.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) sheet.set(x, p * a.height + y, pattern.at(x, y));
        }
        // Phase 0 goes into the full picture as well, so the still scene and the first pattern
        // agree. This must happen before the two screens are cut out below.
        kThings[i](v, 0);
        art->sheets.push_back(std::move(sheet));
    }
    art->upper = crop(v, 0, 0, kSceneWidth, kSceneHeight);
    art->lower = crop(v, 0, kSceneHeight, kSceneWidth, kSceneHeight);
    paint_cursors(art->cursors);
    // The logo is the one step here that reports failure, through its text. By then the scenes,
    // sheets and cursors in art are already filled in.
    return paint_logo(art->logo, error);
}

}  // namespace gamekit::art
