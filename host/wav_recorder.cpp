#include "host/wav_recorder.h"

#include <algorithm>
#include <cstring>

#include "pc/audio.h"

namespace host {

namespace {

constexpr pc::Nanos kEvery = 100 * pc::kMilli;
constexpr int kChunk = 4096;

void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); }

// The 44-byte RIFF header of 16-bit stereo PCM with `frames` frames.
void wav_header(uint8_t* h, int64_t frames) {
    uint32_t data = uint32_t(frames * 4);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);
    put32(h + 24, pc::kAudioRate);
    put32(h + 28, pc::kAudioRate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

}  // namespace

WavRecorder::WavRecorder(const std::string& path) : path_(path), file_(path) {
    uint8_t h[44];
    // Sizes filled in at the end; a pipe or a device, which cannot go back,
    // gets the largest, as streamed WAV files have.
    wav_header(h, file_.direct() ? (int64_t(UINT32_MAX) - 36) / 4 : 0);
    failed_ = !file_.write(h, sizeof h);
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
    uint8_t bytes[kChunk * 4];
    while (frames_ < end && !failed_) {
        int n = int(std::min<int64_t>(kChunk, end - frames_));
        m.audio().render(frames_, n, buf_.data());
        for (int i = 0; i < n * 2; ++i) put16(bytes + 2 * i, uint16_t(buf_[size_t(i)]));
        failed_ = !file_.write(bytes, size_t(n) * 4);
        frames_ += n;
    }
}

bool WavRecorder::finish(pc::Machine& m, pc::Nanos end, std::string* error) {
    finished_ = true;
    render_to(m, pc::Audio::frame_at(end));
    uint8_t h[44];
    wav_header(h, frames_);
    bool ok = !failed_ && frames_ * 4 <= int64_t(UINT32_MAX) - 36 &&
              (file_.direct() || (std::fseek(file_.file(), 0, SEEK_SET) == 0 && file_.write(h, sizeof h))) &&
              file_.commit();
    if (!ok) *error = "cannot write " + path_ + ": " + (file_.error().empty() ? "too long" : file_.error());
    return ok;
}

}  // namespace host
