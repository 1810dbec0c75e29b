#include "host/headless.h"

#include <atomic>
#include <csignal>

namespace host {

void TerminalFrontend::console_output(int handle, const uint8_t* bytes, size_t n) {
    terminal_.write(handle, bytes, n);
}

namespace {

std::atomic<int> g_caught{0};
struct sigaction g_old_int, g_old_term;

void on_signal(int sig) {
    g_caught.store(sig, std::memory_order_relaxed);
    pc::Machine::stop_on_signal(sig);
}

}  // namespace

SignalStop::SignalStop() {
    g_caught = 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;  // the second one is not caught
    sigaction(SIGINT, &sa, &g_old_int);
    sigaction(SIGTERM, &sa, &g_old_term);
}

SignalStop::~SignalStop() {
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGTERM, &g_old_term, nullptr);
    pc::Machine::stop_on_signal(0);
}

int SignalStop::caught() { return g_caught.load(std::memory_order_relaxed); }

}  // namespace host
