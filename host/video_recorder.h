// SPDX-License-Identifier: GPL-2.0-or-later
// Recording the display with the machine's sound as a video file through
// FFmpeg's libraries: WebM (AV1, or VP9 where AV1 cannot start, and Opus) or
// MP4 (H.264 and AAC). The encoders start before the run, and encode on a
// thread of their own, so that a window's run keeps its pace. The display
// is sampled at every 1/60 s of machine time and a frame is encoded only when
// the picture changed, with that sample's time, so each frame lasts as long
// as it was shown; pixels are scaled by a whole factor, nearest pixel. The
// sound is the whole stream from machine time 0 to the end of the run. The
// file is whole or not there (written through a temporary file).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    // `verbose`: the encoders' own log lines reach the terminal.
    VideoRecorder(const std::string& path, int scale, bool verbose = false);
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Loads the libraries, starts the encoders and begins the file, before
    // the machine starts. False and a message (naming the file) when no
    // encoder can start, with nothing left on disk; `note` gets a line to
    // show when the video is in another codec than the first one tried.
    bool open(std::string* error, std::string* note);
    // Samples machine `m`'s display and sound from now on.
    void attach(pc::Machine& m);
    // The recording ends at time `end`: the last picture lasts until then,
    // the sound is rendered up to it and the file written. False and a
    // message on failure.
    bool finish(pc::Machine& m, pc::Nanos end, std::string* error);
    int frames_written() const { return frames_; }

    struct Encoder;  // the FFmpeg side: muxer, codecs, resampler

private:
    // What the machine's thread hands the encoding thread, in order.
    struct Job {
        enum Kind {
            kPicture,
            kRepeat,
            kSound,
            kEnd
        } kind;
        int64_t k;                     // a picture's sample; kEnd: 1 to finish the file
        std::vector<uint8_t> picture;  // kWidth x kHeight RGB
        std::vector<int16_t> sound;    // stereo frames
    };
    // Pictures waiting for the encoder at most (0.9 MB each).
    static constexpr int kMaxPicturesQueued = 32;

    void sound_tick(pc::Machine& m);
    void render_sound_to(pc::Machine& m, int64_t end);
    void sample(const uint8_t* rgb, int w, int h, int64_t k);
    void submit(Job job);
    std::vector<uint8_t> spare_picture();
    void run_job(Job& job);
    void encode();  // the encoding thread

    std::string path_;
    int scale_;
    bool verbose_;
    std::unique_ptr<Encoder> enc_;
    std::vector<uint8_t> shown_;  // kWidth x kHeight RGB of the last frame encoded
    std::vector<uint8_t> next_;
    bool have_frame_ = false;
    int64_t last_k_ = -1;       // sample index of the last frame encoded
    int64_t sound_frames_ = 0;  // stream frames of sound encoded
    int frames_ = 0;
    bool finished_ = false;
    std::atomic<bool> failed_{false};  // the encoder failed: nothing more is sent

    std::thread worker_;
    std::mutex mu_;
    std::condition_variable wake_, room_;
    std::deque<Job> jobs_;
    int pictures_queued_ = 0;
    std::vector<std::vector<uint8_t>> spare_;  // picture buffers to use again
    DisplaySampler sampler_;
};

}  // namespace host
