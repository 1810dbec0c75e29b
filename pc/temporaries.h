// SPDX-License-Identifier: GPL-2.0-or-later
// The temporary files alive in this process (an output being written, a
// DOS file being created beside the one it replaces), in fixed buffers that
// a signal handler can walk: a run ended at once still leaves none.
#pragma once
#include <string>

namespace pc {

// A slot for `path`, or -1 when there is none left (the file then is not
// removed by a signal).
int register_temporary(const std::string& path);
void unregister_temporary(int slot);
// Removes every registered file. Safe in a signal handler: it only calls unlink.
void remove_temporaries_now();

}  // namespace pc
