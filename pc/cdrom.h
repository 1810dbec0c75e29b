// SPDX-License-Identifier: GPL-2.0-or-later
// A CD-ROM drive behind the DOS CD-ROM extensions (INT 2Fh, AH = 15h):
// installation check 1500h, drive check 150Bh, version 150Ch, and device
// requests 1510h, which the drive's driver answers in the machine's memory:
// input control (command 3) with the control blocks 01h head location, 06h
// device status, 09h media changed, 0Ah audio disk information, 0Bh audio
// track information, 0Fh audio status; play audio (84h), stop audio (85h:
// the first stop pauses, a stop while not playing forgets the pause) and
// resume audio (88h).
//
// The disc is a CUE sheet (MachineConfig::cd_cue). Without one there is no
// drive: 1500h reports none. A sheet that cannot be read leaves the drive
// empty: requests fail with "drive not ready".
//
// The head follows machine time while audio plays, 75 frames a second, and
// stops at the end of the play. A play must start on an audio frame of the
// disc; one that runs past the lead-out is cut at the lead-out. The drive's
// audio goes to the machine's sound output.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/cue.h"
#include "pc/machine.h"

namespace pc {

class Cdrom {
public:
    static constexpr uint8_t kDrive = 3;          // D:
    static constexpr uint16_t kVersion = 0x0217;  // 2.23

    // Status word of a device request.
    static constexpr uint16_t kError = 0x8000, kBusy = 0x0200, kDone = 0x0100;
    // Error codes (low byte of the status word, with kError).
    // clang-format off
    enum : uint8_t {
        kUnknownUnit = 0x01, kNotReady = 0x02, kUnknownCommand = 0x03, kBadLength = 0x05,
        kSectorNotFound = 0x08, kGeneralFailure = 0x0C,
    };
    // clang-format on

    explicit Cdrom(Machine& m);
    ~Cdrom();
    bool present() const { return present_; }
    Disc* disc() { return disc_.get(); }

    // INT 2Fh.
    void call(dos::IntFrame& f);

    // State, for tests and the sound output.
    bool playing();
    bool paused() const { return state_ == State::Paused; }
    int64_t head();  // HSG frame

    // For tests: sees each device request (ES:BX of 1510h) before the drive
    // does; a non-zero result refuses it with that status and the drive
    // does nothing.
    std::function<uint16_t(dos::FarPtr request)> refuse;

    class Sound;

private:
    enum class State {
        Idle,
        Playing,
        Paused
    };
    uint16_t request(dos::FarPtr req);
    uint16_t ioctl_input(dos::FarPtr req, Nanos* hint);
    uint16_t play(dos::FarPtr req);
    uint16_t stop();
    uint16_t resume();
    // Starts audio at HSG frame `from` up to `end` (exclusive), now.
    void start(int64_t from);
    // Brings the play up to machine time: the head, and the end of a play.
    void update();
    // When head() next changes by itself (kNever when it will not).
    Nanos next_change() const;

    Machine& m_;
    bool present_ = false;
    dos::FarPtr old_vector_;
    std::unique_ptr<Disc> disc_;
    bool media_changed_ = true;  // until the first media-changed request
    std::shared_ptr<Sound> sound_;

    State state_ = State::Idle;
    int64_t head_ = 0;        // where the head is (while playing: where it started at t0_)
    Nanos t0_ = 0;            // machine time the current play (or resume) started
    int64_t play_start_ = 0;  // range of the last play
    int64_t play_end_ = 0;
};

}  // namespace pc
