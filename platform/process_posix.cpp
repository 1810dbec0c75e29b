// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace platform {

static_assert(kSignalHangUp == SIGHUP && kSignalInterrupt == SIGINT && kSignalBrokenPipe == SIGPIPE &&
              kSignalTerminate == SIGTERM);

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[3], g_old_pipe;

int64_t clock_ns(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

void catch_stop_requests(void (*handler)(int signal)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, &g_old[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_old_pipe);
}

void release_stop_requests() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &g_old[i], nullptr);
    sigaction(SIGPIPE, &g_old_pipe, nullptr);
}

void end_by_signal(int signal) {
    // Also from within its own handler, where the signal is blocked.
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void write_error_now(const char* text, size_t n) {
    if (n && ::write(2, text, n) < 0) return;
}

std::string program_name(const char* argv0) {
    std::string s = argv0 ? argv0 : "program";
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) pointers_.push_back(argv[i]);
    pointers_.push_back(nullptr);
}

void use_utf8_console() {}

std::string own_folder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string program_file(const std::string& name) { return name; }

bool is_program(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

int run_and_wait(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> texts = args;
    texts.insert(texts.begin(), program);
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return kDidNotStart;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : kDidNotExit;
}

uint32_t process_id() { return uint32_t(::getpid()); }

int64_t process_age_ns() {
    // The kernel keeps the start in clock ticks since boot (field 22 of
    // /proc/self/stat, counted after the name in parentheses).
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name_end = stat.rfind(')');
    const long ticks = sysconf(_SC_CLK_TCK);
    if (name_end == std::string::npos || ticks <= 0) return -1;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {}
    char* end = nullptr;
    const unsigned long long start = std::strtoull(field.c_str(), &end, 10);
    if (field.empty() || *end) return -1;
    return clock_ns(CLOCK_BOOTTIME) - int64_t(start) * (1000000000 / ticks);
}

void set_environment(const char* name, const char* value, bool replace) { ::setenv(name, value, replace ? 1 : 0); }

void lower_thread_priority(int steps) {
#ifdef SYS_gettid  // Linux: a thread's own priority, by its id
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), getpriority(PRIO_PROCESS, 0) + steps);
#else
    (void)steps;
#endif
}

MemoryLimit memory_limit() {
    rlimit as{}, data{};
    getrlimit(RLIMIT_AS, &as);
    getrlimit(RLIMIT_DATA, &data);
    MemoryLimit m;
    m.address_space = as.rlim_cur != RLIM_INFINITY;
    m.any = m.address_space || data.rlim_cur != RLIM_INFINITY;
    m.bytes = m.address_space ? uint64_t(as.rlim_cur) : m.any ? uint64_t(data.rlim_cur) : 0;
    return m;
}

namespace {

// The child's side of `try_apart`: its standard error to the log pipe, the
// room held back, one byte on `started` when the attempt succeeded.
[[noreturn]] void attempt_in_child(const std::function<bool(bool)>& attempt, size_t reserve_bytes, int log,
                                   int started) {
    dup2(log, 2);
    if (int null = ::open("/dev/null", O_WRONLY); null >= 0) dup2(null, 1);
    void* room = mmap(nullptr, reserve_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room != MAP_FAILED && attempt(true)) {
        char ok = 1;
        if (::write(started, &ok, 1) == 1) _exit(0);
    }
    _exit(3);
}

// Reads the child's pipes until it reports, fails in its log, closes them or
// runs out of time.
ApartOutcome watch_child(int log, int started, int wait_ms,
                         const std::function<std::string(const std::string&)>& failure_in_log, bool echo) {
    ApartOutcome out;
    std::string text;
    const int64_t deadline = clock_ns(CLOCK_MONOTONIC) + int64_t(wait_ms) * 1000000;
    for (bool log_open = true, started_open = true; !out.ok && out.why.empty() && started_open;) {
        const int64_t left_ms = (deadline - clock_ns(CLOCK_MONOTONIC)) / 1000000;
        if (left_ms <= 0) {
            out.why = "did not start within " + std::to_string(wait_ms / 1000) + " s";
            break;
        }
        pollfd fds[2] = {{started, POLLIN, 0}, {log_open ? log : -1, POLLIN, 0}};
        if (poll(fds, 2, int(left_ms)) < 0 && errno != EINTR) break;
        char buf[4096];
        if (fds[0].revents) {
            ssize_t n = ::read(started, buf, 1);
            out.ok = n == 1;
            started_open = n > 0;
        }
        if (fds[1].revents) {
            ssize_t n = ::read(log, buf, sizeof buf);
            if (n <= 0) log_open = false;
            else {
                if (echo) write_error_now(buf, size_t(n));
                text.append(buf, size_t(n));
                out.why = failure_in_log(text);
            }
        }
    }
    return out;
}

}  // namespace

ApartOutcome try_apart(const std::function<bool(bool in_child)>& attempt, size_t reserve_bytes, int wait_ms,
                       const std::function<std::string(const std::string& log)>& failure_in_log, bool echo) {
    int log[2], started[2];
    if (pipe2(log, O_CLOEXEC) != 0) return {false, std::strerror(errno)};
    if (pipe2(started, O_CLOEXEC) != 0) {
        ::close(log[0]), ::close(log[1]);
        return {false, std::strerror(errno)};
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) attempt_in_child(attempt, reserve_bytes, log[1], started[1]);
    ::close(log[1]);
    ::close(started[1]);
    ApartOutcome out;
    if (pid < 0) out.why = std::string("cannot try it: ") + std::strerror(errno);
    else out = watch_child(log[0], started[0], wait_ms, failure_in_log, echo);
    int status = 0;
    if (pid > 0) {
        if (!out.ok) kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ::close(log[0]);
    ::close(started[0]);
    if (!out.ok && out.why.empty())
        out.why = WIFSIGNALED(status) ? std::string("crashed starting (") + strsignal(WTERMSIG(status)) + ")"
                                      : std::string("cannot start");
    return out;
}

}  // namespace platform
