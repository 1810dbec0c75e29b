// SPDX-License-Identifier: GPL-2.0-or-later
// Nearest-pixel scaling of the machine's frames (a colour code a pixel,
// through a table of 0xFFRRGGBB colours) into 32-bit pixels, row by row, for
// a window drawn by the CPU: no GPU and no GL needed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// How a frame of 640 x 400 (the text screen) is shown: at 4:3, as a monitor
// of the time showed it (the 400 lines fill the height of 480), or with
// square pixels.
enum class Aspect {
    FourThree,
    Square
};
bool parse_aspect(const std::string& text, Aspect* out);
// The shape a frame of fw x fh pixels is shown with, before any scaling.
inline void display_size(int fw, int fh, Aspect a, int* dw, int* dh) {
    *dw = fw;
    *dh = a == Aspect::FourThree ? fw * 3 / 4 : fh;
}

// Where the frame lands in its target.
struct Viewport {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Viewport&) const = default;
};

// Centres a fw x fh frame in a tw x th target: at the largest whole factor
// that fits when `whole_factor`, else (or when not even factor 1 fits) as
// large as the target allows with the frame's aspect kept.
Viewport fit_frame(int fw, int fh, int tw, int th, bool whole_factor);

class FrameScaler {
public:
    // A frame of fw x fh pixels shown in `vp`.
    void set(int fw, int fh, Viewport vp);
    const Viewport& viewport() const { return vp_; }

    // The target rows [*ty0, *ty1) that show frame rows [y0, y1).
    void target_rows(int y0, int y1, int* ty0, int* ty1) const;
    // Draws frame row y, fw colour codes shown as `colours[code]`, into every
    // row of a 32-bit target (rows `pitch` bytes apart) that shows it.
    void draw_row(const uint8_t* codes, const uint32_t* colours, int y, uint8_t* target, int pitch) const;

    // A point of the target as a frame pixel, clamped onto the frame.
    void to_frame(int tx, int ty, int* fx, int* fy) const;

private:
    int fw_ = 0, fh_ = 0;
    Viewport vp_;
    std::vector<int> src_x_;  // per target column of the viewport: the frame column
};

}  // namespace host
