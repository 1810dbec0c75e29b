// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cue.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>

#include "platform/host_files.h"

namespace pc {

constexpr int64_t kMaxDiscFrames = 100 * 60 * kFramesPerSecond - kHsgBias;  // up to 99:59:74
constexpr size_t kMaxSheetBytes = 1 << 20;
constexpr int kResidentFiles = 3;  // decoded track files kept in memory

// ---- track files -------------------------------------------------------------------

namespace {

using HostKind = platform::FileKind;

// Why a host file cannot be a track ("" when it can): it must be a regular
// file whose real place lies inside the sheet's folder `root`.
std::string unusable(const std::string& path, const std::string& root) {
    switch (platform::file_info(path).kind) {
        case HostKind::kRegular: break;
        case HostKind::kMissing: return "not found";
        case HostKind::kFolder: return "is a folder, not a file";
        case HostKind::kFifo: return "is a FIFO, not a file";
        case HostKind::kDevice: return "is a device, not a file";
        default: return "is not a regular file";
    }
    if (!platform::path_inside(platform::resolved_path(path), root)) return "leads outside the sheet's folder";
    return "";
}

// Opens a track file for reading, checked again as it is opened: never
// blocks on a FIFO, never follows a link out of the sheet's folder. -1 and
// the reason in *why when it cannot be used.
int open_track(const std::string& path, const std::string& root, std::string* why) {
    *why = unusable(path, root);
    if (!why->empty()) return -1;
    std::string real = platform::resolved_path(path);
    int fd = platform::open_file(real, platform::kRead | platform::kNoFollow | platform::kNonBlocking);
    if (fd < 0 || platform::file_info(fd).kind != HostKind::kRegular) {
        *why = fd < 0 ? std::strerror(errno) : "is not a regular file";
        if (fd >= 0) platform::close_file(fd);
        return -1;
    }
    platform::make_blocking(fd);
    return fd;
}

// libsndfile over a checked track file; null and *why when it cannot be used.
// The frames a sound file decodes to, read to its end (at most a little
// past the longest track a disc can hold).
sf_count_t count_frames(SNDFILE* sf, int channels) {
    std::vector<float> buf(size_t(16384) * size_t(channels));
    sf_count_t total = 0, got;
    while ((got = sf_readf_float(sf, buf.data(), 16384)) > 0 && total <= int64_t(3) << 32) total += got;
    return total;
}

SNDFILE* open_sound(const std::string& path, const std::string& root, SF_INFO* info, std::string* why) {
    int fd = open_track(path, root, why);
    if (fd < 0) return nullptr;
    *info = SF_INFO{};
    SNDFILE* sf = sf_open_fd(fd, SFM_READ, info, SF_TRUE);  // closes fd when it fails
    if (!sf) *why = sf_strerror(nullptr);
    return sf;
}

}  // namespace

// One FILE of the sheet: its length in CD frames and, for audio, its samples.
class TrackFile {
public:
    virtual ~TrackFile() = default;
    int64_t frames() const { return frames_; }
    // Adds samples [first, first + n) of the file (44.1 kHz stereo) into out.
    virtual void mix(int64_t first, int n, float* out) = 0;
    // Lets go of decoded samples (they are decoded again when needed).
    virtual void release() {}
    virtual bool resident() const { return false; }
    uint64_t last_use = 0;

protected:
    int64_t frames_ = 0;
};

namespace {

int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Raw sectors (BINARY, MOTOROLA): audio is read straight from the file.
class RawFile : public TrackFile {
public:
    RawFile(FILE* f, int64_t bytes, int sector_size, bool big_endian) : f_(f), bytes_(bytes), big_endian_(big_endian) {
        frames_ = ceil_div(bytes, sector_size);
    }
    ~RawFile() override { std::fclose(f_); }
    void mix(int64_t first, int n, float* out) override {
        int64_t at = first * 4;
        if (first < 0 || at >= bytes_) return;
        size_t want = size_t(std::min<int64_t>(n * 4, bytes_ - at));
        buf_.resize(want);
        if (!platform::seek_stream(f_, at, SEEK_SET)) return;
        size_t got = std::fread(buf_.data(), 1, want, f_) / 2;
        for (size_t i = 0; i < got; ++i) {
            uint8_t lo = buf_[2 * i + big_endian_], hi = buf_[2 * i + !big_endian_];
            out[i] += float(int16_t(uint16_t(lo | hi << 8))) / 32768.0f;
        }
    }

private:
    FILE* f_;
    int64_t bytes_;
    bool big_endian_;
    std::vector<uint8_t> buf_;
};

// A file that libsndfile decodes, resampled to 44.1 kHz stereo. Only a
// window around the play position is held decoded: playing on decodes
// forward, a jump seeks in the file, so memory follows what plays and not
// what a header claims.
class DecodedFile : public TrackFile {
public:
    using Note = std::function<void(const std::string&)>;
    // `counted`: the file does not say its length (a stream cut short), and
    // info.frames is what decodes.
    DecodedFile(std::string path, std::string name, std::string root, const SF_INFO& info, const Note* note,
                bool counted)
        : path_(std::move(path)),
          name_(std::move(name)),
          root_(std::move(root)),
          info_(info),
          note_(note),
          counted_(counted) {
        samples_ = ceil_div(int64_t(info.frames) * 44100, info.samplerate);
        frames_ = ceil_div(samples_, kSamplesPerFrame);
        audio_end_ = samples_;
        // A decoder started at a multiple of `step_` input frames starts on
        // an output sample, so a seek lands on the same grid as a start.
        step_ = info.samplerate / std::gcd(info.samplerate, 44100);
    }
    ~DecodedFile() override { release(); }
    void mix(int64_t first, int n, float* out) override {
        if (first < 0 || silent_) return;
        if (counted_) say("is cut short: it holds audio only up to " + clock(samples_) + ", where its track ends");
        int64_t end = std::min(first + n, audio_end_);
        if (first >= end) return;
        if (!sf_ || first < base_ || first > held_end() + kJumpSamples) {
            if (!start_at(first)) return;
        }
        trim(first);
        decode_to(end);
        end = std::min(end, held_end());  // less when the file ended early
        if (end <= first) return;
        const int16_t* p = pcm_.data() + (first - base_) * 2;
        for (int64_t i = 0, e = (end - first) * 2; i < e; ++i) out[i] += float(p[i]) / 32768.0f;
    }
    void release() override {
        if (sf_) sf_close(sf_);
        if (soxr_) soxr_delete(soxr_);
        sf_ = nullptr;
        soxr_ = nullptr;
        pcm_.clear();
        pcm_.shrink_to_fit();
        base_ = 0;
    }
    bool resident() const override { return !pcm_.empty() || sf_; }

private:
    static constexpr int64_t kJumpSamples = 2 * 44100;  // further ahead than this, seek
    static constexpr int64_t kKeptSamples = 4 * 44100;  // held behind the play position
    static constexpr int64_t kTrimSamples = 44100;      // dropped at a time
    static constexpr long kChunk = 4096;                // input frames decoded at a time

    int64_t held_end() const { return base_ + int64_t(pcm_.size() / 2); }

    // Opens the file for decoding. The file may have changed since the sheet
    // was read: unless it is still what the table of contents was made from,
    // the track is silent from now on, with one note.
    bool reopen() {
        SF_INFO info{};
        std::string why;
        sf_ = open_sound(path_, root_, &info, &why);
        if (counted_ && info.frames == SF_COUNT_MAX) info.frames = info_.frames;
        if (sf_ &&
            (info.channels != info_.channels || info.samplerate != info_.samplerate || info.frames != info_.frames)) {
            why = "it changed since the disc was read (" + std::to_string(info.channels) + " channels, " +
                  std::to_string(info.samplerate) + " Hz, " + std::to_string(info.frames) + " frames)";
            sf_close(sf_);
            sf_ = nullptr;
        }
        if (sf_ && info_.samplerate != 44100) {
            soxr_error_t err = nullptr;
            soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
            soxr_runtime_spec_t rt = soxr_runtime_spec(1);
            soxr_ = soxr_create(info_.samplerate, 44100, unsigned(info_.channels), &err, &io, &q, &rt);
            if (!soxr_) why = err ? err : "the resampler cannot start";
        }
        if (!sf_ || (info_.samplerate != 44100 && !soxr_)) {
            release();
            silent_ = true;
            say("plays as silence: " + why);
            return false;
        }
        return true;
    }
    // Readies decoding so that the next sample decoded is `first`, keeping
    // what is held when it is the next one anyway. A resampled file is
    // decoded in segments of fixed length, each from a little before its
    // start (the resampler's filter settles there; what comes before is
    // dropped), so every sample is the same whatever was played before it.
    bool start_at(int64_t first) {
        if (!sf_ && !reopen()) return false;
        const int64_t rate = info_.samplerate;
        int64_t in = first * rate / 44100 / step_ * step_;
        seg_end_ = audio_end_;
        if (soxr_) {
            const int64_t seg = ceil_div(10 * rate, step_) * step_, preroll = ceil_div(rate / 10, step_) * step_;
            in = first * rate / 44100 / seg * seg;
            seg_end_ = (in + seg) * 44100 / rate;
            in = std::max<int64_t>(0, in - preroll);
        }
        if (sf_seek(sf_, in, SEEK_SET) != in) {  // past the audio there is
            release();
            cut_short(first);
            return false;
        }
        if (soxr_) soxr_clear(soxr_);
        in_at_ = in;
        skip_ = first - in * 44100 / rate;
        if (first != held_end()) {
            pcm_.clear();
            base_ = first;
        }
        input_done_ = false;
        return true;
    }
    // Lets go of what lies well behind the play position.
    void trim(int64_t first) {
        int64_t drop = first - kKeptSamples - base_;
        if (drop < kTrimSamples) return;
        drop = std::min<int64_t>(drop, int64_t(pcm_.size() / 2));
        pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(drop * 2));
        base_ += drop;
    }
    // The file holds less audio than the table of contents was made from (a
    // header that claims more, or a file cut short as it plays): what is
    // there plays, the rest is silence, with one note.
    void cut_short(int64_t at) {
        if (at >= audio_end_) return;
        audio_end_ = at;
        say("holds audio only up to " + clock(at) + " of its " + clock(samples_) + ": the rest plays as silence");
    }
    static std::string clock(int64_t s) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d:%04.1f", int(s / 44100 / 60), double(s % (60 * 44100)) / 44100);
        return buf;
    }
    void say(const std::string& what) {
        if (noted_) return;
        noted_ = true;
        if (note_ && *note_) (*note_)("CD track file '" + name_ + "' " + what);
    }
    // Appends resampled (or straight) samples, spread to stereo, past those
    // still to be skipped.
    void append(const float* s, int64_t frames) {
        int64_t skip = std::min(skip_, frames);
        skip_ -= skip;
        frames = std::min({frames - skip, audio_end_ - held_end(), seg_end_ - held_end()});
        if (frames <= 0) return;
        s += skip * info_.channels;
        size_t at = pcm_.size();
        pcm_.resize(at + size_t(frames) * 2);
        int16_t* o = pcm_.data() + at;
        const int c = info_.channels, right = c - 1;  // mono goes to both sides
        for (int64_t i = 0; i < frames; ++i) {
            o[2 * i] = int16_t(std::lrint(std::clamp(s[i * c], -1.0f, 1.0f) * 32767.0f));
            o[2 * i + 1] = int16_t(std::lrint(std::clamp(s[i * c + right], -1.0f, 1.0f) * 32767.0f));
        }
    }
    // Decodes until sample `end` is held (or the file ends).
    void decode_to(int64_t end) {
        const int c = info_.channels;
        raw_.resize(size_t(kChunk) * size_t(c));
        while (held_end() < end && !input_done_) {
            if (held_end() >= seg_end_ && !start_at(held_end())) return;
            long got = long(sf_readf_float(sf_, raw_.data(), kChunk));
            in_at_ += got;
            if (got < kChunk) input_done_ = true;
            if (!soxr_) {
                append(raw_.data(), got);
            } else {
                size_t room = size_t(double(got) * 44100 / info_.samplerate) + 256, used = 0, made = 0;
                res_.resize(room * size_t(c));
                // The whole block goes in; at the end the filter's tail is flushed.
                const float* in = raw_.data();
                for (size_t left = size_t(got); left > 0; in += used * size_t(c), left -= used) {
                    if (soxr_process(soxr_, in, left, &used, res_.data(), room, &made) || (!used && !made)) break;
                    append(res_.data(), int64_t(made));
                }
                if (input_done_) do {
                        if (soxr_process(soxr_, nullptr, 0, nullptr, res_.data(), room, &made)) break;
                        append(res_.data(), int64_t(made));
                    } while (made > 0);
            }
            if (input_done_ && in_at_ < info_.frames) {
                int64_t at = in_at_ * 44100 / info_.samplerate;
                cut_short(std::max(at, held_end()));
            }
        }
    }

    std::string path_, name_, root_;
    SF_INFO info_;
    const Note* note_;
    bool counted_ = false;
    bool silent_ = false;  // the file no longer fits the table of contents
    bool noted_ = false;
    int64_t samples_ = 0;    // as the table of contents has it
    int64_t audio_end_ = 0;  // where the file's readable audio ends
    int64_t step_ = 1;
    SNDFILE* sf_ = nullptr;
    soxr_t soxr_ = nullptr;
    int64_t in_at_ = 0;    // the next input frame the decoder reads
    int64_t skip_ = 0;     // decoded samples still to drop after a seek
    int64_t seg_end_ = 0;  // where the segment being decoded ends
    bool input_done_ = false;
    int64_t base_ = 0;          // the first sample held
    std::vector<int16_t> pcm_;  // samples [base_, held_end()), stereo
    std::vector<float> raw_, res_;
};

// ---- the sheet ------------------------------------------------------------------------

// Where an INDEX line points: a frame of one of the sheet's files.
struct Mark {
    int file = -1;  // none
    int64_t at = 0;
    int line = 0;
    bool set() const { return file >= 0; }
    bool before(const Mark& o) const { return file < o.file || (file == o.file && at < o.at); }
};

struct TrackDesc {
    int number = 0;
    bool audio = true;
    int sector_size = 2352;
    int64_t pregap = 0, postgap = 0;  // silence before and after the track's frames
    Mark index0, index1, last;        // last: the latest INDEX line of the track
    int line = 0;
    // Where the track's frames begin: INDEX 00, else INDEX 01. Rippers that
    // append the gaps to the track before put INDEX 00 in the previous FILE.
    const Mark& begin() const { return index0.set() ? index0 : index1; }
};

enum class FileKind {
    Decoded,
    RawLittle,
    RawBig
};

struct FileDesc {
    std::string name;
    FileKind kind = FileKind::Decoded;
    int line = 0;
    int sector_size = 0;  // raw files: that of the tracks that lie in it
    bool marked = false;  // an INDEX line points into it
};

// A name from the sheet as messages quote it: a long one is cut.
std::string shown(const std::string& name) {
    constexpr size_t kShown = 64;
    if (name.size() <= kShown) return name;
    size_t n = kShown;
    while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;  // not inside a UTF-8 character
    return name.substr(0, n) + "...";
}

bool iequal(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

// "mm:ss:ff" in frames.
bool parse_msf(const std::string& s, int64_t* out) {
    int m, sec, f;
    char tail;
    if (s.size() > 9 || std::sscanf(s.c_str(), "%3d:%2d:%2d%c", &m, &sec, &f, &tail) != 3) return false;
    for (char c : s)
        if (!std::isdigit(uint8_t(c)) && c != ':') return false;
    if (m < 0 || sec < 0 || sec > 59 || f < 0 || f > 74) return false;
    *out = (int64_t(m) * 60 + sec) * kFramesPerSecond + f;
    return true;
}

bool parse_number(const std::string& s, int lo, int hi, int* out) {
    if (s.empty() || s.size() > 2) return false;
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(uint8_t(c))) return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The host file that a sheet names: relative to the sheet's folder, DOS
// backslashes allowed, each part matched without regard to case. "" and the
// reason in *why for a name that reaches outside the folder.
std::string find_file(const std::string& dir, std::string name, std::string* why) {
    // Past the host's limits no file can have the name: refused before any
    // look-up (a name of a million parts would otherwise be walked part by part).
    if (dir.size() + 1 + name.size() >= platform::kMaxPathBytes) {
        *why = "is longer than this system allows for a path (" + std::to_string(name.size()) + " bytes, at most " +
               std::to_string(platform::kMaxPathBytes - 1 - dir.size() - 1) + " here)";
        return "";
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(uint8_t(name[0]));
    if (name[0] == '/' || drive) {
        *why = "is outside the sheet's folder (an absolute path)";
        return "";
    }
    std::string path = dir;
    std::stringstream parts(name);
    std::string part;
    int depth = 0;  // folders below the sheet's
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part.size() > platform::kMaxNameBytes) {
            *why = "has a part longer than this system allows for a name (" + std::to_string(part.size()) +
                   " bytes, at most " + std::to_string(platform::kMaxNameBytes) + ")";
            return "";
        }
        if (part == "..") {
            if (--depth < 0) {
                *why = "is outside the sheet's folder";
                return "";
            }
            path += "/..";
            continue;
        }
        ++depth;
        std::string exact = path + "/" + part;
        if (platform::link_info(exact).exists()) {
            path = exact;
            continue;
        }
        std::string found;
        std::vector<std::string> names;
        platform::list_folder(path, &names);
        for (const std::string& n : names)
            if (iequal(n, part.c_str())) {
                found = n;
                break;
            }
        path += "/" + (found.empty() ? part : found);
    }
    return path;
}

}  // namespace

class CueReader {
public:
    CueReader(const std::string& path) : path_(path) {
        dir_ = platform::folder_of(path);
        root_ = platform::resolved_path(dir_);
    }

    std::unique_ptr<Disc> read(std::string* error) {
        if (!parse() || !open_files() || !check_marks() || !lay_out()) {
            *error = error_;
            return nullptr;
        }
        return std::move(disc_);
    }

private:
    bool fail(int line, const std::string& what) {
        error_ = path_ + (line ? ":" + std::to_string(line) : std::string()) + ": " + what;
        return false;
    }

    // Splits a line into words; a quoted word may hold spaces.
    bool split(const std::string& line, int n, std::vector<std::string>* words) {
        size_t i = 0;
        while (true) {
            while (i < line.size() && std::isspace(uint8_t(line[i]))) ++i;
            if (i >= line.size()) return true;
            if (line[i] == '"') {
                size_t close = line.find('"', i + 1);
                if (close == std::string::npos) return fail(n, "unterminated quoted name");
                words->push_back(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                size_t start = i;
                while (i < line.size() && !std::isspace(uint8_t(line[i]))) ++i;
                words->push_back(line.substr(start, i - start));
            }
        }
    }

    bool parse() {
        const platform::FileInfo st = platform::file_info(path_);
        if (!st.exists()) return fail(0, std::string("cannot read the CUE sheet: ") + std::strerror(errno));
        if (st.kind != HostKind::kRegular) return fail(0, "cannot read the CUE sheet: not a file");
        std::ifstream in(platform::utf8_path(path_), std::ios::binary);
        if (!in) return fail(0, "cannot read the CUE sheet");
        if (st.size > int64_t(kMaxSheetBytes)) return fail(0, "too large for a CUE sheet");
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!parse_line(line, n)) return false;
        }
        if (!end_track()) return false;
        if (!files_.empty() && !files_.back().marked) return fail(files_.back().line, "FILE without a TRACK");
        if (tracks_.empty()) return fail(0, "no tracks");
        return true;
    }

    bool parse_line(const std::string& line, int n) {
        std::vector<std::string> w;
        if (!split(line, n, &w)) return false;
        if (w.empty()) return true;
        const std::string& key = w[0];
        static const char* const kSkipped[] = {"REM",     "TITLE",      "PERFORMER", "SONGWRITER",
                                               "CATALOG", "CDTEXTFILE", "FLAGS",     "ISRC"};
        for (const char* s : kSkipped)
            if (iequal(key, s)) return true;
        if (iequal(key, "FILE")) return file_line(line, w, n);
        if (iequal(key, "TRACK")) return track_line(w, n);
        if (iequal(key, "INDEX")) return index_line(w, n);
        if (iequal(key, "PREGAP")) {
            if (!track_ || track_->index0.set() || track_->index1.set())
                return fail(n, "PREGAP belongs after TRACK, before its INDEX lines");
            if (w.size() != 2 || !parse_msf(w[1], &track_->pregap)) return fail(n, "expected PREGAP mm:ss:ff");
            return true;
        }
        if (iequal(key, "POSTGAP")) {
            if (!track_ || !track_->index1.set()) return fail(n, "POSTGAP belongs after a track's INDEX 01");
            if (w.size() != 2 || !parse_msf(w[1], &track_->postgap)) return fail(n, "expected POSTGAP mm:ss:ff");
            return true;
        }
        return fail(n, "unknown line '" + shown(key) + "'");
    }

    bool file_line(const std::string& line, const std::vector<std::string>& w, int n) {
        // A track whose INDEX 01 is still to come goes on in the new file,
        // once its gap has begun in this one.
        if (track_ && !track_->index0.set() && !track_->index1.set())
            return fail(track_->line, "track " + std::to_string(track_->number) + " has no INDEX 01");
        if (!files_.empty() && !files_.back().marked) return fail(files_.back().line, "FILE without a TRACK");
        if (w.size() < 3) return fail(n, "expected FILE \"name\" type");
        FileDesc f;
        f.line = n;
        if (line.find('"') != std::string::npos) {
            if (w.size() != 3) return fail(n, "expected FILE \"name\" type");
            f.name = w[1];
        } else {
            // An unquoted name with spaces: everything up to the type word.
            size_t from = line.find(w[1], line.find(w[0]) + w[0].size()), to = line.rfind(w.back());
            f.name = line.substr(from, to - from);
            while (!f.name.empty() && std::isspace(uint8_t(f.name.back()))) f.name.pop_back();
        }
        const std::string& type = w.back();
        // Audio files are told apart by their content, whatever the type word.
        static const char* const kDecoded[] = {"WAVE", "AIFF", "MP3", "FLAC", "OGG", "VORBIS", "OPUS"};
        bool decoded =
            std::any_of(std::begin(kDecoded), std::end(kDecoded), [&](const char* t) { return iequal(type, t); });
        if (decoded) f.kind = FileKind::Decoded;
        else if (iequal(type, "BINARY")) f.kind = FileKind::RawLittle;
        else if (iequal(type, "MOTOROLA")) f.kind = FileKind::RawBig;
        else return fail(n, "unknown file type '" + shown(type) + "'");
        if (f.name.empty()) return fail(n, "FILE without a name");
        // The host would cut the name there and open another file than the sheet names.
        if (f.name.find('\0') != std::string::npos) return fail(n, "a NUL byte in the file name");
        files_.push_back(std::move(f));
        return true;
    }

    bool track_line(const std::vector<std::string>& w, int n) {
        if (files_.empty()) return fail(n, "TRACK before any FILE");
        if (!end_track()) return false;
        TrackDesc t;
        t.line = n;
        if (w.size() != 3 || !parse_number(w[1], 1, 99, &t.number))
            return fail(n, "expected TRACK nn type (nn from 01 to 99)");
        if (!tracks_.empty() && t.number != tracks_.back().number + 1)
            return fail(
                n, "track " + std::to_string(t.number) + " follows track " + std::to_string(tracks_.back().number));
        if (iequal(w[2], "AUDIO")) t.audio = true, t.sector_size = 2352;
        else if (iequal(w[2], "MODE1/2048")) t.audio = false, t.sector_size = 2048;
        else if (iequal(w[2], "MODE1/2352")) t.audio = false, t.sector_size = 2352;
        else return fail(n, "unsupported track type '" + shown(w[2]) + "'");
        tracks_.push_back(t);
        track_ = &tracks_.back();
        return true;
    }

    bool index_line(const std::vector<std::string>& w, int n) {
        if (!track_) return fail(n, "INDEX before any TRACK");
        int number;
        Mark m;
        m.file = int(files_.size()) - 1;
        m.line = n;
        if (w.size() != 3 || !parse_number(w[1], 0, 99, &number) || !parse_msf(w[2], &m.at))
            return fail(n, "expected INDEX nn mm:ss:ff");
        TrackDesc& t = *track_;
        if (number == 0) {
            if (t.index1.set())
                return fail(n, "INDEX 00 after INDEX 01 (the gap before a track comes before its start)");
            if (t.index0.set()) return fail(n, "a second INDEX 00");
            t.index0 = m;
        } else if (number == 1) {
            if (t.index1.set()) return fail(n, "a second INDEX 01");
            if (m.before(t.index0)) return fail(n, "INDEX 01 before INDEX 00");
            t.index1 = m;
        } else if (!t.index1.set() || m.before(t.last)) {
            return fail(n, "INDEX " + w[1] + " before INDEX " + (t.index1.set() ? "01" : "01 or an earlier INDEX"));
        }
        t.last = m;
        files_.back().marked = true;
        return true;
    }

    // The current track is complete: it needs its INDEX 01.
    bool end_track() {
        if (track_ && !track_->index1.set())
            return fail(track_->line, "track " + std::to_string(track_->number) + " has no INDEX 01");
        track_ = nullptr;
        return true;
    }

    // What the tracks need of their files: a data track a raw file, the
    // tracks of one raw file one sector size.
    bool check_kinds() {
        for (const TrackDesc& t : tracks_)
            for (const Mark* m : {&t.index0, &t.index1}) {
                if (!m->set()) continue;
                FileDesc& f = files_[size_t(m->file)];
                if (f.kind == FileKind::Decoded) {
                    if (!t.audio) return fail(t.line, "a data track needs a BINARY file");
                    continue;
                }
                if (f.sector_size && f.sector_size != t.sector_size)
                    return fail(t.line, "the tracks of one BINARY file must share a sector size");
                f.sector_size = t.sector_size;
            }
        return true;
    }

    bool open_files() {
        if (!check_kinds()) return false;
        disc_ = std::make_unique<Disc>();
        for (const FileDesc& f : files_) {
            std::string why;
            std::string host = find_file(dir_, f.name, &why);
            if (host.empty()) return fail(f.line, "track file '" + shown(f.name) + "' " + why);
            why = unusable(host, root_);
            if (!why.empty()) return fail(f.line, "track file '" + shown(f.name) + "' " + why);
            std::unique_ptr<TrackFile> tf = f.kind == FileKind::Decoded ? open_decoded(f, host) : open_raw(f, host);
            if (!tf) return false;
            if (tf->frames() == 0) return fail(f.line, "track file '" + shown(f.name) + "' is empty");
            disc_->files_.push_back(std::move(tf));
        }
        return true;
    }

    std::unique_ptr<TrackFile> open_decoded(const FileDesc& f, const std::string& host) {
        SF_INFO info{};
        std::string why;
        SNDFILE* sf = open_sound(host, root_, &info, &why);
        // A stream whose end is missing (an Ogg file cut short) does not say
        // its length: it is what decodes.
        const bool counted = sf && info.frames == SF_COUNT_MAX && info.channels >= 1 && info.channels <= 2;
        if (counted) info.frames = count_frames(sf, info.channels);
        if (sf) sf_close(sf);
        if (!sf) why = "cannot decode '" + shown(f.name) + "': " + why;
        else if (info.channels < 1 || info.channels > 2)
            why =
                "'" + shown(f.name) + "' has " + std::to_string(info.channels) + " channels (mono or stereo expected)";
        else if (info.samplerate < 1000 || info.samplerate > 384000 || info.frames <= 0 ||
                 info.frames > int64_t(3) << 32)
            why = "'" + shown(f.name) + "' has no usable audio";
        if (!why.empty()) {
            fail(f.line, why);
            return nullptr;
        }
        return std::make_unique<DecodedFile>(host, shown(f.name), root_, info, &disc_->note, counted);
    }

    std::unique_ptr<TrackFile> open_raw(const FileDesc& f, const std::string& host) {
        std::string why;
        int fd = open_track(host, root_, &why);
        FILE* fp = fd < 0 ? nullptr : platform::stream_on(fd, "rb");
        const platform::FileInfo st = fp ? platform::file_info(fd) : platform::FileInfo{};
        if (!st.exists()) {
            if (fp) std::fclose(fp);
            else if (fd >= 0) platform::close_file(fd);
            fail(f.line, "cannot open '" + shown(f.name) + "': " + (why.empty() ? std::strerror(errno) : why));
            return nullptr;
        }
        int size = f.sector_size ? f.sector_size : 2352;
        return std::make_unique<RawFile>(fp, st.size, size, f.kind == FileKind::RawBig);
    }

    static std::string msf(int64_t f) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(f / 4500), int(f / 75 % 60), int(f % 75));
        return buf;
    }

    // Every INDEX within its file, every track after the one before it.
    bool check_marks() {
        for (size_t i = 0; i < tracks_.size(); ++i) {
            const TrackDesc& t = tracks_[i];
            const std::string no = "track " + std::to_string(t.number);
            for (const Mark* m : {&t.index0, &t.index1, &t.last}) {
                if (!m->set()) continue;
                const std::string& name = files_[size_t(m->file)].name;
                int64_t len = disc_->files_[size_t(m->file)]->frames();
                // A gap at the very end of its file is empty, and allowed.
                bool past = m == &t.index0 && m->file != t.index1.file ? m->at > len : m->at >= len;
                if (!past) continue;
                const char* what = m == &t.index0   ? "'s gap (INDEX 00 "
                                   : m == &t.index1 ? " (INDEX 01 "
                                                    : " (its last INDEX ";
                return fail(m->line, no + what + msf(m->at) + ") lies past the end of '" + shown(name) + "' (" +
                                         msf(len) + " long)");
            }
            if (i > 0 && !tracks_[i - 1].index1.before(t.begin()))
                return fail(t.begin().line, no + " does not start after the track before it");
        }
        return true;
    }

    // Lays the files out one after another on the disc, each track's frames
    // from its INDEX 00 (or 01) up to the next track's, with PREGAP silence
    // before the track that asks for it and POSTGAP silence after it. What
    // comes before the first track in its file belongs to it.
    bool lay_out() {
        std::vector<Disc::Span>& spans = disc_->spans_;
        int64_t pos = 0;
        size_t next = 0, owner = 0;  // the next track to begin; the track the file's frames belong to
        auto silence = [&](int64_t n) {
            if (n > 0) spans.push_back({pos, n, nullptr, 0, false});
            pos += n;
        };
        for (size_t fi = 0; fi < files_.size(); ++fi) {
            TrackFile* file = disc_->files_[fi].get();
            int64_t off = 0;
            auto frames_to = [&](int64_t end) {
                if (end > off) spans.push_back({pos, end - off, file, off, tracks_[owner].audio});
                pos += end - off;
                off = end;
            };
            for (; next < tracks_.size() && tracks_[next].begin().file == int(fi); ++next) {
                frames_to(tracks_[next].begin().at);
                if (next > 0) silence(tracks_[next - 1].postgap);
                silence(tracks_[next].pregap);
                owner = next;
            }
            frames_to(file->frames());
            if (pos > kMaxDiscFrames) return fail(files_[fi].line, "the disc runs past 99:59:74");
        }
        silence(tracks_.back().postgap);
        if (pos > kMaxDiscFrames) return fail(tracks_.back().line, "the disc runs past 99:59:74");
        for (const TrackDesc& t : tracks_) disc_->tracks_.push_back({t.number, t.audio, disc_frame(t.index1), 0});
        auto& tr = disc_->tracks_;
        for (size_t i = 0; i < tr.size(); ++i) tr[i].frames = (i + 1 < tr.size() ? tr[i + 1].start : pos) - tr[i].start;
        disc_->leadout_ = pos;
        return true;
    }

    // Where a frame of a file landed on the disc.
    int64_t disc_frame(const Mark& m) const {
        const TrackFile* file = disc_->files_[size_t(m.file)].get();
        for (const Disc::Span& s : disc_->spans_)
            if (s.file == file && m.at >= s.file_frame && m.at < s.file_frame + s.frames)
                return s.disc_start + m.at - s.file_frame;
        return 0;  // not reached: check_marks keeps every INDEX 01 inside its file
    }

    std::string path_, dir_, root_, error_;  // root_: the sheet's folder, links resolved
    std::vector<FileDesc> files_;
    std::vector<TrackDesc> tracks_;
    TrackDesc* track_ = nullptr;
    std::unique_ptr<Disc> disc_;
};

// ---- Disc -------------------------------------------------------------------------------

Disc::~Disc() = default;

const CueTrack* Disc::track_at(int64_t f) const {
    if (tracks_.empty() || f < tracks_[0].start || f >= leadout_) return nullptr;
    auto it =
        std::upper_bound(tracks_.begin(), tracks_.end(), f, [](int64_t v, const CueTrack& t) { return v < t.start; });
    return &*(it - 1);
}

void Disc::mix(int64_t first, int n, float* out) {
    for (const Span& s : spans_) {
        if (!s.file || !s.audio) continue;
        int64_t a = std::max(first, s.disc_start * kSamplesPerFrame);
        int64_t b = std::min(first + n, (s.disc_start + s.frames) * kSamplesPerFrame);
        if (a >= b) continue;
        s.file->last_use = ++use_clock_;
        s.file->mix(a - s.disc_start * kSamplesPerFrame + s.file_frame * kSamplesPerFrame, int(b - a),
                    out + (a - first) * 2);
        // Keep only the few most recently played files decoded.
        std::vector<TrackFile*> held;
        for (auto& f : files_)
            if (f->resident()) held.push_back(f.get());
        if (int(held.size()) > kResidentFiles) {
            auto oldest = std::min_element(held.begin(), held.end(),
                                           [](TrackFile* x, TrackFile* y) { return x->last_use < y->last_use; });
            (*oldest)->release();
        }
    }
}

std::unique_ptr<Disc> load_cue(const std::string& path, std::string* error) {
    CueReader reader(path);
    return reader.read(error);
}

}  // namespace pc
