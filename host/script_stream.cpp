// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/script_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/options.h"
#include "host/terminal.h"
#include "pc/keyboard.h"
#include "platform/host_files.h"

namespace host {

namespace {

constexpr pc::Nanos kPollEvery = 10 * pc::kMilli;  // a real-time run looks for lines this often
constexpr size_t kLongestLine = 64 * 1024;         // no script line is longer
constexpr pc::Nanos kSettle = pc::kMilli;          // for an event's interrupt to be taken

}  // namespace

bool ScriptStream::wanted(const std::string& path) {
    if (path == "-") return true;
    const platform::FileKind kind = platform::file_info(path).kind;
    return kind != platform::FileKind::kMissing && kind != platform::FileKind::kRegular &&
           kind != platform::FileKind::kFolder;
}

ScriptStream::~ScriptStream() {
    if (own_fd_ && fd_ >= 0) platform::close_file(fd_);
}

bool ScriptStream::open(const std::string& path, std::string* error) {
    name_ = path == "-" ? "standard input" : printable(path);
    if (path == "-") {
        fd_ = 0;
        return true;
    }
    // A FIFO opens once a writer has it open too.
    fd_ = platform::open_file(path, platform::kRead);
    if (fd_ < 0) {
        *error = name_ + ": cannot read: " + std::strerror(errno);
        return false;
    }
    own_fd_ = true;
    return true;
}

void ScriptStream::start(pc::Machine& m, ShotFn shot, pc::Nanos wait_most) {
    m_ = &m;
    shot_ = std::move(shot);
    wait_most_ = wait_most;
    const bool block = !m.realtime();
    // Keys may come for as long as the input lasts.
    if (block) m.keyboard().set_host_keys_until(pc::kNever);
    m.schedule(0, [this, block] { take(block); });
}

int ScriptStream::next_line(bool block, std::string* line) {
    const int64_t since = pc::host_clock_ns();
    for (;;) {
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos || (ended_ && !pending_.empty()) || pending_.size() > kLongestLine) {
            const size_t end = std::min({nl, pending_.size(), kLongestLine});
            *line = pending_.substr(0, end);
            pending_.erase(0, end == nl ? end + 1 : end);
            return 1;
        }
        if (ended_) return -1;
        const int ready = platform::wait_readable(fd_, block ? 100 : 0);
        if (ready <= 0) {
            if (ready < 0 && errno != EINTR) return (ended_ = true), -1;
            if (!block || m_->stop_pending()) return 0;
            if (wait_most_ > 0 && pc::host_clock_ns() - since > wait_most_) {
                m_->stop("time limit reached while waiting for the next line of " + name_, 124);
                return 0;
            }
            continue;
        }
        char buf[4096];
        const long long n = platform::read_file(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended_ = true;
        else pending_.append(buf, size_t(n));
    }
}

void ScriptStream::hand_on(const ScriptEvent& e) {
    if (e.kind == ScriptEvent::Shot) {
        std::string error;
        if (!shot_(e, &error)) m_->stop(error, 2);
        return;
    }
    pc::Machine* m = m_;
    m->schedule(std::max(e.at, m->now()), [m, e] { deliver_input(*m, e); });
}

void ScriptStream::take(bool block) {
    std::string line;
    int got;
    while ((got = next_line(block, &line)) == 1) {
        std::vector<ScriptEvent> events;
        std::string error;
        if (!parse_script_line(line, ++line_, name_, &previous_, &events, &error)) {
            m_->stop(error, 2);
            return;
        }
        pc::Nanos latest = previous_;
        for (const ScriptEvent& e : events) {
            if (e.kind == ScriptEvent::KeyDown) last_key_ = std::max(last_key_, e.at);
            latest = std::max(latest, e.at);
            hand_on(e);
        }
        // In virtual time the run goes on until this line's events have
        // reached the program, then waits there for the next line.
        if (block && !events.empty()) {
            m_->schedule(std::max(latest, m_->now()) + kSettle, [this] { take(true); });
            return;
        }
    }
    if (got == 0 && !block) m_->schedule(m_->now() + kPollEvery, [this] { take(false); });
    if (got < 0 && block) m_->keyboard().set_host_keys_until(last_key_);  // none comes after the last
}

}  // namespace host
