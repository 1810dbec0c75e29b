// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/headless.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/atomic_file.h"
#include "pc/temporaries.h"
#include "platform/process.h"

namespace host {

void TerminalFrontend::console_output(int handle, const uint8_t* bytes, size_t n) {
    bool was_broken = terminal_.broken();
    terminal_.write(handle, bytes, n);
    // Nobody reads the output any more (`| head`): the run ends as the
    // shell's pipeline expects, with its outputs finished.
    if (!was_broken && terminal_.broken()) pc::Machine::stop_on_signal(platform::kSignalBrokenPipe);
}

namespace {

std::atomic<int> g_caught{0};
std::atomic<int> g_count{0};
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
        platform::write_error_now(g_note, g_note_size);
        return;
    }
    // The third: no more waiting, but nothing half-written is left.
    pc::remove_temporaries_now();  // the outputs' and the DOS files'
    platform::end_by_signal(sig);
}

}  // namespace

SignalStop::SignalStop(const std::string& program) {
    g_caught = 0;
    g_count = 0;
    std::string note =
        (program.empty() ? "" : program + ": ") + "finishing the outputs; a third signal ends at once without them\n";
    g_note_size = std::min(note.size(), sizeof g_note);
    std::memcpy(g_note, note.data(), g_note_size);
    platform::catch_stop_requests(on_signal);
}

SignalStop::~SignalStop() {
    platform::release_stop_requests();
    pc::Machine::stop_on_signal(0);
}

int SignalStop::caught() { return g_caught.load(std::memory_order_relaxed); }

}  // namespace host
