// SPDX-License-Identifier: GPL-2.0-or-later
// What the front end adds to a run's own messages: one line that tells the
// person at the host what happened on the host side and what to do.
#pragma once
#include <string>

#include "pc/machine.h"

namespace host {

// After a program's own message about a file (one it could not find, or
// could not read as it expects): a line naming the host folder searched,
// the file, and what to do; "" when its output names no such file. After a
// run that ended with status 0 (`failed` false) only a file it looked for and
// did not find counts, when its output names it.
// The last file a program could not write because the host refused it, the
// folder, the system's reason and what to do; "" when there was none.
std::string write_failure_hint(pc::Machine& m);

std::string file_hint(pc::Machine& m, const std::string& data_dir, const std::string& drive_b, bool failed = true);

}  // namespace host
