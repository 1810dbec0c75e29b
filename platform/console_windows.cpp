// SPDX-License-Identifier: GPL-2.0-or-later
// Leaving the console window Windows opens for a program started from the
// desktop, and keeping the messages meant for it (platform/process.h).
#include <windows.h>  // first: the other system headers need its types

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process.h"

namespace platform {

// A console window of the program's own is one that only this process is
// attached to: Windows made it for a start from Explorer, the Start menu or
// a shortcut. A terminal's console has the shell attached too, and a
// redirected standard error is read by someone: both are left as they are.
// The console goes at once (the window flashes for an instant: Windows
// opens it before the program runs), and a pipe that a thread empties takes
// the messages from then on, so that a message ending the run can be shown
// in a box. A console program, not a window one, so that cmd and PowerShell
// wait for it and see its messages and exit status as on Linux.
namespace {

constexpr size_t kKeptBytes = 16 * 1024;
std::mutex kept_mutex;
std::string kept;
HANDLE kept_pipe = nullptr;

void keep_messages(HANDLE pipe) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        std::lock_guard<std::mutex> lock(kept_mutex);
        kept.append(buf, n);
        if (kept.size() > kKeptBytes) kept.erase(0, kept.size() - kKeptBytes);
    }
}

// Under Wine a program started from a Linux terminal is alone on a console
// too, one without a window: that terminal is the player's.
bool under_wine_terminal(HWND console) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") && !IsWindowVisible(console);
}

}  // namespace

bool leave_own_console() {
    DWORD ids[2], mode = 0;
    HWND console = GetConsoleWindow();
    if (!console || GetConsoleProcessList(ids, 2) != 1 || under_wine_terminal(console)) return false;
    if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) return false;
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    FreeConsole();
    const int fd = _open_osfhandle(intptr_t(write), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(write);
        CloseHandle(read);
        return true;
    }
    _dup2(fd, 1);
    _dup2(fd, 2);
    _close(fd);
    SetStdHandle(STD_OUTPUT_HANDLE, HANDLE(_get_osfhandle(1)));
    SetStdHandle(STD_ERROR_HANDLE, HANDLE(_get_osfhandle(2)));
    kept_pipe = read;
    std::thread(keep_messages, read).detach();
    return true;
}

std::string messages_kept() {
    if (!kept_pipe) return "";
    std::fflush(stdout);
    std::fflush(stderr);
    // Until the thread has taken what is in the pipe, and a moment for its last append.
    for (int i = 0; i < 200; ++i) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(kept_pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) break;
        Sleep(5);
    }
    Sleep(20);
    std::lock_guard<std::mutex> lock(kept_mutex);
    return kept;
}

}  // namespace platform
