// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/realtime.h"

#include "pc/audio.h"
#include "pc/mouse.h"

namespace host {

// Passes host keys, pointer and sound to the machine. Input is scheduled as events at machine
// time, while sound is rendered ahead from a running frame position. A repeated press is held once
// but sent again, and a name missing from the key table is tracked without being sent.
void HeldKeys::key(std::string_view name, bool down, const Send& send) {
    if (down) held_.emplace(name);
    else if (auto it = held_.find(name); it != held_.end()) held_.erase(it);
    else return;  // an up without its down
    if (const pc::KeyName* k = pc::find_key(name)) send(*k, down);
}

void HeldKeys::release_all(const Send& send) {
    // Iterates a copy, because key() erases from held_.
    auto held = held_;
    for (const std::string& name : held) key(name, false, send);
}

namespace {

HeldKeys::Send to_machine(pc::Machine& m) {
    return [&m](const pc::KeyName& k, bool down) {
        // Captures the key entry's address, so the entry must outlive the event.
        m.schedule(m.now(), [&m, k = &k, down] { m.keyboard().host_key(*k, down); });
    };
}

}  // namespace

void HeldKeys::key(pc::Machine& m, std::string_view name, bool down) { key(name, down, to_machine(m)); }

void HeldKeys::release_all(pc::Machine& m) { release_all(to_machine(m)); }

void HostPointer::move(pc::Machine& m, int x, int y) {
    if (x == x_ && y == y_) return;
    x_ = x, y_ = y;
    m.schedule(m.now(), [&m, x, y] { m.mouse().host_move(x, y); });
}

void HostPointer::button(pc::Machine& m, int button, bool down) {
    if (button != 0 && button != 1) return;
    m.schedule(taps_.when(button, down, m.now()), [&m, button, down] { m.mouse().host_button(button, down); });
}

void SoundQueue::top_up(pc::Nanos now_time, SoundOut& out, const Render& render) {
    int64_t now = pc::Audio::frame_at(now_time);
    // Enough is queued ahead of machine time: the output is not asked (a
    // host's queue takes a lock); a drift is seen at the next top-up.
    if (started_ && next_ >= now && next_ - now >= pc::Audio::frame_at(lead_.low)) return;
    int64_t queued = out.queued();
    if (queued < 0) {
        // Forces the next top-up to ask the output again and realign.
        started_ = false;
        return;
    }
    bool drifted = queued > pc::Audio::frame_at(lead_.max_queued);
    bool behind = next_ < now;
    if (!started_ || drifted || behind) {
        out.clear();
        // A first start after machine time 0 counts too, since next_ is still 0 and therefore
        // behind.
        if (drifted || behind) ++restarts_;
        next_ = now;
        started_ = true;
    }
    // With now 1000, a high lead of 400 frames and next_ 1100, 300 frames are sent and next_
    // becomes 1400.
    int64_t n = now + pc::Audio::frame_at(lead_.high) - next_;
    if (n <= 0) return;
    buf_.resize(size_t(n) * 2);
    render(next_, int(n), buf_.data());
    out.send(next_, buf_.data(), int(n));
    next_ += n;
}

void SoundQueue::top_up(pc::Machine& m, SoundOut& out) {
    top_up(m.now(), out,
           [&m](int64_t first, int frames, int16_t* samples) { m.audio().render(first, frames, samples); });
}

}  // namespace host
