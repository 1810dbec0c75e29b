// SPDX-License-Identifier: GPL-2.0-or-later
// The process on Windows: the console's control events stand for the
// signals, a child is made by CreateProcessW, and an attempt that must not
// take the run with it runs on a thread of its own (there is no fork).
#include "platform/process.h"

#include <windows.h>  // first: the other system headers need its types

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <future>
#include <memory>
#include <thread>

#include "platform/wide_text.h"

namespace platform {

namespace {

std::atomic<void (*)(int)> g_stop_handler{nullptr};

// Ctrl+C and Ctrl+Break stop as SIGINT does; closing the console, logging
// off or shutting down as SIGTERM. The system ends the process when the
// handler of a close returns: it waits a while for the run to finish its
// outputs and end the process itself.
BOOL WINAPI on_console_event(DWORD event) {
    void (*handler)(int) = g_stop_handler.load();
    if (!handler) return FALSE;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: handler(kSignalInterrupt); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            handler(kSignalTerminate);
            Sleep(4000);
            return TRUE;
        default: return FALSE;
    }
}

int64_t filetime_100ns(const FILETIME& t) { return int64_t(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime); }

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (size_t i = 0;; ++i) {
        size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') ++i, ++slashes;
        if (i == arg.size()) {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') out.append(slashes * 2 + 1, L'\\');
        else out.append(slashes, L'\\');
        out += arg[i];
    }
    return out + L"\"";
}

}  // namespace

void catch_stop_requests(void (*handler)(int signal)) {
    g_stop_handler.store(handler);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void release_stop_requests() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    g_stop_handler.store(nullptr);
}

// Windows has no default action to hand the signal to: the status says it.
void end_by_signal(int signal) {
    TerminateProcess(GetCurrentProcess(), UINT(128 + signal));
    std::_Exit(128 + signal);
}

void write_error_now(const char* text, size_t n) {
    if (n) (void)!_write(2, text, unsigned(n));
}

std::string program_name(const char* argv0) {
    std::string s = argv0 ? argv0 : "program";
    size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    if (s.size() > 4 && _stricmp(s.c_str() + s.size() - 4, ".exe") == 0) s.resize(s.size() - 4);
    return s;
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide_args && n == argc) {
        for (int i = 0; i < n; ++i) texts_.push_back(narrow(wide_args[i], std::wcslen(wide_args[i])));
    } else {  // not the process's own command line: taken as it is
        for (int i = 0; i < argc; ++i) texts_.push_back(argv[i]);
    }
    if (wide_args) LocalFree(wide_args);
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
}

void use_utf8_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::string own_folder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return "";
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::string path = narrow(buf);
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string program_file(const std::string& name) { return name + ".exe"; }

bool is_program(const std::string& path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int run_and_wait(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line = quoted(wide(program));
    for (const std::string& a : args) line += L" " + quoted(wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The standard handles go to the child; the files this process opened
    // are not inheritable.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        errno_from_last_error();
        return kDidNotStart;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code >= 0xC0000000u ? kDidNotExit : int(code);  // an exception's status is no exit
}

uint32_t process_id() { return uint32_t(GetCurrentProcessId()); }

int64_t process_age_ns() {
    FILETIME created, ended, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1;
    GetSystemTimePreciseAsFileTime(&now);
    return (filetime_100ns(now) - filetime_100ns(created)) * 100;
}

void set_environment(const char* name, const char* value, bool replace) {
    if (!replace && std::getenv(name)) return;
    _putenv_s(name, value);
}

// Windows threads do not take their creator's priority: only this one is lowered.
void lower_thread_priority(int steps) {
    SetThreadPriority(GetCurrentThread(), steps >= 5 ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_BELOW_NORMAL);
}

MemoryLimit memory_limit() { return {}; }

// The attempt runs on a thread; one that does not end in time is left to
// itself (a thread cannot be ended safely) and the run goes on without it.
ApartOutcome try_apart(const std::function<bool(bool in_child)>& attempt, size_t, int wait_ms,
                       const std::function<std::string(const std::string& log)>&, bool) {
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> done = result->get_future();
    try {
        std::thread([attempt, result] {
            try {
                result->set_value(attempt(false));
            } catch (...) {
                result->set_value(false);
            }
        }).detach();
    } catch (const std::system_error& e) {
        return {false, std::string("cannot try it: ") + e.what()};
    }
    if (done.wait_for(std::chrono::milliseconds(wait_ms)) != std::future_status::ready)
        return {false, "did not start within " + std::to_string(wait_ms / 1000) + " s"};
    if (done.get()) return {true, ""};
    return {false, "cannot start"};
}

}  // namespace platform
