// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

// Places a frame in a target, draws it row by row and maps target points back to it. fit_frame
// computes a viewport; set stores it with the frame size and builds the column table that the
// drawing reads, so set must come before the other methods. Row boundaries are rounded up by one
// shared formula, so neighbouring frame rows meet without gap or overlap.
Viewport fit_frame(int fw, int fh, int tw, int th, bool whole_factor) {
    Viewport v;
    if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return v;
    // 640 x 400 in 1000 x 900 gives min(1, 2) = 1; in 600 x 900 it gives 0, and the proportional
    // branches take over.
    int s = whole_factor ? std::min(tw / fw, th / fh) : 0;
    if (s >= 1) {
        v.w = fw * s, v.h = fh * s;
    } else if (int64_t(tw) * fh <= int64_t(th) * fw) {
        // The width is the limit here: 640 x 400 in 800 x 600 becomes 800 x 500, with y = 50.
        v.w = tw, v.h = std::max(1, int(int64_t(tw) * fh / fw));
    } else {
        v.h = th, v.w = std::max(1, int(int64_t(th) * fw / fh));
    }
    v.x = (tw - v.w) / 2;
    v.y = (th - v.h) / 2;
    return v;
}

void FrameScaler::set(int fw, int fh, Viewport vp) {
    fw_ = fw, fh_ = fh, vp_ = vp;
    src_x_.resize(std::max(vp.w, 0));
    // 640 columns shown in 960 map x = 0, 1, 2, 3 to 0, 0, 1, 2.
    for (int x = 0; x < vp.w; ++x) src_x_[x] = int(int64_t(x) * fw / vp.w);
}

// The first target row (viewport-relative) that shows frame row y or one below it.
static int first_row_at(int y, int fh, int vh) { return int((int64_t(y) * vh + fh - 1) / fh); }

void FrameScaler::target_rows(int y0, int y1, int* ty0, int* ty1) const {
    *ty0 = vp_.y + first_row_at(y0, fh_, vp_.h);
    *ty1 = vp_.y + first_row_at(y1, fh_, vp_.h);
}

void FrameScaler::draw_row(const uint8_t* codes, const uint32_t* colours, int y, uint8_t* target, int pitch) const {
    if (vp_.w <= 0 || vp_.h <= 0) return;
    int r0 = first_row_at(y, fh_, vp_.h), r1 = first_row_at(y + 1, fh_, vp_.h);
    if (r0 >= r1) return;
    uint8_t* first = target + size_t(vp_.y + r0) * pitch + size_t(vp_.x) * 4;
    auto* px = reinterpret_cast<uint32_t*>(first);
    if (vp_.w == 2 * fw_) {
        for (int x = 0; x < fw_; ++x) {
            uint64_t v = colours[codes[x]];
            v |= v << 32;
            std::memcpy(px + 2 * x, &v, 8);
        }
    } else if (vp_.w % fw_ == 0) {
        const int k = vp_.w / fw_;  // a whole factor: each pixel repeated
        for (int x = 0; x < fw_; ++x)
            for (int i = 0; i < k; ++i) *px++ = colours[codes[x]];
    } else {
        for (int x = 0; x < vp_.w; ++x) px[x] = colours[codes[src_x_[x]]];
    }
    for (int r = r0 + 1; r < r1; ++r)  // the same frame row again
        std::memcpy(first + size_t(r - r0) * pitch, first, size_t(vp_.w) * 4);
}

bool parse_aspect(const std::string& text, Aspect* out) {
    if (text == "4:3") return *out = Aspect::FourThree, true;
    if (text == "square") return *out = Aspect::Square, true;
    return false;
}

// Points in the borders fall outside the frame and are clamped to its nearest edge; an empty
// viewport gives 0, 0, which also avoids dividing by zero.
void FrameScaler::to_frame(int tx, int ty, int* fx, int* fy) const {
    if (vp_.w <= 0 || vp_.h <= 0) {
        *fx = *fy = 0;
        return;
    }
    *fx = std::clamp(int(int64_t(tx - vp_.x) * fw_ / vp_.w), 0, fw_ - 1);
    *fy = std::clamp(int(int64_t(ty - vp_.y) * fh_ / vp_.h), 0, fh_ - 1);
}

}  // namespace host
