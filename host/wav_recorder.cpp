#include "host/wav_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "pc/audio.h"

namespace host {

namespace {

constexpr pc::Nanos kEvery = 100 * pc::kMilli;
constexpr int kChunk = 4096;
// The RIFF sizes are 32-bit: the data chunk and the 36 header bytes before it.
constexpr int64_t kMaxFrames = (int64_t(UINT32_MAX) - 36) / 4;

// libsndfile writes through the temporary file, so the target is whole or
// not there.
AtomicFile& of(void* user) { return *static_cast<AtomicFile*>(user); }

sf_count_t file_length(void* user) {
    FILE* f = of(user).file();
    struct stat st;
    return std::fflush(f) == 0 && fstat(fileno(f), &st) == 0 ? sf_count_t(st.st_size) : -1;
}
sf_count_t seek(sf_count_t offset, int whence, void* user) {
    FILE* f = of(user).file();
    return fseeko(f, off_t(offset), whence) == 0 ? sf_count_t(ftello(f)) : -1;
}
sf_count_t read(void* ptr, sf_count_t count, void* user) {
    return sf_count_t(std::fread(ptr, 1, size_t(count), of(user).file()));
}
sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    return of(user).write(ptr, size_t(count)) ? count : 0;
}
sf_count_t tell(void* user) { return sf_count_t(ftello(of(user).file())); }

SF_VIRTUAL_IO kThroughFile = {file_length, seek, read, write, tell};

}  // namespace

WavRecorder::WavRecorder(const std::string& path) : path_(path), file_(path) {
    if (!file_.ok()) {
        failed_ = true;
        return;
    }
    SF_INFO info{};
    info.samplerate = pc::kAudioRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    sf_ = sf_open_virtual(&kThroughFile, SFM_WRITE, &info, &file_);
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
        std::string why = !file_.error().empty() ? file_.error() : !why_.empty() ? why_
                                                                                 : "cannot write the WAV file";
        *error = "cannot write " + path_ + ": " + why;
    }
    return ok;
}

}  // namespace host
