// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace pc {

namespace {

constexpr int kSlots = 64;
char g_names[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

}  // namespace

int register_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!g_used[i].compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_names[i], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return i;
    }
    return -1;
}

void unregister_temporary(int slot) {
    if (slot >= 0 && slot < kSlots) g_used[slot].store(false);
}

void remove_temporaries_now() {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load()) ::unlink(g_names[i]);
}

void hold_temporary(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

std::vector<std::string> remove_leftovers(const std::string& dir, const std::function<bool(const char*)>& ours) {
    std::vector<std::string> names, removed;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (ours(e->d_name)) names.push_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held, now;
        // Taken only when no process holds it and the name is still that file.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
            ::unlink(path.c_str()) == 0)
            removed.push_back(name);
        ::close(fd);
    }
    return removed;
}

}  // namespace pc
