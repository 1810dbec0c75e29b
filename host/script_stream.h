// SPDX-License-Identifier: GPL-2.0-or-later
// An input script that comes as it is written (standard input, a FIFO): each
// line is read when it arrives and acted on at its time. A run in virtual
// time waits, at the time of the last line read, for the next line or the
// end of the input, so that a line is never passed by; a run in real time
// reads without ever blocking and acts on a late line at once.
#pragma once
#include <functional>
#include <string>

#include "host/input_script.h"
#include "pc/machine.h"

namespace host {

class ScriptStream {
public:
    // A script read as it comes: "-" or a file that is not a regular one.
    static bool wanted(const std::string& path);

    ScriptStream() = default;
    ~ScriptStream();
    ScriptStream(const ScriptStream&) = delete;
    ScriptStream& operator=(const ScriptStream&) = delete;

    bool open(const std::string& path, std::string* error);

    // What becomes of each line's events: a shot goes to `shot`, which may
    // refuse it (false and the reason: the run then stops with status 2),
    // the rest to the machine at their times. `wait_most`: the longest a run
    // in virtual time waits for a line in host time (0: no bound).
    using ShotFn = std::function<bool(const ScriptEvent&, std::string* error)>;
    void start(pc::Machine& m, ShotFn shot, pc::Nanos wait_most);

private:
    // The next whole line (the last may lack its newline): 1, or 0 when none
    // has come yet (`block` false), or -1 at the end of the input.
    int next_line(bool block, std::string* line);
    // Reads what has come and hands its events on; in virtual time, waits.
    void take(bool block);
    void hand_on(const ScriptEvent& e);

    pc::Machine* m_ = nullptr;
    ShotFn shot_;
    pc::Nanos wait_most_ = 0;
    int fd_ = -1;
    bool own_fd_ = false, ended_ = false;
    std::string name_, pending_;
    int line_ = 0;
    pc::Nanos previous_ = 0;
    pc::Nanos last_key_ = -1;
};

}  // namespace host
