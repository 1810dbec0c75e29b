// SPDX-License-Identifier: GPL-2.0-or-later
// A POSIX program has no console window of its own to leave
// (platform/process.h).
#include "platform/process.h"

namespace platform {

bool leave_own_console() { return false; }

std::string messages_kept() { return ""; }

}  // namespace platform
