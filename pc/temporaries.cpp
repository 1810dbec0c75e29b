// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/temporaries.h"

#include <atomic>
#include <cstring>

#include "platform/host_files.h"

namespace pc {

namespace {

constexpr int kSlots = 64;
char g_names[kSlots][platform::kMaxPathBytes];
std::atomic<bool> g_used[kSlots];

}  // namespace

int register_temporary(const std::string& path) {
    if (path.size() >= platform::kMaxPathBytes) return -1;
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
    // A -1 from a failed registration is ignored here, so callers need not test for it. The name
    // stays in its buffer; clearing the flag frees the slot.
    if (slot >= 0 && slot < kSlots) g_used[slot].store(false);
}

void remove_temporaries_now() {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load()) platform::remove_file_now(g_names[i]);
}

void hold_temporary(int fd) { platform::hold_file(fd); }

std::vector<std::string> remove_leftovers(const std::string& dir, const std::function<bool(const char*)>& ours) {
    std::vector<std::string> names, removed;
    platform::list_folder(dir, &names);
    for (const std::string& name : names)
        if (ours(name.c_str()) && platform::remove_unheld_file(dir + "/" + name)) removed.push_back(name);
    return removed;
}

}  // namespace pc
