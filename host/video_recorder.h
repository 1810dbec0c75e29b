// Recording the display with the machine's sound as a video file through
// FFmpeg's libraries: WebM (VP9 and Opus) or MP4 (H.264 and AAC). The display
// is sampled at every 1/60 s of machine time and a frame is encoded only when
// the picture changed, with that sample's time, so each frame lasts as long
// as it was shown; pixels are scaled by a whole factor, nearest pixel. The
// sound is the whole stream from machine time 0 to the end of the run. The
// file is whole or not there (written through a temporary file).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/display_sampler.h"
#include "pc/machine.h"

namespace host {

class VideoRecorder {
public:
    static constexpr int kWidth = 640, kHeight = 480;                    // the display; text modes sit at the top
    static constexpr int kFramesPerSecond = DisplaySampler::kPerSecond;  // the video's time base

    // True when `path` asks for a video (it ends in .webm or .mp4).
    static bool wants(const std::string& path);
    // Whether this FFmpeg can write `path`'s format: false and a message
    // naming what is missing otherwise.
    static bool available(const std::string& path, std::string* error);

    VideoRecorder(const std::string& path, int scale);
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Samples machine `m`'s display and sound from now on.
    void attach(pc::Machine& m);
    // The recording ends at time `end`: the last picture lasts until then,
    // the sound is rendered up to it and the file written. False and a
    // message on failure.
    bool finish(pc::Machine& m, pc::Nanos end, std::string* error);
    int frames_written() const { return frames_; }

    struct Encoder;  // the FFmpeg side: muxer, codecs, resampler

private:
    void sound_tick(pc::Machine& m);
    void render_sound_to(pc::Machine& m, int64_t end);
    void sample(const uint8_t* rgb, int w, int h, int64_t k);

    std::string path_;
    int scale_;
    std::unique_ptr<Encoder> enc_;
    std::vector<uint8_t> shown_;  // kWidth x kHeight RGB of the last frame encoded
    std::vector<uint8_t> next_;
    bool have_frame_ = false;
    int64_t last_k_ = -1;       // sample index of the last frame encoded
    int64_t sound_frames_ = 0;  // stream frames of sound encoded
    std::vector<int16_t> sound_buf_;
    int frames_ = 0;
    bool finished_ = false;
    DisplaySampler sampler_;
};

}  // namespace host
