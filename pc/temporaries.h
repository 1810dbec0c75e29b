// SPDX-License-Identifier: GPL-2.0-or-later
// The temporary files alive in this process (an output being written, a
// DOS file being created beside the one it replaces), in fixed buffers that
// a signal handler can walk: a run ended at once still leaves none.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pc {

// A slot for `path`, or -1 when there is none left (the file then is not
// removed by a signal).
int register_temporary(const std::string& path);
void unregister_temporary(int slot);
// Removes every registered file. Safe in a signal handler: it allocates nothing.
void remove_temporaries_now();

// A temporary file's descriptor held as in use while it is open (an
// exclusive lock, which the system lets go when the process ends however it
// ends), so that remove_leftovers never takes a live run's file.
void hold_temporary(int fd);
// Removes the files in `dir` whose names `ours` accepts and that no live
// process holds: the temporary files of a run that was killed before it
// could remove them. Returns the names removed.
std::vector<std::string> remove_leftovers(const std::string& dir, const std::function<bool(const char* name)>& ours);

}  // namespace pc
