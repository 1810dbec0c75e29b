// SPDX-License-Identifier: GPL-2.0-or-later
// Recording the machine's sound output as a 16-bit 44.1 kHz stereo WAV
// file, from machine time 0 to the end of the run. The stream is rendered
// as machine time passes (every 100 ms of it) and libsndfile writes it
// through a temporary file, so the file is whole or not there.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/atomic_file.h"
#include "pc/machine.h"

namespace host {

struct WavSink;

class WavRecorder {
public:
    explicit WavRecorder(const std::string& path);
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;
    // Renders machine `m`'s sound output from stream frame 0 on.
    void attach(pc::Machine& m);
    // The recording ends at time `end`: the rest is rendered and the file
    // written. False and a message on failure.
    bool finish(pc::Machine& m, pc::Nanos end, std::string* error);
    int64_t frames_written() const { return frames_; }

private:
    void render_to(pc::Machine& m, int64_t end);
    void tick(pc::Machine& m);

    std::string path_;
    AtomicFile file_;
    std::unique_ptr<WavSink> sink_;  // file_ as libsndfile sees it
    SNDFILE* sf_ = nullptr;          // writing into sink_
    std::string why_;                // what went wrong, when the file does not say
    bool failed_ = false;
    bool finished_ = false;
    int64_t frames_ = 0;
    std::vector<int16_t> buf_;
};

}  // namespace host
