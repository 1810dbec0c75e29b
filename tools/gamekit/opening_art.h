// SPDX-License-Identifier: GPL-2.0-or-later
// The opening's pictures, painted: one night view of a sky citadel 640 x 800
// cut into the upper and lower scene, the title logo, three animation sheets
// whose patterns are variations of the scene at their places, and the mouse
// cursor shapes. Everything shares one 16-colour palette (the logo's, which
// the opening fades in), and colour 8 is the transparent colour of the logo
// and the cursors.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamekit/paint.h"

namespace gamekit::art {

constexpr int kSceneWidth = 640, kSceneHeight = 400;
constexpr int kLogoWidth = 392, kLogoHeight = 146;
constexpr int kCursorSheetWidth = 640, kCursorSheetHeight = 64, kCursorSize = 32, kCursorCount = 40;
constexpr uint8_t kClear = 8;  // transparent in the logo and the cursors

// Red, green, blue, 0-15 each.
using Palette = std::array<std::array<uint8_t, 3>, 16>;
extern const Palette kPalette;

// An animation sheet: its file name and where its patterns go, in pixels of
// the 640 x 800 view (the upper scene is lines 0-399, the lower 400-799).
struct AnimPlace {
    const char* name;
    int x, y, width, height;  // one pattern
    int patterns;             // stacked in one column
};
// The places follow the program's animation table: the lower scene's layer
// at byte 56, line 208 below a display start at line 320; the upper scene's
// at bytes 14 and 33, lines 152 and 176 from line 0.
inline constexpr AnimPlace kAnimPlaces[3] = {
    {"0001_Ba0", 56 * 8, 320 + 208, 56, 56, 3},
    {"0001_Aa0", 14 * 8, 152, 48, 56, 3},
    {"0001_Aa1", 33 * 8, 176, 48, 48, 3},
};
// Where the program brings the logo in over the upper scene.
constexpr int kLogoX = 28 * 8, kLogoY = 255;

struct OpeningArt {
    paint::Canvas view{kSceneWidth, 2 * kSceneHeight};             // the whole night view
    paint::Canvas upper{kSceneWidth, kSceneHeight};                // "0001_A": lines 0-399 of the view
    paint::Canvas lower{kSceneWidth, kSceneHeight};                // "0001_B": lines 400-799
    paint::Canvas logo{kLogoWidth, kLogoHeight};                   // "ROGOL2"
    paint::Canvas cursors{kCursorSheetWidth, kCursorSheetHeight};  // "ms_cur"
    std::vector<paint::Canvas> sheets;                             // in the order of kAnimPlaces
};

// Paints everything; fails only when the title font cannot be read.
bool paint_opening(OpeningArt* art, std::string* error);

}  // namespace gamekit::art
