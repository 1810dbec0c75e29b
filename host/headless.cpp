// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/headless.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

#include "host/atomic_file.h"
#include "pc/temporaries.h"

namespace host {

void TerminalFrontend::console_output(int handle, const uint8_t* bytes, size_t n) {
    bool was_broken = terminal_.broken();
    terminal_.write(handle, bytes, n);
    // Nobody reads the output any more (`| head`): the run ends as the
    // shell's pipeline expects, with its outputs finished.
    if (!was_broken && terminal_.broken()) pc::Machine::stop_on_signal(SIGPIPE);
}

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_caught{0};
std::atomic<int> g_count{0};
struct sigaction g_old[3], g_old_pipe;
char g_note[256];  // "PROGRAM: ...", written from the handler
size_t g_note_size = 0;

void on_signal(int sig) {
    int n = g_count.fetch_add(1) + 1;
    if (n == 1) {
        g_caught.store(sig, std::memory_order_relaxed);
        pc::Machine::stop_on_signal(sig);
        return;
    }
    if (n == 2) {
        if (g_note_size && ::write(2, g_note, g_note_size) < 0) return;
        return;
    }
    // The third: no more waiting, but nothing half-written is left.
    pc::remove_temporaries_now();  // the outputs' and the DOS files'
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

SignalStop::SignalStop(const std::string& program) {
    g_caught = 0;
    g_count = 0;
    std::string note = (program.empty() ? "" : program + ": ") +
                       "finishing the outputs; a third signal ends at once without them\n";
    g_note_size = std::min(note.size(), sizeof g_note);
    std::memcpy(g_note, note.data(), g_note_size);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &g_old[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_old_pipe);
}

SignalStop::~SignalStop() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_old[i], nullptr);
    sigaction(SIGPIPE, &g_old_pipe, nullptr);
    pc::Machine::stop_on_signal(0);
}

int SignalStop::caught() { return g_caught.load(std::memory_order_relaxed); }

}  // namespace host
