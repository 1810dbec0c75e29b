// SPDX-License-Identifier: GPL-2.0-or-later
// The running process and its console: stop requests from the person at the
// host (signals, or the console's Ctrl+C, Ctrl+Break and close), child
// processes, the program's own path and name, CPU times, the arguments and
// the console's text as UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The numbers that a stop's exit status (128 + number) and its messages
// use; the same on every system.
constexpr int kSignalHangUp = 1, kSignalInterrupt = 2, kSignalBrokenPipe = 13, kSignalTerminate = 15;

// Until `release_stop_requests`, `handler` gets the signal's number when the
// person asks the program to stop: SIGINT, SIGTERM and SIGHUP, or on Windows
// Ctrl+C and Ctrl+Break (as SIGINT) and closing the console (as SIGTERM).
// It may run in a signal handler or on a thread of its own: it may only set
// atomics and call what is safe there. A broken pipe is no signal meanwhile:
// writes to it fail instead.
void catch_stop_requests(void (*handler)(int signal));
void release_stop_requests();
// Ends the process at once as the signal would, without clean-up.
[[noreturn]] void end_by_signal(int signal);
// Writes to the standard error at once; safe in a signal handler.
void write_error_now(const char* text, size_t n);

// The program's name for messages: `argv0` without its folder (and on
// Windows without ".exe").
std::string program_name(const char* argv0);
// The arguments of `main` as UTF-8 (on Windows from the wide command line).
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    int count() const { return int(pointers_.size()) - 1; }
    char** values() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};
// Makes the console show UTF-8 text as it is, and the standard output and
// error take bytes as they are written, a line ending in LF as on Linux
// (Windows); nothing elsewhere.
void use_utf8_console();
// Closes the console window that Windows opens for a console program
// started from Explorer, the Start menu or a shortcut, and keeps what the
// program writes to its standard output and error from then on, for
// `messages_kept`. Started from a terminal (cmd, PowerShell) or with its
// output redirected, nothing changes. True when it closed one; false on
// every other system.
bool leave_own_console();
// The last 16 KiB kept since `leave_own_console` ("" when it kept nothing).
std::string messages_kept();

// The folder of the running program's file ("" when unknown).
std::string own_folder();
// The file name a program of this system has in its folder ("vor2-kit", on
// Windows "vor2-kit.exe").
std::string program_file(const std::string& name);
bool is_program(const std::string& path);
// Runs `program` (searched for on the PATH when it names no folder) with
// `args` and waits for it: its exit status, kDidNotStart, or kDidNotExit
// when it was ended from outside (a signal).
constexpr int kDidNotStart = -1, kDidNotExit = -2;
int run_and_wait(const std::string& program, const std::vector<std::string>& args);

// The process's number in the system.
uint32_t process_id();
// How long the process has run, from its start (-1 when unknown).
int64_t process_age_ns();
// Sets an environment variable, or only where it is unset (`replace` false).
void set_environment(const char* name, const char* value, bool replace = true);
// Puts the calling thread `steps` below the process's priority (the threads
// it starts inherit it).
void lower_thread_priority(int steps);

// A limit of the process's address space (ulimit -v) or, failing that, of
// its data (ulimit -d); none where there is no such limit.
struct MemoryLimit {
    bool any = false;
    bool address_space = false;  // else the data limit
    uint64_t bytes = 0;
};
MemoryLimit memory_limit();

// What `try_apart` saw of an attempt.
struct ApartOutcome {
    bool ok = false;
    std::string why;  // when not ok: what went wrong, in a few words
};
// Runs `attempt` apart from the rest of the run, which must outlive it
// whatever it does: in a child process where there is fork (with
// `reserve_bytes` of address space held back and its standard error
// watched), else on a thread of its own. `in_child` tells the attempt where
// it runs. `failure_in_log` reads what the attempt wrote so far and names a
// failure ("" for none yet); `echo` shows that text on the terminal too. An
// attempt that takes longer than `wait_ms` fails.
ApartOutcome try_apart(const std::function<bool(bool in_child)>& attempt, size_t reserve_bytes, int wait_ms,
                       const std::function<std::string(const std::string& log)>& failure_in_log, bool echo);

}  // namespace platform
