// Nearest-pixel scaling of the machine's RGB frames into 32-bit pixels
// (0xFFRRGGBB), for a window drawn by the CPU: no GPU and no GL needed.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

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
    // Draws frame rows [y0, y1) of `rgb` (fw x fh, 3 bytes a pixel) into a
    // 32-bit target whose rows are `pitch` bytes apart, viewport included.
    void draw(const uint8_t* rgb, int y0, int y1, uint8_t* target, int pitch) const;

    // A point of the target as a frame pixel, clamped onto the frame.
    void to_frame(int tx, int ty, int* fx, int* fy) const;

private:
    int fw_ = 0, fh_ = 0;
    Viewport vp_;
    std::vector<int> src_x_;  // per target column of the viewport: the frame column
};

}  // namespace host
