// SPDX-License-Identifier: GPL-2.0-or-later
#include "opening/common.h"

#include <cstdarg>

namespace opening {

void fatal_exit(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    dos::vfprintf(dos::std_err(), fmt, ap);
    va_end(ap);
    // Handlers registered with dos::atexit run from here, so a failed load still unhooks the
    // timer.
    dos::exit(255);
}

}  // namespace opening
