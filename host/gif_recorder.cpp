// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "host/atomic_file.h"
#include "pc/vga.h"

namespace host {

namespace {

// Turns display samples into GIF images. sample copies the display onto a fixed canvas, finds the
// rectangle that changed and keeps it as the pending frame, because its duration is known only at
// the next change or at the end. emit then works out the delay and hands the frame to the encoder,
// whose bytes flow through GifWrite into an AtomicFile. finish stops the sampling, writes the last
// frame and commits; a recorder destroyed without it leaves the target as it was, since the
// temporary file is discarded.
constexpr pc::Nanos kCentisecond = 10 * pc::kMilli;

// Centiseconds from the start to time t, rounded; frame delays are
// differences of these, so rounding errors never add up.
int64_t centiseconds(pc::Nanos t) { return (t + kCentisecond / 2) / kCentisecond; }

uint32_t pixel_at(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// Declared ahead because the encoder's constructor passes it to giflib, while its body needs the
// complete Encoder.
int GifWrite(GifFileType* gif, const GifByteType* data, int n);

}  // namespace

// One frame waiting for its duration: the changed rectangle as colour
// indices into its own map.
struct GifRecorder::Frame {
    pc::Nanos start = 0;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> index;
    std::vector<uint32_t> colours;
};

struct GifRecorder::Encoder {
    AtomicFile file;
    GifFileType* gif = nullptr;
    std::string error;

    explicit Encoder(const std::string& path) : file(path) {
        if (!file.ok()) {
            error = file.error();
            return;
        }
        int err = 0;
        gif = EGifOpen(this, GifWrite, &err);
        if (!gif) {
            error = GifErrorString(err);
            return;
        }
        EGifSetGifVersion(gif, true);
        if (EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, nullptr) == GIF_ERROR) fail();
        // Loop forever: the application extension that viewers know.
        static const uint8_t loop[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR)
            fail();
    }
    ~Encoder() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
    bool good() const { return gif && error.empty(); }
    void fail() {
        if (error.empty()) error = gif ? GifErrorString(gif->Error) : "giflib failed";
    }

    void put(const Frame& f, int delay_cs) {
        if (!good()) return;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;  // later frames draw over this one
        gcb.DelayTime = delay_cs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        int bits = 1;
        while ((1u << bits) < f.colours.size()) ++bits;
        ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
        if (!map) return fail();
        for (size_t i = 0; i < f.colours.size(); ++i)
            map->Colors[i] = {GifByteType(f.colours[i] >> 16), GifByteType(f.colours[i] >> 8),
                              GifByteType(f.colours[i])};
        bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
                  EGifPutImageDesc(gif, f.x, f.y, f.w, f.h, false, map) != GIF_ERROR;
        for (int row = 0; ok && row < f.h; ++row)
            ok = EGifPutLine(gif, const_cast<GifByteType*>(&f.index[size_t(row) * f.w]), f.w) != GIF_ERROR;
        GifFreeMapObject(map);
        if (!ok) fail();
    }

    bool close(std::string* why) {
        if (!gif) {
            *why = error;
            return false;
        }
        int err = 0;
        // The close writes the GIF's trailer, so it must come before the commit.
        bool ok = EGifCloseFile(gif, &err) != GIF_ERROR;
        // The close has released the object; clearing the pointer keeps the destructor from
        // closing it again.
        gif = nullptr;
        if (!ok && error.empty()) error = GifErrorString(err);
        if (error.empty() && !file.commit()) error = file.error();
        *why = error;
        return error.empty();
    }
};

namespace {
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
    auto* enc = static_cast<GifRecorder::Encoder*>(gif->UserData);
    if (!enc->file.write(data, size_t(n))) {
        // Stored before giflib reports its own general write error, so the message keeps the
        // system's reason.
        if (enc->error.empty()) enc->error = enc->file.error();
        return 0;
    }
    return n;
}

// The rectangle's colours as indices into a map of at most 256 colours. A
// frame of more colours (no mode shows them) falls back to 3-3-2 bits.
void index_colours(const std::vector<uint8_t>& rgb, int x0, int y0, int w, int h, std::vector<uint8_t>* index,
                   std::vector<uint32_t>* colours) {
    index->resize(size_t(w) * h);
    colours->clear();
    uint32_t last = 0xFFFFFFFF;
    uint8_t last_i = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = &rgb[(size_t(y0 + y) * GifRecorder::kWidth + x0) * 3];
        uint8_t* out = &(*index)[size_t(y) * w];
        for (int x = 0; x < w; ++x, p += 3) {
            uint32_t c = pixel_at(p);
            if (c != last) {
                auto it = std::find(colours->begin(), colours->end(), c);
                if (it == colours->end()) {
                    if (colours->size() == 256) goto too_many;
                    colours->push_back(c);
                    it = colours->end() - 1;
                }
                last = c;
                last_i = uint8_t(it - colours->begin());
            }
            out[x] = last_i;
        }
    }
    return;
too_many:
    colours->resize(256);
    for (uint32_t i = 0; i < 256; ++i)
        (*colours)[i] = ((i >> 5) * 255 / 7) << 16 | (((i >> 2) & 7) * 255 / 7) << 8 | (i & 3) * 85;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = &rgb[(size_t(y0 + y) * GifRecorder::kWidth + x0) * 3];
        for (int x = 0; x < w; ++x, p += 3)
            (*index)[size_t(y) * w + x] = uint8_t((p[0] & 0xE0) | (p[1] >> 5) << 2 | p[2] >> 6);
    }
}
}  // namespace

GifRecorder::GifRecorder(const std::string& path) : path_(path) {}
GifRecorder::~GifRecorder() = default;

void GifRecorder::attach(pc::Machine& m) {
    // The grid index is ignored and the machine's present time is used, so a late tick dates its
    // frame by when it was taken. The callbacks hold `this`, so the recorder must outlive the
    // booked ticks.
    sampler_.attach(
        m, [this, &m](const uint8_t* rgb, int w, int h, int64_t) { sample(rgb, w, h, m.now()); },
        [this] { return have_frame_; });
}

bool GifRecorder::changed_rect(const std::vector<uint8_t>& was, const std::vector<uint8_t>& next, int* x0, int* y0,
                               int* x1, int* y1) {
    const size_t row = size_t(kWidth) * 3;
    int top = 0, bottom = kHeight - 1;
    while (top < kHeight && !std::memcmp(&next[top * row], &was[top * row], row)) ++top;
    if (top == kHeight) return false;
    while (!std::memcmp(&next[bottom * row], &was[bottom * row], row)) --bottom;
    int left = kWidth, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* a = &next[y * row];
        const uint8_t* b = &was[y * row];
        int l = 0;
        while (l < left && !std::memcmp(a + l * 3, b + l * 3, 3)) ++l;
        left = std::min(left, l);
        int r = kWidth - 1;
        while (r > right && !std::memcmp(a + r * 3, b + r * 3, 3)) --r;
        right = std::max(right, r);
    }
    *x0 = left, *y0 = top, *x1 = right, *y1 = bottom;
    return true;
}

void GifRecorder::sample(const uint8_t* rgb, int w, int h, pc::Nanos t) {
    if (!enc_) enc_ = std::make_unique<Encoder>(path_);
    // The GIF's screen is 640 x 480; a smaller display sits at the top on black.
    next_.assign(size_t(kWidth) * kHeight * 3, 0);
    int cw = std::min(w, int(kWidth)) * 3;
    for (int y = 0; y < std::min(h, int(kHeight)); ++y)
        std::memcpy(&next_[size_t(y) * kWidth * 3], rgb + size_t(y) * w * 3, size_t(cw));
    int x0 = 0, y0 = 0, x1 = kWidth - 1, y1 = kHeight - 1;
    if (have_frame_ && !changed_rect(shown_, next_, &x0, &y0, &x1, &y1)) return;
    pc::Nanos start = t;
    if (pending_ && centiseconds(t) - centiseconds(pending_->start) < kShortestDelay) {
        // Too short to show alone: the waiting frame merges into this one,
        // which starts when it did and covers what both changed.
        start = pending_->start;
        pending_.reset();
        x0 = 0, y0 = 0, x1 = kWidth - 1, y1 = kHeight - 1;
        if (have_base_ && !changed_rect(base_, next_, &x0, &y0, &x1, &y1)) x1 = x0, y1 = y0;  // back as it was
    } else if (pending_) {
        emit(t);
    }
    pending_ = std::make_unique<Frame>();
    Frame& f = *pending_;
    f.start = start;
    f.x = x0, f.y = y0, f.w = x1 - x0 + 1, f.h = y1 - y0 + 1;
    index_colours(next_, f.x, f.y, f.w, f.h, &f.index, &f.colours);
    shown_.swap(next_);
    have_frame_ = true;
}

void GifRecorder::emit(pc::Nanos until) {
    // Only the last frame can be shorter than the shortest delay; it gets it.
    int64_t delay = centiseconds(until) - centiseconds(pending_->start);
    enc_->put(*pending_, int(std::clamp<int64_t>(delay, kShortestDelay, 65535)));
    ++frames_;
    pending_.reset();
    base_ = shown_;
    have_base_ = true;
}

bool GifRecorder::finish(pc::Nanos end, std::string* error) {
    // A tick that is already booked then returns without sampling or booking another.
    sampler_.stop();
    if (!enc_) enc_ = std::make_unique<Encoder>(path_);
    if (!have_frame_) {  // nothing was sampled: one black frame
        std::vector<uint8_t> black(size_t(kWidth) * kHeight * 3, 0);
        // Dated 0, so the black frame lasts from machine time 0 to `end` when it is emitted below.
        sample(black.data(), kWidth, kHeight, 0);
    }
    if (pending_) emit(end);
    std::string why;
    bool ok = enc_->close(&why);
    if (!ok) *error = "cannot write " + path_ + ": " + why;
    return ok;
}

}  // namespace host
