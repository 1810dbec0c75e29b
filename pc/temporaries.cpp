// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/temporaries.h"

#include <limits.h>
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
    // The terminator is copied too, so the longest path that fits has PATH_MAX - 1 bytes.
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
    // A -1 from a failed registration is ignored here, so callers need not test for it. The name
    // stays in its buffer; clearing the flag frees the slot.
    if (slot >= 0 && slot < kSlots) g_used[slot].store(false);
}

void remove_temporaries_now() {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load()) ::unlink(g_names[i]);
}

}  // namespace pc
