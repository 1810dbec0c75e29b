// SPDX-License-Identifier: GPL-2.0-or-later
// Recording the display as an animated GIF: the display is sampled at every
// 1/60 s of machine time; a frame is written only when pixels changed, as
// the changed rectangle with a local colour map, and lasts until the next
// one. No frame lasts under 2/100 s: a shorter one merges into the next, so
// the delays still add up to the length, to the centisecond. The file is whole or not there (written through a temporary file).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/display_sampler.h"
#include "pc/machine.h"

namespace host {

class GifRecorder {
public:
    static constexpr int kWidth = 640, kHeight = 480;  // the GIF's screen; text frames sit on top

    explicit GifRecorder(const std::string& path);
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Samples machine `m` from now on, at every 1/60 s of machine time.
    void attach(pc::Machine& m);
    // The display showed `rgb` (w x h, 8-bit RGB) at machine time t.
    void sample(const uint8_t* rgb, int w, int h, pc::Nanos t);
    // The recording ends at time `end`: the last frame lasts until then and
    // the file is written. False and a message on failure.
    bool finish(pc::Nanos end, std::string* error);
    int frames_written() const { return frames_; }

    // Internal: a frame waiting for its duration, and the giflib writer.
    struct Frame;
    struct Encoder;

private:
    // The rectangle where `next` differs from `was`; false when nowhere.
    static bool changed_rect(const std::vector<uint8_t>& was, const std::vector<uint8_t>& next, int* x0, int* y0,
                             int* x1, int* y1);
    void emit(pc::Nanos until);

    // Browsers and players show a delay under 2/100 s as 1/10 s.
    static constexpr int64_t kShortestDelay = 2;

    std::string path_;
    std::unique_ptr<Encoder> enc_;
    std::vector<uint8_t> shown_;  // kWidth x kHeight RGB of the last frame
    std::vector<uint8_t> base_;   // the same before the waiting frame (after the last one written)
    bool have_base_ = false;
    std::vector<uint8_t> next_;
    std::unique_ptr<Frame> pending_;
    bool have_frame_ = false;
    int frames_ = 0;
    DisplaySampler sampler_;
};

}  // namespace host
