// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/wav_recorder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/audio.h"
#include "platform/host_files.h"

namespace host {

// libsndfile writes through the atomic file: into the temporary file, so
// the target is whole or not there, or straight to a pipe or a device.
// Those cannot go back: the header goes out with the largest sizes, as
// streamed WAV files have, and libsndfile's rewrite of it at the end is
// left out.
struct WavSink {
    AtomicFile& file;
    int64_t at = 0, written = 0;  // direct: where libsndfile is, how far the bytes went
};

namespace {

using Sink = WavSink;

constexpr pc::Nanos kEvery = 100 * pc::kMilli;
constexpr int kChunk = 4096;
// The RIFF sizes are 32-bit: the data chunk and the 36 header bytes before it.
constexpr int64_t kMaxFrames = (int64_t(UINT32_MAX) - 36) / 4;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

sf_count_t file_length(void* user) {
    Sink& s = *static_cast<Sink*>(user);
    if (s.file.direct()) return s.written;
    FILE* f = s.file.file();
    if (std::fflush(f) != 0) return -1;
    const platform::FileInfo st = platform::file_info(platform::stream_handle(f));
    return st.exists() ? sf_count_t(st.size) : -1;
}
sf_count_t tell(void* user) {
    Sink& s = *static_cast<Sink*>(user);
    return s.file.direct() ? s.at : sf_count_t(platform::tell_stream(s.file.file()));
}
sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    if (!s.file.direct())
        return platform::seek_stream(s.file.file(), offset, whence) ? sf_count_t(platform::tell_stream(s.file.file()))
                                                                    : -1;
    s.at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s.at + offset : s.written + offset;
    return s.at;
}
sf_count_t read(void* ptr, sf_count_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    return s.file.direct() ? 0 : sf_count_t(std::fread(ptr, 1, size_t(count), s.file.file()));
}
sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    if (!s.file.direct()) return s.file.write(ptr, size_t(count)) ? count : 0;
    if (s.at < s.written) {  // the header again, at the end
        s.at += count;
        return count;
    }
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(ptr), static_cast<const uint8_t*>(ptr) + count);
    if (s.written == 0 && bytes.size() >= 44) {
        put32(bytes.data() + 4, uint32_t(36 + kMaxFrames * 4));  // RIFF
        put32(bytes.data() + 40, uint32_t(kMaxFrames * 4));      // data
    }
    if (!s.file.write(bytes.data(), bytes.size())) return 0;
    s.at += count;
    s.written = s.at;
    return count;
}

SF_VIRTUAL_IO kThroughFile = {file_length, seek, read, write, tell};

}  // namespace

WavRecorder::WavRecorder(const std::string& path)
    : path_(path), file_(path), sink_(std::make_unique<WavSink>(WavSink{file_})) {
    if (!file_.ok()) {
        failed_ = true;
        return;
    }
    SF_INFO info{};
    info.samplerate = pc::kAudioRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    sf_ = sf_open_virtual(&kThroughFile, SFM_WRITE, &info, sink_.get());
    if (!sf_) {
        failed_ = true;
        why_ = sf_strerror(nullptr);
    }
}

WavRecorder::~WavRecorder() {
    if (sf_) sf_close(sf_);  // into the temporary file, which then goes
}

void WavRecorder::attach(pc::Machine& m) {
    m.schedule(m.now() + kEvery, [this, &m] { tick(m); });
}

void WavRecorder::tick(pc::Machine& m) {
    if (finished_) return;
    render_to(m, pc::Audio::frame_at(m.now()));
    m.schedule(m.now() + kEvery, [this, &m] { tick(m); });
}

void WavRecorder::render_to(pc::Machine& m, int64_t end) {
    buf_.resize(size_t(kChunk) * 2);
    while (frames_ < end && !failed_) {
        if (frames_ >= kMaxFrames) {
            failed_ = true;
            why_ = "too long for a WAV file";
            break;
        }
        int n = int(std::min({int64_t(kChunk), end - frames_, kMaxFrames - frames_}));
        m.audio().render(frames_, n, buf_.data());
        failed_ = sf_writef_short(sf_, buf_.data(), n) != n;
        frames_ += n;
    }
}

bool WavRecorder::finish(pc::Machine& m, pc::Nanos end, std::string* error) {
    finished_ = true;
    render_to(m, pc::Audio::frame_at(end));
    // Closing writes the header's sizes.
    bool ok = !failed_ && sf_close(sf_) == 0 && file_.error().empty() && file_.commit();
    sf_ = nullptr;
    if (!ok) {
        std::string why = !file_.error().empty() ? file_.error() : !why_.empty() ? why_ : "cannot write the WAV file";
        *error = "cannot write " + path_ + ": " + why;
    }
    return ok;
}

}  // namespace host
