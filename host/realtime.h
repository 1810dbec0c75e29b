// SPDX-License-Identifier: GPL-2.0-or-later
// The real-time core that the window and the web page share: the keys the
// host holds down, its pointer, the sound queued a little ahead of machine time, and the
// pace of frames. Each front end only says how a frame, a block of sound and
// a sleep reach its host.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/tap_hold.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace host {

// The host keys held down, so that the machine never sees a release without
// its press (the press went to another window before the focus came here).
class HeldKeys {
public:
    using Send = std::function<void(const pc::KeyName& key, bool down)>;
    // A host key (a name of the key table) went down or up.
    void key(std::string_view name, bool down, const Send& send);
    void key(pc::Machine& m, std::string_view name, bool down);
    // Every held key goes up (the front end lost the keyboard).
    void release_all(const Send& send);
    void release_all(pc::Machine& m);
    bool empty() const { return held_.empty(); }

private:
    std::set<std::string, std::less<>> held_;
};

// The host's pointer over the frame: a move reaches the machine when it
// lands on another frame pixel, a quick tap as a short click (TapHold).
class HostPointer {
public:
    // The pointer is at frame pixel (x, y).
    void move(pc::Machine& m, int x, int y);
    // Button 0 (left) or 1 (right) went down or up; others are not the machine's.
    void button(pc::Machine& m, int button, bool down);

private:
    int x_ = -1, y_ = -1;
    TapHold taps_;
};

// Where the sound goes: a host's sound output with a queue of its own.
class SoundOut {
public:
    virtual ~SoundOut() = default;
    // Stereo frames queued and not played yet; -1 while the output has not
    // started (a browser starts sound only after a click or a key).
    virtual int64_t queued() = 0;
    // Drops what is queued.
    virtual void clear() = 0;
    // Queues `frames` stereo frames, the stream's frames from `first` on.
    virtual void send(int64_t first, const int16_t* samples, int frames) = 0;
};

// Keeps a sound output filled a little past machine time. When the output
// holds more than it should (it drifted) or machine time ran past what was
// sent (the host stalled, or the output started late), the queue starts
// again at machine time: one restart.
class SoundQueue {
public:
    struct Lead {
        pc::Nanos low;         // topped up when less than this is left ahead
        pc::Nanos high;        // up to this far ahead of machine time
        pc::Nanos max_queued;  // more than this in the output: drifted
    };
    using Render = std::function<void(int64_t first, int frames, int16_t* samples)>;
    explicit SoundQueue(Lead lead) : lead_(lead) {}
    // At machine time `now`.
    void top_up(pc::Nanos now, SoundOut& out, const Render& render);
    void top_up(pc::Machine& m, SoundOut& out);
    int restarts() const { return restarts_; }

private:
    Lead lead_;
    bool started_ = false;
    int64_t next_ = 0;  // the next stream frame to send
    int restarts_ = 0;
    std::vector<int16_t> buf_;
};

// The pace of frames: a frame is made only when the display changed (its
// generation, or where the driver's arrow is) and the last one shown is a
// display frame old.
class FramePacer {
public:
    static constexpr int64_t kFrameNs = 16 * pc::kMilli;  // at most about 60 frames a second
    // Whether to make a frame of display generation `gen` with the arrow at
    // `cursor` (any number that changes when it moves; -1 for none) at host time `now`.
    bool due(uint64_t gen, int cursor, int64_t now) const {
        return (gen != generation_ || cursor != cursor_) && now - last_shown_ >= kFrameNs;
    }
    // The frame was made (whether or not it differed from the one shown).
    void made(uint64_t gen, int cursor) { generation_ = gen, cursor_ = cursor; }
    // The frame made reached the host at `now`.
    void shown(int64_t now) {
        last_shown_ = now;
        if (first_shown_ == 0) first_shown_ = now;
    }
    int64_t last_shown() const { return last_shown_; }
    // When the first frame reached the host; 0 until then.
    int64_t first_shown() const { return first_shown_; }

private:
    uint64_t generation_ = ~uint64_t(0);
    int cursor_ = -1;
    int64_t last_shown_ = 0;
    int64_t first_shown_ = 0;
};

}  // namespace host
