// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cdrom.h"

#include <algorithm>
#include <deque>

#include "pc/audio.h"
#include "pc/console.h"

namespace pc {

namespace {

void int2f(dos::IntFrame& f) { Machine::current().cdrom().call(f); }

// Red Book address as the driver stores it: frame, second, minute, 0.
uint32_t red_book(int64_t hsg) {
    int64_t a = hsg + kHsgBias;
    return uint32_t(a % 75) | uint32_t(a / 75 % 60) << 8 | uint32_t(a / 4500) << 16;
}
int64_t from_red_book(uint32_t v) {
    return int64_t(v >> 16 & 0xFF) * 4500 + int64_t(v >> 8 & 0xFF) * 75 + int64_t(v & 0xFF) - kHsgBias;
}

// Machine time from t0 until `frames` frames have played.
Nanos frames_time(int64_t frames) { return (frames * kSecond + kFramesPerSecond - 1) / kFramesPerSecond; }

// Control blocks of input control requests: code and bytes.
struct ControlBlock {
    uint8_t code;
    uint16_t size;
};
constexpr ControlBlock kBlocks[] = {{0x01, 6}, {0x06, 5}, {0x09, 2}, {0x0A, 7}, {0x0B, 7}, {0x0F, 11}};

// Device parameters (control block 06h): door closed and unlocked, cooked
// and raw reading, data and audio, HSG and Red Book addressing; bit 11 when
// there is no disc.
constexpr uint32_t kDeviceParams = 0x0002 | 0x0004 | 0x0010 | 0x0200;
constexpr uint32_t kNoDisc = 0x0800;

}  // namespace

// The drive's audio in stream frames: each play is a stretch of the stream
// that shows the disc from a sample on. The last few are kept, so that a
// consumer a little behind machine time still hears them.
class Cdrom::Sound : public AudioSource {
public:
    explicit Sound(Disc& d) : disc_(d) {}
    void play(int64_t at, int64_t from, int64_t end) {
        plays_.push_back({at, at + (end - from) * kSamplesPerFrame, from * kSamplesPerFrame});
        if (plays_.size() > 64) plays_.pop_front();
    }
    void cut(int64_t at) {
        if (!plays_.empty()) plays_.back().end = std::min(plays_.back().end, at);
    }
    bool mix(int64_t first, int frames, float* out) override {
        for (const Play& p : plays_) {
            int64_t a = std::max(first, p.begin), b = std::min(first + frames, p.end);
            if (a < b) disc_.mix(p.sample + (a - p.begin), int(b - a), out + (a - first) * 2);
        }
        return true;
    }

private:
    struct Play {
        int64_t begin, end;  // stream frames
        int64_t sample;      // disc sample at `begin`
    };
    Disc& disc_;
    std::deque<Play> plays_;
};

Cdrom::Cdrom(Machine& m) : m_(m) {
    old_vector_ = m.vector(0x2F);
    m.set_vector(0x2F, m.bios_isr(&int2f));
    const std::string& cue = m.config().cd_cue;
    present_ = !cue.empty();
    if (!present_) return;
    std::string error;
    disc_ = load_cue(cue, &error);
    if (!disc_) {
        m.console().machine_note("CD-ROM drive: no disc: %s", error.c_str());
        return;
    }
    disc_->note = [&m](const std::string& what) { m.console().machine_note("%s", what.c_str()); };
    sound_ = std::make_shared<Sound>(*disc_);
    m.audio().add(sound_);
}

Cdrom::~Cdrom() {
    if (sound_) m_.audio().remove(sound_.get());
}

// ---- INT 2Fh ---------------------------------------------------------------------

void Cdrom::call(dos::IntFrame& f) {
    dos::REGS& r = f.r;
    if (r.h.ah != 0x15) {
        if (!old_vector_.is_null()) m_.call_handler(old_vector_, 0x2F, f);
        return;
    }
    bool ours = present_ && r.x.cx == kDrive;
    switch (r.h.al) {
        case 0x00:  // installation check: drive letters and the first
            r.x.bx = present_ ? 1 : 0;
            if (present_) r.x.cx = kDrive;
            break;
        case 0x0B:  // drive check
            r.x.ax = ours ? 0xFFFF : 0;
            r.x.bx = 0xADAD;
            break;
        case 0x0C: r.x.bx = kVersion; break;
        case 0x10:  // send device request ES:BX
            if (!ours) {
                r.x.ax = 0x000F;  // invalid drive
                f.set_carry(true);
                break;
            }
            request(dos::FarPtr(f.s.es, r.x.bx));
            f.set_carry(false);
            break;
        default: break;  // not offered: registers unchanged
    }
}

uint16_t Cdrom::request(dos::FarPtr req) {
    Memory& mem = m_.mem();
    uint8_t unit = mem.read8(req.seg, uint16_t(req.off + 1));
    uint8_t command = mem.read8(req.seg, uint16_t(req.off + 2));
    update();
    Nanos hint = -1;
    uint16_t status;
    if (uint16_t refused = refuse ? refuse(req) : 0) status = refused;
    else if (unit != 0) status = kError | kUnknownUnit;
    else if (command == 0x03) status = ioctl_input(req, &hint);
    else if (command == 0x84) status = play(req);
    else if (command == 0x85) status = stop();
    else if (command == 0x88) status = resume();
    else status = kError | kUnknownCommand;
    status |= kDone | (state_ == State::Playing ? kBusy : 0);
    mem.write16(req.seg, uint16_t(req.off + 3), status);
    // A status request is a poll: nothing changes until the hint.
    if (hint >= 0) m_.poll(hint);
    return status;
}

uint16_t Cdrom::ioctl_input(dos::FarPtr req, Nanos* hint) {
    Memory& mem = m_.mem();
    dos::FarPtr buf(mem.read16(req.seg, uint16_t(req.off + 16)), mem.read16(req.seg, uint16_t(req.off + 14)));
    uint16_t count = mem.read16(req.seg, uint16_t(req.off + 18));
    auto at = [&](int i) { return uint16_t(buf.off + i); };
    uint8_t code = mem.read8(buf.seg, buf.off);
    const ControlBlock* block = nullptr;
    for (const ControlBlock& b : kBlocks)
        if (b.code == code) block = &b;
    if (!block) return kError | kUnknownCommand;
    if (count < block->size) return kError | kBadLength;
    if (!disc_ && code != 0x06) return kError | kNotReady;
    // What the drive says next changes when the play ends (the busy bit).
    *hint = state_ == State::Playing ? t0_ + frames_time(play_end_ - head_) : kNever;
    switch (code) {
        case 0x01: {  // location of head, in the addressing mode asked for
            uint8_t mode = mem.read8(buf.seg, at(1));
            if (mode > 1) return kError | kGeneralFailure;
            int64_t pos = head();
            mem.write32(buf.seg, at(2), mode ? red_book(pos) : uint32_t(pos));
            *hint = next_change();
            break;
        }
        case 0x06: mem.write32(buf.seg, at(1), kDeviceParams | (disc_ ? 0 : kNoDisc)); break;
        case 0x09:  // media changed: once after the disc came in, then not changed
            mem.write8(buf.seg, at(1), media_changed_ ? 0xFF : 0x01);
            media_changed_ = false;
            break;
        case 0x0A: {
            const auto& t = disc_->tracks();
            mem.write8(buf.seg, at(1), uint8_t(t.front().number));
            mem.write8(buf.seg, at(2), uint8_t(t.back().number));
            mem.write32(buf.seg, at(3), red_book(disc_->leadout()));
            break;
        }
        case 0x0B: {
            uint8_t n = mem.read8(buf.seg, at(1));
            const auto& t = disc_->tracks();
            int i = n - t.front().number;
            if (i < 0 || i >= int(t.size())) return kError | kSectorNotFound;
            mem.write32(buf.seg, at(2), red_book(t[size_t(i)].start));
            mem.write8(buf.seg, at(6), t[size_t(i)].audio ? 0x01 : 0x41);  // control 4: data; ADR 1
            break;
        }
        case 0x0F:  // audio status: paused bit, where a resume starts, end of the last play
            mem.write16(buf.seg, at(1), paused() ? 1 : 0);
            mem.write32(buf.seg, at(3), uint32_t(paused() ? head_ : play_start_));
            mem.write32(buf.seg, at(7), uint32_t(play_end_));
            break;
    }
    return 0;
}

uint16_t Cdrom::play(dos::FarPtr req) {
    if (!disc_) return kError | kNotReady;
    Memory& mem = m_.mem();
    uint8_t mode = mem.read8(req.seg, uint16_t(req.off + 13));
    uint32_t start_field = mem.read32(req.seg, uint16_t(req.off + 14));
    uint32_t count = mem.read32(req.seg, uint16_t(req.off + 18));
    if (mode > 1) return kError | kGeneralFailure;
    int64_t from = mode ? from_red_book(start_field) : int64_t(start_field);
    const CueTrack* t = disc_->track_at(from);
    if (!t) return kError | kSectorNotFound;
    if (!t->audio) return kError | kGeneralFailure;  // data is not played
    if (state_ == State::Playing) sound_->cut(Audio::frame_at(m_.now()));
    play_start_ = from;
    play_end_ = std::min(from + int64_t(count), disc_->leadout());
    start(from);
    return 0;
}

uint16_t Cdrom::stop() {
    if (!disc_) return kError | kNotReady;
    if (state_ == State::Playing) {
        head_ = head();
        sound_->cut(Audio::frame_at(m_.now()));
        state_ = State::Paused;
    } else {
        state_ = State::Idle;
    }
    return 0;
}

uint16_t Cdrom::resume() {
    if (!disc_) return kError | kNotReady;
    if (state_ != State::Paused) return kError | kGeneralFailure;
    start(head_);
    return 0;
}

void Cdrom::start(int64_t from) {
    head_ = from;
    t0_ = m_.now();
    state_ = from < play_end_ ? State::Playing : State::Idle;
    if (state_ == State::Playing) sound_->play(Audio::frame_at(t0_), from, play_end_);
}

void Cdrom::update() {
    if (state_ != State::Playing) return;
    int64_t played = (m_.now() - t0_) * kFramesPerSecond / kSecond;
    if (head_ + played < play_end_) return;
    head_ = play_end_;
    state_ = State::Idle;
}

bool Cdrom::playing() {
    update();
    return state_ == State::Playing;
}

int64_t Cdrom::head() {
    update();
    if (state_ != State::Playing) return head_;
    return head_ + (m_.now() - t0_) * kFramesPerSecond / kSecond;
}

Nanos Cdrom::next_change() const {
    if (state_ != State::Playing) return kNever;
    int64_t played = (m_.now() - t0_) * kFramesPerSecond / kSecond;
    return t0_ + frames_time(played + 1);
}

}  // namespace pc
